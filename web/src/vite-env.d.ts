/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_DEFAULT_STATION_URL: string;
  readonly VITE_CN_ROUTE_STATION_URL: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
