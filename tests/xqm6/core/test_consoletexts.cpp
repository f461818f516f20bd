/*
 * Checks the error-text table that turns database error messages into operator-facing texts, two
 * console helpers (the error-window text and the screenshot file name), and how the report tool's
 * arguments and environment are built from connection parameters.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QDateTime>

#include "xqm6/core/errortexts.h"
#include "xqm6/core/reporttool.h"

// Only rows of the form "|fragment|text|" count as records: the header, the empty-fragment row and
// the row starting with a space are skipped, leaving 3. Fragments are trimmed, and the first
// record whose fragment occurs in the message wins, so "Lost connection…" takes "Связь потеряна"
// ahead of the later "connection" row. An unmatched message gives empty text.
TEST(ErrorTexts, FirstMatchingFragmentWins) {
  TErrorTexts t;
  t.parse("Заголовок, не запись\r\n"
          "| Duplicate entry | Запись уже существует. |\r\n"
          "||пустой фрагмент не совпадает ни с чем|\r\n"
          "|Lost connection|Связь потеряна|\r\n"
          "|connection|Что-то со связью|\r\n"
          " |Duplicate|не с начала строки|\r\n");
  struct Case {
    const char* error;
    const char* friendly;
  };
  const Case kCases[] = {
      {"#1062 Duplicate entry '5' for key 'PRIMARY'", "Запись уже существует."},
      {"Lost connection to MySQL server during query", "Связь потеряна"},
      {"connection refused", "Что-то со связью"},
      {"Unknown column 'x'", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(t.match(QString::fromUtf8(c.error)), QString::fromUtf8(c.friendly));
  }
  EXPECT_EQ(t.count(), 3);
  EXPECT_EQ(ErrorWindowText("boom"), "Произошла следующая ошибка:\n\rboom");
  EXPECT_EQ(ScreenshotFileName("", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), "_04.03.2026_05.06.07.jpg");
}

TEST(ErrorTexts, InstalledTableLoads) {
  TErrorTexts t;
  ASSERT_TRUE(t.load(GX_INSTALL_DIR "/lib/exceptions.txt"));
  EXPECT_GT(t.count(), 5);
  EXPECT_FALSE(t.match("Duplicate entry '1' for key 'PRIMARY'").isEmpty());
}

// Mode 0 gives five arguments with the password slot left empty, mode 1 appends "socmode", and
// mode 2 stays at five; launching with no tool available must return false.
TEST(ReportTool, FiveArgumentsAndTheModeWord) {
  TDBParams p;
  p.database = "Vistrel";
  p.user = "root";
  p.password = "pa ss\"word";
  p.host = "db.local";
  p.port = 3307;
  // The password travels in the environment, not on the command line other users can read.
  EXPECT_EQ(ReportToolArguments(p, 0), (QStringList{"Vistrel", "root", "", "db.local", "3307"}));
  EXPECT_EQ(ReportToolEnvironment(p, QProcessEnvironment()).value("TABULON_DB_PASSWORD"), "pa ss\"word");
  EXPECT_EQ(ReportToolArguments(p, 1).last(), "socmode");
  EXPECT_EQ(ReportToolArguments(p, 2).size(), 5);
  // No report tool installed (none beside the console, none on the PATH): nothing starts, nothing
  // fails loudly.
  const QByteArray path = qgetenv("PATH");
  // PATH is pointed at a missing directory so no tool can be found there, then restored.
  qputenv("PATH", "/nonexistent");
  EXPECT_FALSE(LaunchReportTool("/nonexistent", p, 0));
  qputenv("PATH", path);
}
