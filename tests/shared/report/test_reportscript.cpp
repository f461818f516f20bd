// Expressions of a report: the direct reading of a bare field or variable and the one-time value
// of a literal must print exactly what the script engine prints for the same expression.
#include <gtest/gtest.h>

#include <QDateTime>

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

}  // namespace
