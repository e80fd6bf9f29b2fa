// The client products and editions the wizard offers.
import type { Client, Product } from '../../lib/records';

export interface ProductCard {
  id: Product;
  name: string;
  maker: string;
  hint: string;
  firstEdition: Client;
}

export const PRODUCTS: readonly ProductCard[] = [
  { id: 'codex', name: 'Codex', maker: 'OpenAI', hint: '桌面应用 · 终端', firstEdition: 'codex-desktop' },
  { id: 'claude', name: 'Claude', maker: 'Anthropic', hint: '桌面应用 · Claude Code', firstEdition: 'claude-desktop' },
];

export interface Edition {
  id: Client;
  name: string;
  label: string;
  hint: string;
}

export const EDITIONS: readonly Edition[] = [
  { id: 'codex-desktop', name: 'Codex 桌面版', label: '桌面版', hint: '本地会话，与终端共用配置' },
  { id: 'codex', name: 'Codex 终端版', label: '终端版', hint: 'CLI，与桌面版共用配置' },
  { id: 'claude-desktop', name: 'Claude 桌面版', label: '桌面版', hint: 'Chat · Cowork · 本地 Code' },
  { id: 'claude', name: 'Claude Code 终端版', label: '终端版', hint: 'Claude Code CLI，也适用于 IDE 内终端' },
  { id: 'claude-vscode', name: 'Claude Code · VS Code', label: 'VS Code 扩展', hint: 'VS Code 默认用户配置' },
];

export function editionOf(id: Client): Edition {
  return EDITIONS.find((edition) => edition.id === id) ?? EDITIONS[0];
}
