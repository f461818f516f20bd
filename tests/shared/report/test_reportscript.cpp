// Expressions of a report: the direct reading of a bare field or variable and the one-time value
// of a literal must print exactly what the script engine prints for the same expression.
#include <gtest/gtest.h>

#include <QDateTime>

#include "shared/report/reportformat.h"
#include "shared/report/reportscript.h"

namespace {

TDBRow Row(std::initializer_list<const char*> values) {
  TDBRow row;
  for (const char* v : values) row.push_back(v ? std::optional<QByteArray>(QByteArray(v)) : std::nullopt);
  return row;
}

struct FastCase {
  const char* fast;    // taken without the script engine
  const char* script;  // the same value through the script engine
  const char* format;
};

const FastCase kFastCases[] = {
    {"name", "(name)", ""},
    {"NAME", "(name)", ""},  // fields are found whatever the case
    {"val", "(val)", ""},
    {"val", "(val)", "#,##0.00"},
    {"d", "(d)", "dd.MM.yyyy HH:mm"},
    {"d", "(d)", ""},
    {"empty", "(empty)", ""},
    {"StDate", "(StDate)", ""},
    {"StDate", "(StDate)", "dd.MM.yyyy"},
    {"Count", "(Count)", "0.0"},
    {"'red'", "('red')", ""},
    {"\"Итого\"", "(\"Итого\")", ""},
    {"''", "('')", ""},
    {"42", "(42)", ""},
    {"-3", "(-3)", ""},
    {"1.5", "(1.5)", ""},
    {"1.5", "(1.5)", "0.00"},
    {"true", "(true)", ""},
    {"null", "(null)", ""},
};

TEST(ReportScript, FastPathsPrintWhatTheScriptEnginePrints) {
  const QStringList columns{"id", "name", "val", "d", "empty"};
  const std::vector<TDBRow> rows = {Row({"1", "Склад №1", "1500.5", "2024-03-01 08:00:00", ""}),
                                    Row({"2", nullptr, nullptr, nullptr, nullptr}),
                                    Row({"3", "x'y\"z", "-0.25", "2024-12-31 23:59:59", "0"})};
  TReportScript script;
  script.setVariable("StDate", QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
  script.setVariable("Count", 7);
  script.setColumns(&columns);
  for (const FastCase& c : kFastCases) {
    SCOPED_TRACE(c.fast);
    QString error;
    TCompiledText fast, slow;
    ASSERT_TRUE(script.compileText(QStringLiteral("[%1]").arg(c.fast), &fast, &error)) << error.toStdString();
    ASSERT_TRUE(script.compileText(QStringLiteral("[%1]").arg(c.script), &slow, &error)) << error.toStdString();
    for (const TDBRow& row : rows) {
      script.setRow(&row);
      QString e1, e2;
      const QString a = script.text(fast, c.format, &e1);
      const QString b = script.text(slow, c.format, &e2);
      EXPECT_EQ(a, b) << "row " << row[0]->constData();
      EXPECT_TRUE(e1.isEmpty() && e2.isEmpty()) << e1.toStdString() << e2.toStdString();
      const int fe = script.compile(c.fast, &error), se = script.compile(c.script, &error);
      EXPECT_EQ(script.truth(fe, &e1), script.truth(se, &e2));
    }
  }
}

// A bare name that is neither a field nor a variable is the script engine's error, as any other
// unknown name; a literal that only looks like one is left to the script engine.
TEST(ReportScript, UnknownNamesAndNearLiterals) {
  const QStringList columns{"id"};
  const TDBRow row = Row({"1"});
  TReportScript script;
  script.setColumns(&columns);
  script.setRow(&row);
  QString error;
  const int unknown = script.compile("nosuch", &error);
  ASSERT_GE(unknown, 0);
  EXPECT_FALSE(script.value(unknown, &error).isValid());
  EXPECT_TRUE(error.startsWith("ReferenceError")) << error.toStdString();
  struct Case {
    const char* expr;
    const char* text;
  };
  const Case kCases[] = {{"'a\\'b'", "a'b"}, {"'a' + id", "a1"}, {"1 + 1", "2"}, {"0x10", "16"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expr);
    TCompiledText t;
    error.clear();
    ASSERT_TRUE(script.compileText(QStringLiteral("[%1]").arg(c.expr), &t, &error)) << error.toStdString();
    EXPECT_EQ(script.text(t, QString(), &error), c.text);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
}

// A rule over fields is run once per distinct set of their values; whatever else it reads (a
// variable, a new set of fields) must still give the value the script engine gives now.
TEST(ReportScript, RulesOverFieldsFollowEveryRow) {
  QStringList columns{"id", "grp", "name"};
  const std::vector<TDBRow> rows = {Row({"1", "1", "a"}), Row({"2", "2", "a"}), Row({"3", "1", "b"}),
                                    Row({"4", nullptr, "a"}), Row({"5", "1", "a"})};
  struct Case {
    const char* expr;
    std::vector<const char*> texts;  // per row
  };
  const Case kCases[] = {
      {"grp == 1 ? 'red' : ''", {"red", "", "red", "", "red"}},
      {"nvl(grp, 'x') + name", {"1a", "2a", "1b", "xa", "1a"}},
      {"grp == 1 ? 'total' : name", {"total", "a", "total", "a", "total"}},  // a quoted name is no variable
      {"grp == 1 && total > 2 ? 'big' : 'small'", {"small", "small", "small", "small", "big"}},  // rows 0 and 4 alike
      {"name.toUpperCase() + Page", {"A1", "A2", "B3", "A4", "A5"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expr);
    TReportScript script;
    script.setVariable("total", 0);
    script.setVariable("Page", 0);
    script.setColumns(&columns);
    QString error;
    TCompiledText t;
    ASSERT_TRUE(script.compileText(QStringLiteral("[%1]").arg(c.expr), &t, &error)) << error.toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
      script.setVariable("total", int(i));
      script.setVariable("Page", int(i) + 1);
      script.setRow(&rows[i]);
      EXPECT_EQ(script.text(t, QString(), &error), QString::fromUtf8(c.texts[i])) << "row " << i;
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
  }
  // The same rule over a new set of fields reads its field where it now is.
  TReportScript script;
  script.setColumns(&columns);
  QString error;
  const int rule = script.compile("grp == 1 ? 'red' : ''", &error);
  const TDBRow row = Row({"1", "1", "a"});
  script.setRow(&row);
  EXPECT_EQ(script.value(rule, &error).toString(), "red");
  const QStringList moved{"grp", "id", "name"};
  const TDBRow movedRow = Row({"2", "1", "a"});
  script.setColumns(&moved);
  script.setRow(&movedRow);
  EXPECT_EQ(script.value(rule, &error).toString(), "");
}

// Dates in the formats a long report prints in every row are written by hand; every format must
// print what Qt prints for it.
TEST(ReportFormat, DateFormatsPrintWhatQtPrints) {
  const QDateTime values[] = {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45), Qt::UTC),
                              QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
                              QDateTime(QDate(812, 1, 2), QTime(0, 0), Qt::UTC)};
  const char* formats[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy", "HH:mm", "yyyy-MM-dd HH:mm:ss.zzz", "yyyyMMdd",
                           "d.M.yy", "dd MMMM yyyy", "ddd dd.MM", "hh:mm AP", "'at' HH:mm", "HH-mm, ss", "z"};
  for (const QDateTime& v : values)
    for (const char* f : formats) {
      SCOPED_TRACE(f);
      EXPECT_EQ(FormatReportValue(v, QString::fromUtf8(f)), v.toString(QString::fromUtf8(f)));
      // The server's text of the same moment prints the same.
      if (v.date().year() >= 1000)
        EXPECT_EQ(FormatReportValue(v.toString("yyyy-MM-dd HH:mm:ss.zzz"), QString::fromUtf8(f)),
                  v.toString(QString::fromUtf8(f)));
    }
}

}  // namespace
