// Product facts shown by the page; APP_VERSION must equal the native program's version.
export const PRODUCT_NAME = '岚鸮 · 一键接入';
export const APP_VERSION = '0.1.6';
