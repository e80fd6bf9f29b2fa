#include "text/message_template.h"

#include <gtest/gtest.h>

namespace connector::text {
namespace {

TEST(MessageTemplate, FillsEachPlaceInTurn) {
  EXPECT_EQ(fill_template("轻量后台任务：{}；子代理：{}。", {"a", "b"}),
            "轻量后台任务：a；子代理：b。");
  EXPECT_EQ(fill_template("{}{}", {"x", "y"}), "xy");
  // A value that holds "{}" is not filled again.
  EXPECT_EQ(fill_template("{} 别名：{}", {"{}", "z"}), "{} 别名：z");
  EXPECT_EQ(fill_template("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(fill_template("no place", {"dropped"}), "no place");
}

}  // namespace
}  // namespace connector::text
