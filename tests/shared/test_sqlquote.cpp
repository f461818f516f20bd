/*
 * Checks MySqlEscape and MySqlQuoted. Backslash, both quote characters, NUL, CR, LF and character
 * 26 each get exactly one backslash escape (\0, \r, \n and \Z for the last four), while other
 * text, Cyrillic included, passes unchanged. The second test inserts each quoted text by hand into
 * a cp1251 table and reads it back through a bound id, comparing both the text and its length.
 */
#include <gtest/gtest.h>

#include "shared/db/dbconnection.h"
#include "shared/text/sqlquote.h"
#include "tests/support/testdb.h"

namespace {

TEST(SqlQuoteTest, EscapesEachSpecialCharacterOnce) {
  const QString all = QStringLiteral("\\'\"") + QChar(0) + QStringLiteral("\r\n") + QChar(26);
  EXPECT_EQ(MySqlEscape(all), QStringLiteral("\\\\\\'\\\"\\0\\r\\n\\Z"));
  EXPECT_EQ(MySqlQuoted(QStringLiteral("a'b")), QStringLiteral("'a\\'b'"));
  // The letters "x00" are plain text and stay as they are, unlike a real NUL.
  EXPECT_EQ(MySqlEscape(QStringLiteral("Тест x00")), QStringLiteral("Тест x00"));
}

// Texts quoted into a statement by hand come back from the server exactly as they went in.
TEST(SqlQuoteTest, QuotedTextsRoundTripThroughTheServer) {
  TestDatabase db(QStringLiteral("quote"), false);
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  TDBConnection& c = db.conn();
  ASSERT_TRUE(c.exec(QStringLiteral("create table q (id integer auto_increment primary key, s varchar(200)) default charset cp1251")));
  const QString kTexts[] = {
      QStringLiteral("\\'\"") + QChar(0) + QStringLiteral("\r\n") + QChar(26),
      QStringLiteral("end with backslash \\"),
      QStringLiteral("\\\\' or 1=1 -- "),
      QStringLiteral("\\x00 \\x1a literally"),
      QStringLiteral("Охрана \"Восток\"") + QChar(0) + QStringLiteral("конец"),
      QString(),
  };
  for (const QString& text : kTexts) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(c.exec(QStringLiteral("insert into q(s) values(") + MySqlQuoted(text) + QStringLiteral(")")))
        << c.lastError().toStdString();
    TIterator it = c.select(QStringLiteral("select s, length(s) as len from q where id = :id"), {{QStringLiteral("id"), c.lastInsertId()}});
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getString(QStringLiteral("s")), text);
    EXPECT_EQ(it.getInt(QStringLiteral("len")), text.size());  // one byte per character in cp1251
  }
}

}  // namespace
