// The instructions shown after an import.
#include "capabilities/next_steps.h"

#include <gtest/gtest.h>

namespace connector::capabilities {
namespace {

using Lines = std::vector<std::string>;

TEST(NextStepsForClient, FixedLinesPerClient) {
  // next_steps_for_client's lines are compared whole, so any change to the wording or punctuation
  // of these four clients' lines has to be made here as well.
  EXPECT_EQ(next_steps_for_client(records::Client::CLAUDE),
            (Lines{"退出当前 Claude Code 进程，在新终端重新运行 claude。",
                   "输入 /status，确认 API 地址；使用 /model 检查模型。旧版请先升级。"}));
  EXPECT_EQ(next_steps_for_client(records::Client::CODEX),
            (Lines{"退出当前 Codex 进程并重新运行 codex。",
                   "输入 /status，确认 岚鸮 · 一键接入 服务和所选模型。桌面版也需重启后生效。"}));
  EXPECT_EQ(next_steps_for_client(records::Client::CLAUDE_VSCODE),
            (Lines{"在 VS Code 执行 Developer: Reload Window，再新建 Claude Code 会话。",
                   "确认使用默认 VS Code Profile；工作区设置可能覆盖用户设置。"}));
  EXPECT_EQ(next_steps_for_client(records::Client::CODEX_DESKTOP),
            (Lines{"完全退出 Codex 桌面应用，再重新打开，新建本地会话。",
                   "确认当前服务为 岚鸮 · 一键接入，模型与本次选择一致；原官方登录可保留，已有会话"
                   "或云端任务不会自动迁移。"}));
  // For CLAUDE_DESKTOP only the line count and the first two lines are pinned exactly. The third
  // line is checked by its prefix and its length, so its closing sentence can be reworded.
  const Lines desktop = next_steps_for_client(records::Client::CLAUDE_DESKTOP);
  ASSERT_EQ(desktop.size(), 3u);
  EXPECT_EQ(desktop[0], "从系统托盘退出 Claude，再重新打开；仅关闭窗口可能仍在后台运行。");
  EXPECT_EQ(desktop[1],
            "进入第三方推理模式；若显示部署方式选择器，请选第三方服务。Chat、Cowork 和本地 Code "
            "使用同一中转站。");
  // The third line goes on with a sentence of its own about the earlier cloud chats.
  EXPECT_TRUE(desktop[2].starts_with("新建会话，确认模型菜单后发送测试消息。"));
  // Comparing byte sizes proves that text follows the prefix without fixing what that text is.
  EXPECT_GT(desktop[2].size(), std::string("新建会话，确认模型菜单后发送测试消息。").size());
}

}  // namespace
}  // namespace connector::capabilities
