/*
 * Checks how typed text becomes an object search pattern, how objects are found with it, and how
 * the tree of groups and objects is built. One database is created for the whole suite and seeded
 * once. It holds groups in objgr and objects in obj, whose names include an empty one, one with a
 * quote and one with a percent sign. Every test reads the same rows, so a test must not change
 * them. Each pattern is checked twice: as text, and by passing it to FindObjects through a
 * connection pool.
 */
#include <gtest/gtest.h>

#include "shared/db/connectionpool.h"
#include "tabulon/core/objectfilter.h"
#include "tabulon/core/objecttree.h"
#include "tests/support/testdb.h"

namespace {

class ObjectsDb : public ::testing::Test {
 protected:
  // Runs once before the first test. A failed ASSERT only returns from this function, so the later
  // inserts would then be missing.
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("tabobj"));
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Group 4 owns itself, and groups 5 and 6 own each other. The tree test expects group 4 to
    // become a second root and the 5–6 cycle to add no root.
    ASSERT_TRUE(db->conn().exec(QStringLiteral(
        "insert into objgr (id, owner, text) values (2, 1, 'Город'), (3, 2, 'Центр'), (4, 4, 'Область'),"
        " (5, 6, 'Петля А'), (6, 5, 'Петля Б')")));
    // Objects 13 to 15 sit in group 4. In SQL the doubled quote of 14 stores a single quote, and
    // the % of 15 is a literal character in the name.
    ASSERT_TRUE(db->conn().exec(QStringLiteral(
        "insert into obj (id, obj, id_objgr) values (10, 'Аптека', 1), (11, 'Аптека №2', 3), (12, 'Банк', 2),"
        " (13, '', 4), (14, 'Ап''тека', 4), (15, 'Склад 100%', 4)")));
  }
  static void TearDownTestSuite() { delete db; }
  static TestDatabase* db;
};
TestDatabase* ObjectsDb::db = nullptr;

// Renders each found object as "id:name", so that whole result lists, order included, can be
// compared.
QStringList Names(const QList<TFoundObject>& list) {
  QStringList out;
  for (const auto& o : list) out << QString::number(o.id) + u':' + o.name;
  return out;
}

TEST_F(ObjectsDb, FilterIsAPrefix) {
  struct Case {
    const char* typed;
    const char* pattern;
    QStringList found;
  };
  // The typed text is trimmed, then % is appended unless the text already ends with it; "  Банк "
  // gives "Банк%". A quote or percent sign inside the text passes through unchanged. Empty text
  // gives an empty pattern, which matches only the empty name. The lists also fix the result order
  // by name: the empty name first, and "Ап'тека" before "Аптека".
  const Case cases[] = {
      {"Апт", "Апт%", {"10:Аптека", "11:Аптека №2"}},
      {"  Банк ", "Банк%", {"12:Банк"}},
      {"тека", "тека%", {}},  // a prefix, not a part
      {"%", "%", {"13:", "14:Ап'тека", "10:Аптека", "11:Аптека №2", "12:Банк", "15:Склад 100%"}},
      {"", "", {"13:"}},  // an empty text finds only objects without a name
      {"Ап'", "Ап'%", {"14:Ап'тека"}},
      {"Склад 100", "Склад 100%", {"15:Склад 100%"}},
  };
  // The search goes through its own pool built from the test database parameters, not through
  // db->conn().
  TDBConnectionPool pool(db->params());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString pattern = ObjectFilterPattern(QString::fromUtf8(c.typed));
    EXPECT_EQ(pattern, QString::fromUtf8(c.pattern));
    EXPECT_EQ(Names(FindObjects(pool, pattern)), c.found);
  }
  // Pads to four digits: 7 gives "0007".
  EXPECT_EQ(ObjectAccountText(7), "0007");
}

TEST_F(ObjectsDb, TreeOfGroupsAndObjects) {
  QList<TObjectNode> roots;
  ASSERT_TRUE(BuildObjectTree(db->conn(), &roots));
  // Two roots: the first holds groups 2 and 3 with their objects, the second is the self-owned
  // group 4.
  ASSERT_EQ(roots.size(), 2);
  const TObjectNode& all = roots[0];
  EXPECT_EQ(all.text, "Все объекты");
  // Subgroups first, then the objects (0 is listed, -1 and 9999 are not).
  ASSERT_GE(all.children.size(), 3);
  EXPECT_EQ(all.children[0].text, "Город");
  EXPECT_TRUE(all.children[0].group);
  EXPECT_EQ(all.children[0].children[0].text, "Центр");
  // Object 11 is in group 3, which group 2 owns, so it lies two levels below the root. Object
  // nodes read "id: name".
  EXPECT_EQ(all.children[0].children[0].children[0].text, "11: Аптека №2");
  // Object 12 belongs to group 2 directly and comes after that group's subgroup.
  EXPECT_EQ(all.children[0].children[1].text, "12: Банк");
  QStringList objects;
  for (const auto& c : all.children)
    if (!c.group) objects << c.text;
  EXPECT_EQ(objects, QStringList({"0: Объект не определен", "10: Аптека"}));
  EXPECT_EQ(roots[1].text, "Область");
  // The three children are objects 13, 14 and 15.
  EXPECT_EQ(roots[1].children.size(), 3);
  // Drops the "id: " prefix and the trailing blank: "11: Аптека №2 " gives "Аптека №2".
  EXPECT_EQ(ObjectNameOfNode(QStringLiteral("11: Аптека №2 ")), "Аптека №2");
}

}  // namespace
