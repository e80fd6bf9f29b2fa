// The wizard's four steps: their order, their labels and the heading each one shows.
export const STATION_STEP = 0;
export const CLIENT_STEP = 1;
export const KEY_STEP = 2;
export const MODEL_STEP = 3;

export const STEP_LABELS = ['中转站', '客户端', 'API 密钥', '选择模型'] as const;

export const STEP_COUNT = STEP_LABELS.length;

// A step's place as the card shows it, counted from 1 with two digits: "01".."04".
export function stepNumber(step: number): string {
  return String(step + 1).padStart(2, '0');
}

export function stepHeading(step: number, stationName: string): { title: string; line: string } {
  switch (step) {
    case STATION_STEP:
      return { title: '选择中转站', line: '默认使用岚鸮，也可以选择其他中转站。' };
    case CLIENT_STEP:
      return { title: '选择要导入的客户端', line: '先选择产品，再选择你实际使用的入口。' };
    case KEY_STEP:
      return { title: '输入你的 API 密钥', line: `使用 ${stationName} 的密钥，获取你可以选择的模型。` };
    default:
      return { title: '选择要导入的模型', line: '勾选需要的模型，并指定一个默认模型。' };
  }
}
