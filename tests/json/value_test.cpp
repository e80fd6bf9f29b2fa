/*
 * Checks Object directly: members keep insertion order through set, erase and operator[], lookups
 * stay right while the object grows past and shrinks below its hashing threshold, a copy can grow
 * without touching the original, and Value equality depends on kind and contents but not on member
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/value.h"
#include "json/writer.h"

namespace connector::json {
namespace {

TEST(JsonObject, KeepsInsertionOrderThroughSetAndErase) {
  Object object;
  for (int i = 0; i < 40; ++i) object.set("k" + std::to_string(i), i);
  // set on an existing key replaces the value in its slot, so "k5" stays at index 5; erasing "k0"
  // moves every later member down one, giving index 4, and a second erase of the same key returns
  // false.
  object.set("k5", "replaced");
  EXPECT_EQ(object.index_of("k5"), 5u);
  EXPECT_TRUE(object.erase("k0"));
  EXPECT_FALSE(object.erase("k0"));
  EXPECT_EQ(object.index_of("k5"), 4u);
  EXPECT_EQ(object.find("k5")->as_string(), "replaced");
  for (int i = 1; i < 40; ++i) {
    ASSERT_NE(object.find("k" + std::to_string(i)), nullptr) << i;
  }
  EXPECT_EQ(object.find("k40"), nullptr);
  object["new"] = true;
  EXPECT_EQ(object.at_index(object.size() - 1).first, "new");
  // Shrinking below the hashing threshold and growing again keeps lookups right.
  for (int i = 1; i < 35; ++i) object.erase("k" + std::to_string(i));
  // 40 members plus "new" is 41; erasing k0 and k1 to k34 removes 35, leaving 6: k35 to k39 and
  // "new".
  EXPECT_EQ(object.size(), 6u);
  EXPECT_NE(object.find("k39"), nullptr);
  Object copy = object;
  for (int i = 0; i < 20; ++i) copy.set("c" + std::to_string(i), i);
  EXPECT_EQ(copy.find("c7")->as_unsigned(), 7u);
  EXPECT_EQ(object.find("c7"), nullptr);
}

TEST(JsonValue, EqualityFollowsKindAndIgnoresMemberOrder) {
  Object a, b;
  a.set("x", 1);
  a.set("y", Array{Value("s"), Value(nullptr)});
  b.set("y", Array{Value("s"), Value(nullptr)});
  b.set("x", 1);
  EXPECT_EQ(Value(a), Value(b));
  b.set("x", 1.0);
  EXPECT_NE(Value(a), Value(b));
  EXPECT_NE(Value(Array{1, 2}), Value(Array{2, 1}));
  // An integer zero built from a signed long long equals one built from an unsigned, while the
  // string "1" never equals the integer 1.
  EXPECT_EQ(Value(-0LL), Value(0u));
  EXPECT_NE(Value("1"), Value(1));
}

}  // namespace
}  // namespace connector::json
