/*
 * Tests object numbering. ProposeObjectNumber proposes the lowest free number, padded to four
 * digits, and never proposes 9999. CheckNewObjectNumber turns typed text into an id or an error
 * message. CreateObject inserts the row for each of the three modes and refuses a number that is
 * taken.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/objects/objectnumber.h"

namespace {

class ObjectNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    // Rows -1 and 9999 are kept in the table, so a proposal has to step over 9999 on its own.
    ASSERT_TRUE(m_db.conn().exec("delete from obj where id <> -1 and id <> 9999"));
  }
  void objects(const QList<int>& ids) {
    for (int id : ids) ASSERT_TRUE(m_db.conn().exec("insert into obj (id, obj) values (:id, 'x')", {{"id", id}}));
  }
  TestDatabase m_db{"xqm6objnum"};
};

}  // namespace

TEST_F(ObjectNumberTest, ProposesTheLowestFreeNumber) {
  struct Case {
    const char* what;
    QList<int> ids;
    QString proposed;
  };
  const Case kCases[] = {
      {"none", {}, "0001"},
      {"1, 2 and 3", {1, 2, 3}, "0004"},
      {"only 5", {5}, "0001"},
      {"a gap", {1, 2, 4}, "0003"},
      {"up to 9998: 9999 is skipped, never proposed", {}, "10000"},
      {"hexadecimal accounts above 10000 do not fill the gap", {1, 10005}, "0002"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_db.conn().exec("delete from obj where id <> -1 and id <> 9999"));
    if (QString(c.what).startsWith("up to")) {
      ASSERT_TRUE(m_db.conn().exec("insert into obj (id, obj) select seq, 'x' from seq_1_to_9998"));
    }
    objects(c.ids);
    QString p;
    ASSERT_TRUE(Succeeded(ProposeObjectNumber(m_db.conn(), &p)));
    EXPECT_EQ(p, c.proposed);
  }
}

TEST_F(ObjectNumberTest, ChecksTheTypedNumber) {
  objects({7});
  const QString bad = "Пожалуйста проверьте введенный код объекта: ";
  struct Case {
    QString text;
    QString message;
    int id;
  };
  // Leading zeros and surrounding spaces are accepted. Zero, negatives, 9999, non-digits, exponent
  // form, a value beyond int and empty text are rejected with the raw text appended. A taken
  // number gets its own message. The id stays 0 whenever a message is returned.
  const Case kCases[] = {
      {"0012", "", 12},
      {" 3 ", "", 3},
      {"0", bad + "0", 0},
      {"-4", bad + "-4", 0},
      {"9999", bad + "9999", 0},
      {"abc", bad + "abc", 0},
      {"1e3", bad + "1e3", 0},
      {"99999999999", bad + "99999999999", 0},
      {"", bad, 0},
      {"7", "Объект с кодом \"7\" уже существует в базе, поожалуйста выберите другой код.", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.toStdString());
    int id = 0;
    EXPECT_EQ(CheckNewObjectNumber(m_db.conn(), c.text, &id), c.message);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(ObjectNumberTest, CreatesTheRowOfEachMode) {
  struct Case {
    int id;
    int mode;
    QString name;
  };
  // Mode 0 names a new object, mode 1 a new client, and mode 2 gets the name "0 0 0". All three
  // share group 1 and "--" in dts, branch and ts.
  const Case kCases[] = {{21, 0, "Новый объект №21"}, {22, 1, "Новый клиент №22"}, {23, 2, "0 0 0"}};
  for (const Case& c : kCases) {
    ASSERT_TRUE(Succeeded(CreateObject(m_db.conn(), c.id, c.mode)));
    TIterator it = m_db.conn().select("select obj, id_objgr, dts, branch, ts from obj where id = :id", {{"id", c.id}});
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getString("obj"), c.name);
    EXPECT_EQ(it.getInt("id_objgr"), 1);
    EXPECT_EQ(it.getString("dts"), "--");
    EXPECT_EQ(it.getString("branch"), "--");
    EXPECT_EQ(it.getString("ts"), "--");
  }
  // 21 was created by the first case, so the second attempt must fail.
  EXPECT_FALSE(CreateObject(m_db.conn(), 21, 0).ok());  // the number is taken
}
