#include <gtest/gtest.h>

#include "tests/xqm6/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/text/cp1251.h"
#include "tests/support/testdb.h"
#include "xqm6/app/session.h"
#include "xqm6/app/treewindow.h"

namespace {

const char* const kStaff =
    "| r | t | 60 | id | Код | | t | | | t | suser.id | | | | | | | | | |\r\n"
    "| l | f | 200 | text | Ф.И.О. | | t | | | t | suser.text | | | | | | | | | |\r\n"
    "#s from suser where (suser.owner = :x) and (suser.owner <> suser.id)\r\n"
    "#t suser\r\n"
    "#o order by suser.text\r\n";

class TreeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    QDir().mkpath(m_dir.filePath("options"));
    QFile f(m_dir.filePath("options/Пользователи.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251::encode(QString::fromUtf8(kStaff)));
    f.close();
    TXqmSession& s = Session();
    s.appDir = m_dir.path();
    s.user = TXqmUser{};
    s.user.admin = true;
    ASSERT_TRUE(s.conn.MyConnectDB(m_db.params())) << s.conn.lastError().toStdString();
  }
  void TearDown() override { Session().conn.close(); }

  qint64 counter() {
    return m_db.scalar("select auto_increment from information_schema.tables "
                       "where table_schema = database() and table_name = 'suser'");
  }

  TestDatabase m_db{"xqm6tree"};
  QTemporaryDir m_dir;
};

}  // namespace

// "Добавить" offers the same id the table windows give a new row: the counter routine's answer,
// which is the table's counter plus one, taken once.
TEST_F(TreeWindowTest, NewRowIdIsTheCounterPlusOne) {
  for (int start : {41, 500}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(m_db.conn().exec(QStringLiteral("alter table suser auto_increment = %1").arg(start)));
    const qint64 seen = counter();
    ASSERT_GE(seen, start);
    Tform_spr w("Пользователи");
    ASSERT_TRUE(w.fill());
    EXPECT_EQ(w.suggestedId(), seen + 1);
  }
}
