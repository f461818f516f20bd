/*
 * Checks which report files ListReports offers and which parameter panel a report gets from its
 * declared variables. Only .tbr files are listed. Each is named by the text before its first dot,
 * so "Объекты.old.tbr" shows as "Объекты", and the names come back sorted. The "Клиенты" reports
 * appear only when social mode is on.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tabulon/core/reportlist.h"

namespace {

// Keeps only the display names, in the order returned.
QStringList Names(const QList<TReportEntry>& list) {
  QStringList out;
  for (const auto& e : list) out << e.name;
  return out;
}

TEST(ReportList, SocialReportsOnlyInSocialMode) {
  QTemporaryDir dir;
  for (const char* f : {"События.tbr", "Клиенты с событиями.tbr", "Клиенты без событий.v2.tbr", "Объекты.old.tbr",
                        "Заметки.txt", "Старый.fr3"}) {
    // Each file is created empty and closed when the QFile leaves the loop body. The QTemporaryDir
    // deletes the folder at the end of the test.
    QFile file(dir.filePath(QString::fromUtf8(f)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(Names(ListReports(dir.path(), false)), QStringList({"Объекты", "События"}));
  EXPECT_EQ(Names(ListReports(dir.path(), true)),
            QStringList({"Клиенты без событий", "Клиенты с событиями", "Объекты", "События"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ListReports(dir.filePath("missing"), true).isEmpty());
}

TEST(ReportList, PanelFromDeclaredVariables) {
  struct Case {
    int bits;
    TReportPanelKind panel;
  };
  // Bit 1 (StDate) is required for any panel. With it, bit 4 (ObjID) gives PeriodAndTree even when
  // 16 is also set. Bit 16 alone gives PeriodAndFilter. Bits 2 and 8 never change the result. For
  // example, 1|4|16 gives PeriodAndTree, and 1|2|8 gives PeriodOnly.
  const Case cases[] = {
      {0, TReportPanelKind::None},           {4, TReportPanelKind::None},  // ObjID without StDate
      {16 | 8, TReportPanelKind::None},      {1 | 4, TReportPanelKind::PeriodAndTree},
      {1 | 2 | 4 | 8, TReportPanelKind::PeriodAndTree}, {1 | 4 | 16, TReportPanelKind::PeriodAndTree},
      {1 | 16, TReportPanelKind::PeriodAndFilter},     {1 | 2 | 16, TReportPanelKind::PeriodAndFilter},
      {1, TReportPanelKind::PeriodOnly},     {1 | 2 | 8, TReportPanelKind::PeriodOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(PanelForVariables(c.bits), c.panel);
  }
}

}  // namespace
