// The search texts an operator types, read without a database: birth dates, addresses, and the
// statements with their bound values.
#include <gtest/gtest.h>

#include "xqm6/core/xqmuser.h"
#include "xqm6/search/addresssearch.h"
#include "xqm6/search/birthdatesearch.h"
#include "xqm6/search/searchquery.h"

namespace {

TEST(SearchTexts, BirthDates) {
  struct Case {
    const char* text;
    const char* condition;
    const char* bound;  // :birth, when the condition uses it
  };
  // A full numeric date binds :birth as a date and time. A day and month, in digits or words,
  // compare MONTH and DAYOFMONTH, a year in words adds YEAR, and a month alone compares only
  // MONTH. Two-digit years map 80 to 1980 and 10 to 2010. Text that cannot be read, including
  // extra words or another language's month, gives an empty condition and binds nothing.
  const Case kCases[] = {
      {"10.12", "(MONTH(D3) = 12 AND DAYOFMONTH(D3) = 10)", nullptr},
      {"10 декабря", "(MONTH(D3) = 12 AND DAYOFMONTH(D3) = 10)", nullptr},
      {"10.12.2010", "(D3 = :birth)", "2010-12-10 00:00:00"},
      {"10 декабря 2010", "(MONTH(D3) = 12 AND DAYOFMONTH(D3) = 10 AND YEAR(D3) = 2010)", nullptr},
      {"10 декабрь 2010", "(MONTH(D3) = 12 AND DAYOFMONTH(D3) = 10 AND YEAR(D3) = 2010)", nullptr},
      {"декабрь", "(MONTH(D3) = 12)", nullptr},
      {"  ДЕКАБРЬ ", "(MONTH(D3) = 12)", nullptr},
      {"31.02.2010", "(D3 = :birth)", "1899-12-30 00:00:00"},
      {"5.3.80", "(D3 = :birth)", "1980-03-05 00:00:00"},
      {"5.3.10", "(D3 = :birth)", "2010-03-05 00:00:00"},
      {"32 декабря", "", nullptr},
      {"декабря", "", nullptr},
      {"10 грудня", "", nullptr},
      {"10.13", "", nullptr},
      {"10 декабря 2010 года", "", nullptr},
      {"'; drop table obj; --", "", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : kCases) {
    // A fresh map for each case, so a :birth left over from one case cannot make the next one
    // pass.
    TSqlParams params;
    EXPECT_EQ(BirthDateCondition(QString::fromUtf8(c.text), &params), QString::fromUtf8(c.condition)) << c.text;
    EXPECT_EQ(params.value("birth").toString(), c.bound ? QString::fromUtf8(c.bound) : QString()) << c.text;
  }
}

TEST(SearchTexts, Addresses) {
  struct Case {
    const char* text;
    const char *rest, *house, *building, *fraction, *flat;
  };
  // "д." and "дом" mark a house, "корп." a building, "кв." and "офис" a flat, and "/" a fraction.
  // A marker with nothing before it stays part of the rest. "мира 3/2" keeps "мира 3" as the rest
  // and takes 2 as the fraction.
  const Case kCases[] = {
      {"ленина д. 12 кв. 7", "ленина", "12", "", "", "7"},
      {"мира 3/2 корп. 1", "мира 3", "", "1", "2", ""},
      {"садовая дом 5 офис 14", "садовая", "5", "", "", "14"},
      {"д. 5 ленина", "д. 5 ленина", "", "", "", ""},  // a marker at the start is not one
      {"/5", "", "", "", "5", ""},
      {"ленина", "ленина", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    const TAddressParts p = ParseAddressSearch(QString::fromUtf8(c.text));
    EXPECT_EQ(p.rest, QString::fromUtf8(c.rest)) << c.text;
    EXPECT_EQ(p.house, QString::fromUtf8(c.house)) << c.text;
    EXPECT_EQ(p.building, QString::fromUtf8(c.building)) << c.text;
    EXPECT_EQ(p.fraction, QString::fromUtf8(c.fraction)) << c.text;
    EXPECT_EQ(p.flat, QString::fromUtf8(c.flat)) << c.text;
  }
  TXqmUser all;
  all.admin = true;
  // The rest has its spaces turned into "%", its "_" escaped and "%" on both ends. The house is
  // wrapped in "%", and its condition is the last one in the statement.
  const TSearchQuery q = AddressSearchQuery(QStringLiteral("ул 8_марта д. 12"), all);
  EXPECT_EQ(q.params.value("rest").toString(), "%ул%8\\_марта%");
  EXPECT_EQ(q.params.value("house").toString(), "%12%");
  EXPECT_TRUE(q.sql.endsWith(" and ( LOWER(S4) like :house) ")) << q.sql.toStdString();
}

TEST(SearchTexts, StatementsBindTheTextAndFilterRestrictedUsers) {
  TXqmUser restricted;
  restricted.id = 42;
  TXqmUser admin;
  admin.admin = true;
  // The text is lowercased, its "%" and "_" are escaped with a backslash, and it is wrapped in
  // "%". It is bound as :t, so the quote and "OR 1=1" stay inside the value.
  const TSearchQuery name = BuildSearchQuery(TSearchKind::Name, QStringLiteral("Скидка 50%_' OR 1=1"), restricted);
  EXPECT_FALSE(name.sql.contains("OR 1=1")) << "the text is a bound value, never SQL";
  EXPECT_EQ(name.params.value("t").toString(), "%скидка 50\\%\\_' or 1=1%");
  EXPECT_TRUE(name.sql.contains("id_user=42")) << name.sql.toStdString();
  // The admin gets no user join. A restricted user gets one for addresses but not for people.
  EXPECT_FALSE(BuildSearchQuery(TSearchKind::Name, "x", admin).sql.contains("web_users_on_objs"));
  EXPECT_FALSE(BuildSearchQuery(TSearchKind::Person, "x", restricted).sql.contains("web_users_on_objs"));
  EXPECT_TRUE(BuildSearchQuery(TSearchKind::Address, "x", restricted).sql.contains("id_user=42"));
  // An empty text, or a birth date that cannot be read, yields no statement at all.
  EXPECT_TRUE(BuildSearchQuery(TSearchKind::Name, "", admin).sql.isEmpty());
  EXPECT_TRUE(BuildSearchQuery(TSearchKind::BirthDate, "32.12", admin).sql.isEmpty());
}

}  // namespace
