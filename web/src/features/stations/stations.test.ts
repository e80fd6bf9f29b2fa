import { describe, expect, it } from 'vitest';
import { stationAddressCases } from '../../testing/fixtures';
import {
  BUILTIN_STATIONS,
  checkStation,
  defaultStationStore,
  keepsInStorage,
  listStations,
  loadStationStore,
  normalizeBaseUrl,
  parseStationStore,
  saveStationStore,
  withSavedStation,
  type Station,
} from './stations';

const HTTPS_ONLY = '请使用 HTTPS 地址；本机调试可使用 HTTP。';
const NO_EXTRAS = '地址中不能包含账号、密钥、查询参数或锚点。';
const ENDPOINT = '请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。';

describe('normalizeBaseUrl', () => {
  it.each([
    ['upper-case host, port 443 and /v1/', '  HTTPS://Relay.Example.COM:443/v1/  ', 'https://relay.example.com'],
    ['keeps a path before /v1', 'https://relay.example.com/api/v1', 'https://relay.example.com/api'],
    ['removes one /v1 only', 'https://relay.example.com/v1/v1', 'https://relay.example.com/v1'],
    ['local http with a port', 'http://localhost:8080/v1', 'http://localhost:8080'],
    ['local IPv6', 'http://[::1]:9000', 'http://[::1]:9000'],
    ['upper-case V1 is a path', 'https://relay.example.com/V1', 'https://relay.example.com/V1'],
  ])('accepts %s', (_name, input, expected) => {
    expect(normalizeBaseUrl(input)).toEqual({ ok: true, value: expected });
  });

  it.each([
    ['too long', `https://relay.example.com/${'a'.repeat(2030)}`, 'API 地址过长，请检查后重试。'],
    ['not a URL', 'relay.example.com', '请填写完整的 API 地址，例如 https://api.example.com/v1。'],
    ['plain http elsewhere', 'http://relay.example.com', HTTPS_ONLY],
    ['another scheme', 'ftp://relay.example.com', HTTPS_ONLY],
    ['user and password', 'https://user:pw@relay.example.com', NO_EXTRAS],
    ['a query', 'https://relay.example.com/?key=1', NO_EXTRAS],
    ['an empty query', 'https://relay.example.com/?', NO_EXTRAS],
    ['a fragment', 'https://relay.example.com/#top', NO_EXTRAS],
    ['chat completions', 'https://relay.example.com/v1/chat/completions', ENDPOINT],
    ['messages with a trailing slash', 'https://relay.example.com/v1/messages/', ENDPOINT],
    ['responses', 'https://relay.example.com/responses', ENDPOINT],
  ])('refuses %s', (_name, input, message) => {
    expect(normalizeBaseUrl(input)).toEqual({ ok: false, message });
  });

  it('has built-in stations written in normalised form', () => {
    for (const station of BUILTIN_STATIONS) {
      expect(station.baseUrl).toMatch(/^https:\/\/[^/]+$/);
      expect(normalizeBaseUrl(station.baseUrl)).toEqual({ ok: true, value: station.baseUrl });
    }
  });
});

const DEFAULT_STORE = { version: 1, selected: 'fernlark', custom: [] };
const mine = (n: number, extra: Partial<Station> = {}) => ({
  id: `custom-${n}`,
  name: `站点 ${n}`,
  baseUrl: `https://relay${n}.example.com`,
  ...extra,
});
const store = (custom: unknown[], selected: unknown = 'fernlark') => JSON.stringify({ version: 1, selected, custom });

