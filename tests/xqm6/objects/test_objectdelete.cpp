/*
 * Tests DeleteObjectWithHistory against every table that holds rows of an object. Each object gets
 * one row per table in kChildren. Deleting one object must empty all of its rows, leave the other
 * object untouched, and roll back completely when one of the deletes fails partway.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/objects/objectdelete.h"

namespace {

// Every table that holds rows of an object, with the statement that gives object :id one row.
struct TChild {
  const char* table;
  // The column holding the object id. It is id_obj for most tables, but object_id for
  // object_signal_level and id for obj itself.
  const char* key;
  // A statement with an :id placeholder that gives one object exactly one row in that table.
  const char* insert;
};
// obj is last in the list; its key is the object's own id.
const TChild kChildren[] = {
    {"sgn", "id_obj", "insert into sgn (id_obj) values (:id)"},
    {"arc", "id_obj", "insert into arc (id_obj) values (:id)"},
    {"pgr_on_obj", "id_obj", "insert into pgr_on_obj (id_obj) values (:id)"},
    {"mgr_on_obj", "id_obj", "insert into mgr_on_obj (id_obj) values (:id)"},
    {"zon", "id_obj", "insert into zon (id_obj) values (:id)"},
    {"zone", "id_obj", "insert into zone (id_obj, n_razdel, n) values (:id, 1, 1)"},
    {"object_last_state", "id_obj", "insert into object_last_state (id_obj) values (:id)"},
    {"razdel", "id_obj", "insert into razdel (id_obj, n) values (:id, 1)"},
    {"dts_info", "id_obj", "insert into dts_info (id_obj) values (:id)"},
    {"cmdout", "id_obj", "insert into cmdout (id_obj) values (:id)"},
    {"ppl", "id_obj", "insert into ppl (id_obj) values (:id)"},
    {"opr", "id_obj", "insert into opr (id_obj) values (:id)"},
    {"object_signal_level", "object_id", "insert into object_signal_level (object_id) values (:id)"},
    {"obj", "id", "insert into obj (id, obj) values (:id, 'x')"},
};

class ObjectDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    // Objects 5 and 6 both get one row in every table, so the test can check that deleting 5
    // leaves 6 with its row.
    for (int id : {5, 6})
      for (const TChild& c : kChildren) ASSERT_TRUE(m_db.conn().exec(c.insert, {{"id", id}})) << c.table;
  }
  // Table and key names come from kChildren and are formatted into the statement, while the id is
  // bound.
  qint64 rows(const TChild& c, int id) {
    return m_db.scalar(QString("select count(*) from %1 where %2 = :id").arg(c.table, c.key), {{"id", id}});
  }
  TestDatabase m_db{"xqm6objdel"};
};

}  // namespace

TEST_F(ObjectDeleteTest, RemovesEverythingOfTheObjectOnly) {
  ASSERT_TRUE(Succeeded(DeleteObjectWithHistory(m_db.conn(), 5)));
  for (const TChild& c : kChildren) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(rows(c, 5), 0);
    EXPECT_EQ(rows(c, 6), 1);
  }
}

TEST_F(ObjectDeleteTest, AFailurePartWayLeavesEverythingAsItWas) {
  // The persons come after the events, commands and partitions: all of those must come back.
  ASSERT_TRUE(m_db.conn().exec("create trigger refuse_ppl before delete on ppl for each row "
                               "signal sqlstate '45000' set message_text = 'refused'"));
  const TResult r = DeleteObjectWithHistory(m_db.conn(), 5);
  // The trigger is dropped before any ASSERT, so a failed check cannot end the test with it still
  // in place.
  ASSERT_TRUE(m_db.conn().exec("drop trigger refuse_ppl"));
  ASSERT_TRUE(Failed(r));
  EXPECT_TRUE(r.error().contains("refused"));
  for (const TChild& c : kChildren) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(rows(c, 5), 1);
  }
  // After the rollback, the connection must not be left inside a transaction.
  EXPECT_FALSE(m_db.conn().inTransaction());
}
