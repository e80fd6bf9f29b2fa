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

// The station-address table shared with the Chromium and window tests.
export type StationAddressCase = { address: string; stored: string } | { address: string; message: string };

export function stationAddressCases(): StationAddressCase[] {
  const text = readFileSync(resolve(FOLDER, '../station-addresses.json'), 'utf8');
  return (JSON.parse(text) as { cases: StationAddressCase[] }).cases;
}