describe('parseStationStore', () => {
  it.each([
    ['nothing stored', null],
    ['an empty text', ''],
    ['broken JSON', '{"version":1,'],
    ['a list', '[]'],
    ['null', 'null'],
    ['version 2', JSON.stringify({ version: 2, selected: 'fernlark', custom: [] })],
    ['version as text', JSON.stringify({ version: '1', selected: 'fernlark', custom: [] })],
    ['custom not a list', JSON.stringify({ version: 1, selected: 'fernlark', custom: {} })],
  ])('gives the default store for %s', (_name, text) => {
    expect(parseStationStore(text)).toEqual(DEFAULT_STORE);
  });

  it('drops every invalid entry and keeps the valid ones trimmed and normalised', () => {
    const parsed = parseStationStore(
      store(
        [
          'not an object',
          null,
          [1],
          mine(1, { id: 'fernlark' }),
          mine(2, { id: 'custom-' }),
          mine(3, { id: `custom-${'a'.repeat(81)}` }),
          mine(4, { id: 'custom-a_b' }),
          mine(5, { name: '   ' }),
          mine(6, { name: 'x'.repeat(33) }),
          mine(7, { name: '坏\u0007名' }),
          mine(8, { name: 7 as unknown as string }),
          mine(9, { baseUrl: 'http://remote.example.com' }),
          mine(10, { baseUrl: BUILTIN_STATIONS[1].baseUrl + '/v1' }),
          mine(11, { name: '  好站  ', baseUrl: 'HTTPS://Good.Example.com/v1/' }),
          mine(12, { baseUrl: 'https://good.example.com' }),
          mine(11, { name: '重复 id', baseUrl: 'https://other.example.com' }),
        ],
        'custom-11',
      ),
    );
    expect(parsed).toEqual({
      version: 1,
      selected: 'custom-11',
      custom: [{ id: 'custom-11', name: '好站', baseUrl: 'https://good.example.com' }],
    });
  });

  it('reads only the first 30 entries, invalid ones using up their place', () => {
    const entries = [{ bad: true }, ...Array.from({ length: 31 }, (_, index) => mine(index + 1))];
    const parsed = parseStationStore(store(entries, 'custom-30'));
    expect(parsed.custom.map((station) => station.id)).toEqual(
      Array.from({ length: 29 }, (_, index) => `custom-${index + 1}`),
    );
    expect(parsed.selected).toBe('fernlark');
  });

  it.each([
    ['a dropped station', store([mine(1, { baseUrl: 'ftp://x' })], 'custom-1')],
    ['no station at all', store([], 'custom-zzz')],
    ['not a text', store([], 7)],
  ])('falls back to fernlark when selected names %s', (_name, text) => {
    expect(parseStationStore(text).selected).toBe('fernlark');
  });

  it('keeps a built-in selection', () => {
    expect(parseStationStore(store([], 'fernlark-cn')).selected).toBe('fernlark-cn');
  });
});

describe('a store read from storage', () => {
  // Addresses typed before the dialog refused them, or written by hand: each must leave the other
  // stations usable.
  const oldStation = (baseUrl: string) => ({ id: 'custom-old', name: '旧站', baseUrl });
  it.each([
    ['/v1/v1', 'https://old.relay.test/v1/v1', [oldStation('https://old.relay.test')]],
    ['/v1/v1/v1', 'https://old.relay.test/v1/v1/v1', [oldStation('https://old.relay.test')]],
    ['/responses/v1', 'https://old.relay.test/responses/v1', []],
  ])('with an old %s station lets the CN station be chosen and a station be added', (_name, baseUrl, kept) => {
    window.localStorage.setItem('fernlark-connect.stations.v1', store([mine(1), oldStation(baseUrl)], 'custom-old'));
    const loaded = loadStationStore();
    expect(loaded.custom).toEqual([mine(1), ...kept]);
    expect(keepsInStorage(loaded)).toBe(true);

    const cn = { ...loaded, selected: 'fernlark-cn' };
    expect(keepsInStorage(cn)).toBe(true);
    expect(saveStationStore(cn)).toBe(true);
    expect(loadStationStore()).toEqual(cn);

    const added = checkStation({ name: '新站', baseUrl: 'https://new.relay.test/v1' }, null, listStations(cn), () => 'n1');
    expect(added.ok).toBe(true);
    if (!added.ok) return;
    const withNew = withSavedStation(cn, added.station);
    expect(keepsInStorage(withNew)).toBe(true);
    expect(saveStationStore(withNew)).toBe(true);
    expect(loadStationStore()).toEqual(withNew);
  });
});

describe('saveStationStore', () => {
  it('stores compact JSON in key order under the versioned key', () => {
    const custom = [{ baseUrl: 'https://a.example.com/v1', name: ' A ', id: 'custom-a' }];
    expect(saveStationStore({ version: 1, selected: 'custom-a', custom })).toBe(true);
    expect(window.localStorage.getItem('fernlark-connect.stations.v1')).toBe(
      '{"version":1,"selected":"custom-a","custom":[{"id":"custom-a","name":"A","baseUrl":"https://a.example.com"}]}',
    );
  });
});

