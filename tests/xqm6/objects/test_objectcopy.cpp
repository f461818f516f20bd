/*
 * Tests copying an object card within one database. CopyObjectCard duplicates the obj row under a
 * new id, together with its zones, persons and manager and pgr links. It must refuse, without
 * writing anything, when the target number is taken or the source is missing. CopyObjectOwners
 * copies only the persons into an existing object.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/objects/objectcopy.h"

namespace {

class ObjectCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    TDBConnection& c = m_db.conn();
    // Object 3 is the source, with card columns of several types, two zones, one person and one
    // link of each kind. Object 8 exists only to be a taken target.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, s3, s18, d3, lat) values (3, 'Склад', 'Ленина', '+7 900', '2020-01-02 00:00:00', 59.5)"));
    ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon) values (3, 1, 'Дверь'), (3, 2, 'Окно')"));
    ASSERT_TRUE(c.exec("insert into ppl (id_obj, id_key, ppl, s7) values (3, 1, 'Иванов', '111')"));
    ASSERT_TRUE(c.exec("insert into mgr_on_obj (id_obj, id_mgr) values (3, 4)"));
    ASSERT_TRUE(c.exec("insert into pgr_on_obj (id_obj, id_pgr) values (3, 5)"));
    ASSERT_TRUE(c.exec("insert into obj (id, obj) values (8, 'Пустой')"));
  }
  QString text(const QString& sql) {
    TIterator it = m_db.conn().select(sql);
    return it.next() ? it.getString(0) : QString("<none>");
  }
  TestDatabase m_db{"xqm6objcopy"};
};

}  // namespace

TEST_F(ObjectCopyTest, CopiesTheRowAndItsChildrenUnderNewIds) {
  ASSERT_TRUE(Succeeded(CopyObjectCard(m_db.conn(), 3, 40)));
  // The concat compares text, date and number columns of the new row in a single string.
  EXPECT_EQ(text("select concat(obj, '|', s3, '|', s18, '|', d3, '|', lat) from obj where id = 40"),
            "Склад|Ленина|+7 900|2020-01-02 00:00:00|59.5");
  struct Case {
    const char* sql;
    const char* want;
  };
  const Case kCases[] = {
      {"select group_concat(concat(id_key, ':', zon) order by id_key) from zon where id_obj = 40", "1:Дверь,2:Окно"},
      {"select concat(id_key, ':', ppl, ':', s7) from ppl where id_obj = 40", "1:Иванов:111"},
      {"select id_mgr from mgr_on_obj where id_obj = 40", "4"},
      {"select id_pgr from pgr_on_obj where id_obj = 40", "5"},
      {"select count(*) from zon where id_obj = 3", "2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(text(c.sql), c.want);
  }
}

TEST_F(ObjectCopyTest, ATakenNumberCopiesNothing) {
  // Object 8 already exists, so the copy fails. The checks below show that no zones were added to
  // 8 and that its own name was not overwritten.
  ASSERT_TRUE(Failed(CopyObjectCard(m_db.conn(), 3, 8)));
  EXPECT_EQ(m_db.scalar("select count(*) from zon where id_obj = 8"), 0);
  EXPECT_EQ(text("select obj from obj where id = 8"), "Пустой");
  // Source 77 does not exist, so no row 41 may appear.
  ASSERT_TRUE(Failed(CopyObjectCard(m_db.conn(), 77, 41)));  // no such source
  EXPECT_EQ(m_db.scalar("select count(*) from obj where id = 41"), 0);
}

TEST_F(ObjectCopyTest, CopiesOwnersOnly) {
  // The owners are copied into the existing object 8, but its zones stay empty.
  ASSERT_TRUE(Succeeded(CopyObjectOwners(m_db.conn(), 3, 8)));
  EXPECT_EQ(text("select ppl from ppl where id_obj = 8"), "Иванов");
  EXPECT_EQ(m_db.scalar("select count(*) from zon where id_obj = 8"), 0);
}
