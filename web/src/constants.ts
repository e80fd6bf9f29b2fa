// Product facts shown by the page. APP_VERSION is the project version of the top-level
// CMakeLists.txt, which vite.config.ts reads at build time.
declare const __APP_VERSION__: string;

export const PRODUCT_NAME = '岚鸮 · 一键接入';
export const APP_VERSION: string = __APP_VERSION__;