describe('the station-address table', () => {
  const newId = () => '0b7e9f1e-1111-4222-8333-444455556666';
  const existing = { id: 'custom-first', name: '第一个', baseUrl: 'https://first.example.com' };

  it.each(stationAddressCases().map((entry) => [entry.address, entry] as const))('%j', (address, entry) => {
    const checked = checkStation({ name: '表格', baseUrl: address }, null, [...BUILTIN_STATIONS, existing], newId);
    if ('message' in entry) {
      expect(checked).toEqual({ ok: false, message: entry.message });
      return;
    }
    expect(checked).toEqual({ ok: true, station: { id: 'custom-0b7e9f1e-1111-4222-8333-444455556666', name: '表格', baseUrl: entry.stored } });
    if (!checked.ok) return;
    // What the dialog accepts is read back unchanged after a save, as after a restart.
    const saved = withSavedStation({ version: 1, selected: 'fernlark', custom: [existing] }, checked.station);
    expect(keepsInStorage(saved)).toBe(true);
    expect(saveStationStore(saved)).toBe(true);
    expect(loadStationStore()).toEqual(saved);
  });
});

describe('keepsInStorage', () => {
  const first = { id: 'custom-a', name: 'A', baseUrl: 'https://relay.example.com' };
  it.each([
    ['a duplicate address', [first, { id: 'custom-b', name: 'B', baseUrl: 'https://relay.example.com/v1' }]],
    ['an address that reads back as an endpoint', [{ ...first, baseUrl: 'https://other.example.com/v1/responses' }]],
    ['an untrimmed name', [{ ...first, name: ' A ' }]],
    ['a bad id', [{ ...first, id: 'mine' }]],
  ])('is false for %s', (_name, custom) => {
    expect(keepsInStorage({ version: 1, selected: custom[custom.length - 1].id, custom })).toBe(false);
  });

  it('is true for a store read from storage', () => {
    expect(keepsInStorage(defaultStationStore())).toBe(true);
    expect(keepsInStorage({ version: 1, selected: 'custom-a', custom: [first] })).toBe(true);
  });
});

describe('checkStation', () => {
  const thirty = Array.from({ length: 30 }, (_, index) => mine(index + 1) as Station);
  const stations = [...BUILTIN_STATIONS, ...thirty];
  const newId = () => '0b7e9f1e-1111-4222-8333-444455556666';

  it.each([
    ['an empty name', { name: '  ', baseUrl: 'https://new.example.com' }, '请填写 1–32 个字符的站点名称。'],
    ['a bad address', { name: '新', baseUrl: 'http://new.example.com' }, HTTPS_ONLY],
    ['a listed address', { name: '新', baseUrl: 'https://RELAY3.example.com/v1' }, '这个 API 地址已在列表中，请直接选择已有站点。'],
    ['a name in other case', { name: ' 岚鸮 · FERNLARK ', baseUrl: 'https://new.example.com' }, '这个名称已被使用，换一个更容易区分的名称吧。'],
    ['a 31st station', { name: '新', baseUrl: 'https://new.example.com' }, '最多保存 30 个自定义站点，请先删除不再使用的站点。'],
  ])('refuses %s', (_name, fields, message) => {
    expect(checkStation(fields, null, stations, newId)).toEqual({ ok: false, message });
  });

  it('still edits one of 30, keeping its id, address and name checks against the others only', () => {
    expect(checkStation({ name: ' 站点 1 ', baseUrl: 'https://relay1.example.com/v1' }, thirty[0], stations, newId)).toEqual({
      ok: true,
      station: { id: 'custom-1', name: '站点 1', baseUrl: 'https://relay1.example.com' },
    });
  });

  it('gives a new station a custom id from a random UUID', () => {
    expect(checkStation({ name: '新', baseUrl: 'https://new.example.com' }, null, [...BUILTIN_STATIONS], newId)).toEqual({
      ok: true,
      station: { id: 'custom-0b7e9f1e-1111-4222-8333-444455556666', name: '新', baseUrl: 'https://new.example.com' },
    });
  });
});
