/*
 * Turns a birth date search text into a condition on column D3. Word forms ("10 декабря",
 * optionally followed by a year) are tried first, then a month name alone, then the dotted forms
 * "dd.MM" and "dd.MM.yy" or "dd.MM.yyyy". Day-and-month forms compare MONTH and DAYOFMONTH with
 * literal numbers, and only a full dotted date is bound as :birth. A text that fits none of these
 * forms yields an empty string.
 */
#include "xqm6/search/birthdatesearch.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace {

// Indexes 0 to 11 map to months 1 to 12. The genitive list is tried first for "10 декабря", with
// the nominative as the fallback.
const QStringList kNominative = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                  "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
const QStringList kGenitive = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                               "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// 1-12, or 0 when the word is no month of the list.
int monthOf(const QString& word, const QStringList& names) {
  for (int i = 0; i < names.size(); ++i)
    if (word.compare(names.at(i), Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

// Returns 0 both for text that is not a number and for a number out of range. Every caller's range
// starts at 1, so 0 always means "not usable".
int number(const QString& text, int low, int high) {
  bool ok = false;
  const int n = text.toInt(&ok);
  return ok && n >= low && n <= high ? n : 0;
}

QString dayMonth(int month, int day) {
  return QStringLiteral("MONTH(D3) = %1 AND DAYOFMONTH(D3) = %2").arg(month).arg(day);
}

QString wrap(const QString& c) { return QLatin1Char('(') + c + QLatin1Char(')'); }

}  // namespace

QString BirthDateCondition(const QString& text, TSqlParams* params) {
  const QString t = text.trimmed();
  const QStringList words = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Two or more words must be day, month and an optional year. More than three words, or a bad
  // year, give no condition.
  if (words.size() >= 2) {
    const int day = number(words.at(0), 1, 31);
    int month = monthOf(words.at(1), kGenitive);
    if (!month) month = monthOf(words.at(1), kNominative);
    if (!day || !month) return {};
    if (words.size() == 2) return wrap(dayMonth(month, day));
    const int year = number(words.at(2), 1, 3000);
    if (words.size() != 3 || !year) return {};
    return wrap(dayMonth(month, day) + QStringLiteral(" AND YEAR(D3) = %1").arg(year));
  }
  // A single word matches only a nominative month name, so "декабря" alone finds nothing.
  if (const int month = monthOf(t, kNominative)) return wrap(QStringLiteral("MONTH(D3) = %1").arg(month));
  const QStringList parts = t.split(QLatin1Char('.'));
  if (parts.size() == 2) {
    const int day = number(parts.at(0), 1, 31), month = number(parts.at(1), 1, 12);
    return day && month ? wrap(dayMonth(month, day)) : QString();
  }
  if (parts.size() == 3) {
    const int day = number(parts.at(0), 1, 31), month = number(parts.at(1), 1, 12), year = number(parts.at(2), 1, 3000);
    if (!day || !month || !year) return {};
    // Two-digit years fall in the 100 years that start 50 years before this one.
    int fullYear = year;
    // A year of one or two digits is the pivot's century plus those digits, moved up a century
    // when that falls before the pivot. Because number() rejects 0, a year written "00" gives no
    // condition.
    if (parts.at(2).trimmed().size() <= 2) {
      const int pivot = QDate::currentDate().year() - 50;
      fullYear = pivot / 100 * 100 + year;
      if (fullYear < pivot) fullYear += 100;
    }
    const QDate date(fullYear, month, day);
    // A day the calendar does not have (31 February) is the zero date, which no one is born on.
    const QDateTime at = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // The value is midnight of that day, compared with '=', so only a D3 stored at exactly
    // 00:00:00 matches.
    params->insert(QStringLiteral("birth"), at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return wrap(QStringLiteral("D3 = :birth"));
  }
  return {};
}
