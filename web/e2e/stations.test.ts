// The station-address table through the dialog of the built page in Chromium: the same answers as
// in jsdom and in the program's own engine.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { browserSession, openPage, pageErrors } from './harness';

type AddressCase = { address: string; stored?: string; message?: string };

const CASES = (
  JSON.parse(readFileSync(resolve(__dirname, '../../tests/fixtures/station-addresses.json'), 'utf8')) as { cases: AddressCase[] }
).cases;

const session = browserSession();

describe('station addresses in Chromium', () => {
  it('are stored or refused as the shared table says', { timeout: 120_000 }, async () => {
    const page = await openPage(session.browser(), session.origin());
    const answers: AddressCase[] = [];
    for (const [index, { address }] of CASES.entries()) {
      const name = `表格 ${index + 1}`;
      await page.getByRole('button', { name: /添加其他中转站/ }).click();
      await page.getByLabel('站点名称').fill(name);
      await page.getByLabel('API 地址').fill(address);
      await page.getByRole('button', { name: '保存并选择' }).click();
      const alert = page.getByRole('dialog').getByRole('alert');
      await Promise.race([alert.waitFor(), page.getByRole('dialog').waitFor({ state: 'detached' })]);
      if (await alert.count()) {
        answers.push({ address, message: (await alert.textContent()) ?? '' });
        await page.getByRole('button', { name: '取消' }).click();
        continue;
      }
      const stored = await page.evaluate(
        (wanted) =>
          (JSON.parse(localStorage.getItem('fernlark-connect.stations.v1') ?? '{}') as { custom?: { name: string; baseUrl: string }[] }).custom?.find(
            (station) => station.name === wanted,
          )?.baseUrl,
        name,
      );
      answers.push({ address, stored });
      await page.getByRole('button', { name: `编辑 ${name}` }).click();
      await page.getByRole('button', { name: '删除' }).click();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }
    expect(answers).toEqual(CASES);
    expect(pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
