#include "shared/report/reportformat.h"

#include <QDateTime>
#include <cmath>

namespace {

// Date-times are formatted as the wall-clock values they are: in UTC terms, so that no time
// zone is consulted for each value of a long report.
QDateTime wallClock(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }

int digits(const QString& s, int at, int count, bool* ok) {
  int v = 0;
  for (int i = at; i < at + count; ++i) {
    const QChar c = s[i];
    if (c < u'0' || c > u'9') {
      *ok = false;
      return 0;
    }
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm:ss.zzz" (what the server writes).
QDateTime parseServerText(const QString& t) {
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return {};
  bool ok = true;
  const QDate d(digits(t, 0, 4, &ok), digits(t, 5, 2, &ok), digits(t, 8, 2, &ok));
  if (!ok || !d.isValid()) return {};
  if (t.size() == 10) return wallClock(d, QTime(0, 0));
  if (t.size() < 19 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' || t[16] != u':') return {};
  int ms = 0;
  if (t.size() > 20 && t[19] == u'.') {
    const int n = qMin(3, int(t.size()) - 20);
    ms = digits(t, 20, n, &ok);
    for (int i = n; i < 3; ++i) ms *= 10;
  }
  const QTime time(digits(t, 11, 2, &ok), digits(t, 14, 2, &ok), digits(t, 17, 2, &ok), ms);
  if (!ok || !time.isValid()) return {};
  return wallClock(d, time);
}

QDateTime asDateTime(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      return wallClock(d.date(), d.time());
    }
    case QMetaType::QDate: return wallClock(v.toDate(), QTime(0, 0));
    default: return parseServerText(v.toString().trimmed());
  }
}

QString plainNumber(double d) {
  if (std::isfinite(d) && std::fabs(d) < 1e15 && d == std::floor(d)) return QString::number(qint64(d));
  return QString::number(d, 'g', 12);
}

QString numberWithFormat(double d, const QString& format) {
  const int dot = format.indexOf(u'.');
  const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
  QString s = QString::number(std::fabs(d), 'f', decimals);
  if (format.contains(u',')) {
    const int point = s.indexOf(u'.');
    const int intEnd = point < 0 ? int(s.size()) : point;
    for (int i = intEnd - 3; i > 0; i -= 3) s.insert(i, u' ');
  }
  if (decimals > 0) s.replace(u'.', u',');
  bool nonZero = false;
  for (QChar c : s)
    if (c >= u'1' && c <= u'9') nonZero = true;
  return d < 0 && nonZero ? QStringLiteral("-") + s : s;
}

// A number format has only "0", "#", "." and ",".
bool isNumberFormat(const QString& format) {
  bool digit = false;
  for (QChar c : format) {
    if (c == u'0' || c == u'#') digit = true;
    else if (c != u'.' && c != u',') return false;
  }
  return digit;
}

}  // namespace

bool ReportNumber(const QVariant& value, double* out) {
  if (!value.isValid() || value.isNull()) return false;
  switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::Float: case QMetaType::Bool:
      *out = value.toDouble();
      return true;
    default: break;
  }
  bool ok = false;
  *out = value.toString().trimmed().toDouble(&ok);
  return ok;
}

QString FormatReportValue(const QVariant& value, const QString& format) {
  if (!value.isValid() || value.isNull()) return QString();
  if (!format.isEmpty()) {
    if (isNumberFormat(format)) {
      double d;
      return ReportNumber(value, &d) ? numberWithFormat(d, format) : value.toString();
    }
    const QDateTime dt = asDateTime(value);
    return dt.isValid() ? dt.toString(format) : value.toString();
  }
  switch (value.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: return plainNumber(value.toDouble());
    case QMetaType::QDateTime: return asDateTime(value).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
  }
}
