#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "shared/db/intmap.h"

namespace {

std::vector<std::int64_t> keysOf(TIntMap<QString>& map) {
  std::vector<std::int64_t> keys;
  map.forEach([&](std::int64_t key, QString&) { keys.push_back(key); });
  return keys;
}

TEST(IntMapTest, WalksKeysInTheOrderOfTheirDecimalTexts) {
  TIntMap<QString> map;
  for (std::int64_t key : {2, 11, 100, 10, 1, 0, 10000, 9999})
    ASSERT_TRUE(map.put(key, QString::number(key)));
  EXPECT_EQ(keysOf(map), (std::vector<std::int64_t>{0, 1, 10, 100, 10000, 11, 2, 9999}));
  // Each key still finds its own value after the tree has grown around it.
  map.forEach([](std::int64_t key, QString& value) { EXPECT_EQ(value, QString::number(key)); });
  EXPECT_EQ(map.count(), 8);
}

TEST(IntMapTest, PutReplacesRemoveForgetsAndCountFollows) {
  TIntMap<QString> map;
  map.put(10, QStringLiteral("ten"));
  map.put(100, QStringLiteral("hundred"));
  map.put(10, QStringLiteral("ten again"));
  EXPECT_EQ(map.count(), 2);
  ASSERT_NE(map.find(10), nullptr);
  EXPECT_EQ(*map.find(10), QStringLiteral("ten again"));

  // Removing 10 keeps the path to 100 below it.
  EXPECT_TRUE(map.remove(10));
  EXPECT_EQ(map.find(10), nullptr);
  ASSERT_NE(map.find(100), nullptr);
  EXPECT_EQ(map.count(), 1);
  EXPECT_EQ(keysOf(map), (std::vector<std::int64_t>{100}));

  // Removing what is not there changes nothing.
  EXPECT_FALSE(map.remove(10));
  EXPECT_FALSE(map.remove(1));    // a prefix node that never held a value
  EXPECT_FALSE(map.remove(555));  // no path at all
  EXPECT_EQ(map.count(), 1);

  // A removed key can be put back.
  map.put(10, QStringLiteral("back"));
  EXPECT_EQ(keysOf(map), (std::vector<std::int64_t>{10, 100}));
}

TEST(IntMapTest, NegativeKeysAreRefusedAndNeverFound) {
  TIntMap<QString> map;
  EXPECT_FALSE(map.put(-1, QStringLiteral("none")));
  EXPECT_EQ(map.find(-1), nullptr);
  EXPECT_FALSE(map.remove(-1));
  EXPECT_EQ(map.count(), 0);
  EXPECT_TRUE(keysOf(map).empty());
}

}  // namespace
