// Relay stations: the two built-in ones, the user's own kept in local storage, and the page's
// check of a base address (the native side checks it again with its own messages).

export interface Station {
  id: string;
  name: string;
  baseUrl: string;
}

export interface StationStore {
  version: 1;
  selected: string;
  custom: Station[];
}

export const STATIONS_STORAGE_KEY = 'fernlark-connect.stations.v1';
export const MAX_CUSTOM_STATIONS = 30;
export const MAX_STATION_NAME = 32;
export const MAX_BASE_URL = 2048;
export const EXAMPLE_BASE_URL = 'https://api.example.com/v1';

export const DEFAULT_STATION: Station = {
  id: 'fernlark',
  name: '岚鸮 · Fernlark',
  baseUrl: import.meta.env.VITE_DEFAULT_STATION_URL,
};
export const CN_ROUTE_STATION: Station = {
  id: 'fernlark-cn',
  name: '岚鸮 · Fernlark（CN 线路）',
  baseUrl: import.meta.env.VITE_CN_ROUTE_STATION_URL,
};
export const BUILTIN_STATIONS: readonly Station[] = [DEFAULT_STATION, CN_ROUTE_STATION];

export function defaultStationStore(): StationStore {
  return { version: 1, selected: DEFAULT_STATION.id, custom: [] };
}

const CUSTOM_ID = /^custom-[A-Za-z0-9-]{1,80}$/;
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;
const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);
const ENDPOINT_SUFFIXES = ['/responses', '/messages', '/chat/completions'];
// Engines differ beyond plain host names: one escapes a space into the host where another refuses
// the address. Only a host every engine reads alike is taken: a name or an IPv6 literal.
const PLAIN_HOST = /^(?:[a-z0-9._-]+|\[[0-9a-f:.]+\])$/;
const ENDPOINT_MESSAGE = '请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。';
const REPEATED_V1_MESSAGE = 'API 地址末尾的 /v1 只需写一次，请删去重复的 /v1。';
export const STATION_SAVE_FAILED = '站点信息无法保存，请检查后重试。';

export type Normalized = { ok: true; value: string } | { ok: false; message: string };

function trimTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, '');
}

export function normalizeBaseUrl(text: string): Normalized {
  const trimmed = text.trim();
  if (trimmed.length > MAX_BASE_URL) return { ok: false, message: 'API 地址过长，请检查后重试。' };
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return { ok: false, message: `请填写完整的 API 地址，例如 ${EXAMPLE_BASE_URL}。` };
  }
  if (url.hostname !== '' && !PLAIN_HOST.test(url.hostname)) {
    return { ok: false, message: `请填写完整的 API 地址，例如 ${EXAMPLE_BASE_URL}。` };
  }
  const local = LOCAL_HOSTS.has(url.hostname);
  if (!(url.protocol === 'https:' || (url.protocol === 'http:' && local))) {
    return { ok: false, message: '请使用 HTTPS 地址；本机调试可使用 HTTP。' };
  }
  // An empty "?" or "#" reads back as '' from search/hash, yet would stay in the address.
  if (url.hostname === '' || url.username !== '' || url.password !== '' || /[?#]/.test(url.href)) {
    return { ok: false, message: '地址中不能包含账号、密钥、查询参数或锚点。' };
  }
  let path = trimTrailingSlashes(url.pathname);
  if (ENDPOINT_SUFFIXES.some((suffix) => path.endsWith(suffix))) {
    return { ok: false, message: ENDPOINT_MESSAGE };
  }
  if (path.endsWith('/v1')) path = path.slice(0, -3);
  url.pathname = path;
  return { ok: true, value: trimTrailingSlashes(url.href) };
}

// Each pass cuts one /v1, so a stored /v1/v1 would read back as another address on every load.
// Normalised until it holds still, it reads back unchanged.
function settledBaseUrl(text: string): Normalized {
  let normalized = normalizeBaseUrl(text);
  while (normalized.ok) {
    const again = normalizeBaseUrl(normalized.value);
    if (!again.ok || again.value === normalized.value) return again;
    normalized = again;
  }
  return normalized;
}

export function displayAddress(station: Station): string {
  return station.baseUrl.replace(/^https?:\/\//, '');
}

export function isValidStationName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed.length >= 1 && trimmed.length <= MAX_STATION_NAME && !CONTROL_CHARACTER.test(name);
}

