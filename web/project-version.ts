// The product version is set once, in the top-level CMakeLists.txt: the page's build defines
// APP_VERSION from it, and the browser tests look for it on the built page.
import { readFileSync } from 'node:fs';

export function projectVersion(): string {
  const version = /project\(\s*\S+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(
    readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8'),
  )?.[1];
  if (!version) throw new Error('no project VERSION in ../CMakeLists.txt');
  return version;
}
