// The station-address table through the dialog of the built page in Chromium: the same answers as
// in jsdom and in the program's own engine, asked by the same in-page script as the window test.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { browserSession, openPage, pageErrors } from './harness';

const FIXTURES = resolve(__dirname, '../../tests/fixtures');
const CASES = (JSON.parse(readFileSync(resolve(FIXTURES, 'station-addresses.json'), 'utf8')) as { cases: unknown[] }).cases;
const ASK = readFileSync(resolve(FIXTURES, 'station-dialog-table.js'), 'utf8');

const session = browserSession();

describe('station addresses in Chromium', () => {
  it('are stored or refused as the shared table says', async () => {
    const page = await openPage(session.browser(), session.origin());
    const answers = await page.evaluate(`(${ASK})(${JSON.stringify(CASES)})`);
    expect(answers).toEqual(CASES);
    expect(pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