export function parseStationStore(text: string | null | undefined): StationStore {
  const store = defaultStationStore();
  if (!text) return store;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return store;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return store;
  const record = parsed as Record<string, unknown>;
  if (record.version !== 1 || !Array.isArray(record.custom)) return store;

  const knownIds = new Set(BUILTIN_STATIONS.map((station) => station.id));
  const knownAddresses = new Set(BUILTIN_STATIONS.map((station) => station.baseUrl));
  for (const entry of record.custom.slice(0, MAX_CUSTOM_STATIONS)) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const { id, name, baseUrl } = entry as Record<string, unknown>;
    if (typeof id !== 'string' || !CUSTOM_ID.test(id) || knownIds.has(id)) continue;
    if (typeof name !== 'string' || !isValidStationName(name)) continue;
    if (typeof baseUrl !== 'string') continue;
    const normalized = settledBaseUrl(baseUrl);
    if (!normalized.ok || knownAddresses.has(normalized.value)) continue;
    store.custom.push({ id, name: name.trim(), baseUrl: normalized.value });
    knownIds.add(id);
    knownAddresses.add(normalized.value);
  }
  if (typeof record.selected === 'string' && knownIds.has(record.selected)) store.selected = record.selected;
  return store;
}

// True when the store reads back from storage exactly as it is: nothing dropped, merged or changed.
export function keepsInStorage(store: StationStore): boolean {
  const clean = parseStationStore(JSON.stringify(store));
  return (
    clean.selected === store.selected &&
    clean.custom.length === store.custom.length &&
    clean.custom.every(
      (station, index) =>
        station.id === store.custom[index].id &&
        station.name === store.custom[index].name &&
        station.baseUrl === store.custom[index].baseUrl,
    )
  );
}

export function loadStationStore(): StationStore {
  try {
    return parseStationStore(window.localStorage.getItem(STATIONS_STORAGE_KEY));
  } catch {
    return defaultStationStore();
  }
}

export function saveStationStore(store: StationStore): boolean {
  const clean = parseStationStore(JSON.stringify(store));
  const text = JSON.stringify({
    version: clean.version,
    selected: clean.selected,
    custom: clean.custom.map(({ id, name, baseUrl }) => ({ id, name, baseUrl })),
  });
  try {
    window.localStorage.setItem(STATIONS_STORAGE_KEY, text);
    return true;
  } catch {
    return false;
  }
}

export function listStations(store: StationStore): Station[] {
  return [...BUILTIN_STATIONS, ...store.custom];
}

export function currentStation(store: StationStore): Station {
  return listStations(store).find((station) => station.id === store.selected) ?? DEFAULT_STATION;
}

export function isBuiltinStation(station: Station): boolean {
  return BUILTIN_STATIONS.some((builtin) => builtin.id === station.id);
}

export type StationCheck = { ok: true; station: Station } | { ok: false; message: string };

// The dialog's save: the first failing check names what to fix.
export function checkStation(
  fields: { name: string; baseUrl: string },
  editing: Station | null,
  stations: readonly Station[],
  newId: () => string,
): StationCheck {
  if (!isValidStationName(fields.name.trim())) return { ok: false, message: '请填写 1–32 个字符的站点名称。' };
  const name = fields.name.trim();
  const normalized = normalizeBaseUrl(fields.baseUrl);
  if (!normalized.ok) return normalized;
  // The address is normalised again when the store is read and when the native side receives it:
  // one that would change then (/v1/v1, /responses/v1) is not the address the program would use.
  const again = normalizeBaseUrl(normalized.value);
  if (!again.ok) return again;
  if (again.value !== normalized.value) return { ok: false, message: REPEATED_V1_MESSAGE };
  const others = stations.filter((station) => station.id !== editing?.id);
  if (others.some((station) => station.baseUrl === normalized.value)) {
    return { ok: false, message: '这个 API 地址已在列表中，请直接选择已有站点。' };
  }
  if (others.some((station) => station.name.toLowerCase() === name.toLowerCase())) {
    return { ok: false, message: '这个名称已被使用，换一个更容易区分的名称吧。' };
  }
  if (!editing && stations.length >= BUILTIN_STATIONS.length + MAX_CUSTOM_STATIONS) {
    return { ok: false, message: '最多保存 30 个自定义站点，请先删除不再使用的站点。' };
  }
  return { ok: true, station: { id: editing ? editing.id : `custom-${newId()}`, name, baseUrl: normalized.value } };
}

export function withSavedStation(store: StationStore, station: Station): StationStore {
  const custom = store.custom.some((entry) => entry.id === station.id)
    ? store.custom.map((entry) => (entry.id === station.id ? station : entry))
    : [...store.custom, station];
  return { version: 1, selected: station.id, custom };
}

export function withoutStation(store: StationStore, id: string): StationStore {
  return { version: 1, selected: DEFAULT_STATION.id, custom: store.custom.filter((entry) => entry.id !== id) };
}
