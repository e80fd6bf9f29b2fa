// The record fixtures shared with the native record tests.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const FOLDER = resolve(__dirname, '../../../tests/fixtures/records');

export function fixtureText(name: string): string {
  return readFileSync(resolve(FOLDER, name), 'utf8');
}

export function fixture<T>(name: string): T {
  return JSON.parse(fixtureText(name)) as T;
}
