/*
 * Turns stored values into grid display text. Real date and date-time values are formatted
 * directly. A string is reformatted only when the whole string is an ISO-style date with optional
 * time and fraction. Null values, unparsable values and values of any other type come back
 * unchanged.
 */
#include "xqm6/core/gridtext.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
const QString kDate = QStringLiteral("dd.MM.yyyy");
const QString kDateTime = QStringLiteral("dd.MM.yyyy HH:mm:ss");
}  // namespace

QVariant GridDisplayValue(const QVariant& value) {
  if (value.isNull()) return value;
  switch (value.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime d = value.toDateTime();
      return d.isValid() ? QVariant(d.toString(kDateTime)) : value;
    }
    case QMetaType::QDate: {
      const QDate d = value.toDate();
      return d.isValid() ? QVariant(d.toString(kDate)) : value;
    }
    case QMetaType::QString: {
      // Only a whole stored date, never a date inside a note.
      static const QRegularExpression re(
          QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}:\\d{2}))?(?:\\.\\d+)?$"));
      const QString s = value.toString();
      const QRegularExpressionMatch m = re.match(s);
      if (!m.hasMatch()) return value;
      // Group 2 is empty for a bare date. Fractional seconds match the pattern but are dropped, so
      // "yyyy-MM-dd HH:mm:ss.fff" shows as "dd.MM.yyyy HH:mm:ss".
      if (m.captured(2).isEmpty()) {
        const QDate d = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d.toString(kDate)) : value;
      }
      const QDateTime d =
          QDateTime::fromString(m.captured(1) + QLatin1Char(' ') + m.captured(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      // A value such as month 13 passes the pattern but fails parsing, and then the original text
      // is shown.
      return d.isValid() ? QVariant(d.toString(kDateTime)) : value;
    }
    default:
      return value;
  }
}
