#pragma once
#include <QDateTime>

// The period panel's presets: "Сегодня", "Вчера", "Позавчера" (days back 0, 1, 2), each from the
// day's 00:00:00.000 to its 23:59:59.999.
struct TPeriod {
  QDateTime start;
  QDateTime finish;
};
TPeriod PresetPeriod(int daysBack, const QDate& today = QDate::currentDate());
// The preset (0-2) the range equals, or -1.
int MatchingPreset(const TPeriod& period, const QDate& today = QDate::currentDate());
// Without saved values: today 00:00 to now.
TPeriod DefaultPeriod(const QDateTime& now = QDateTime::currentDateTime());
// A calendar date joined with a time field's hours and minutes.
QDateTime JoinDateTime(const QDate& date, const QTime& time);
