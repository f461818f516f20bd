/*
 * Checks the text the grid shows for stored values. Date-time and date values, and text holding an
 * ISO date (space or T separator, with any fraction of a second dropped), are shown as
 * day.month.year with the time when present. An impossible date, a date inside other text, a
 * number and null all come back unchanged.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "xqm6/core/gridtext.h"

namespace {

TEST(GridText, DatesShowInTheShortDateFormat) {
  struct Case {
    const char* name;
    QVariant stored;
    QVariant shown;
  };
  const Case kCases[] = {
      {"date and time", QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9)), QStringLiteral("13.12.2026 08:05:09")},
      {"date", QDate(2026, 1, 2), QStringLiteral("02.01.2026")},
      {"stored text with time", QStringLiteral("2026-12-13 23:59:00"), QStringLiteral("13.12.2026 23:59:00")},
      {"stored text, ISO T", QStringLiteral("2026-12-13T23:59:00"), QStringLiteral("13.12.2026 23:59:00")},
      {"stored text with fractions", QStringLiteral("2026-12-13 23:59:00.250"), QStringLiteral("13.12.2026 23:59:00")},
      {"stored date text", QStringLiteral("2026-02-28"), QStringLiteral("28.02.2026")},
      {"impossible date stays", QStringLiteral("2026-02-30"), QStringLiteral("2026-02-30")},
      {"date inside a note stays", QStringLiteral("пожар 2026-12-13"), QStringLiteral("пожар 2026-12-13")},
      {"number stays", QVariant(20261213), QVariant(20261213)},
      {"null stays null", QVariant(), QVariant()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GridDisplayValue(c.stored), c.shown);
  }
}

}  // namespace
