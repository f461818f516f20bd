/*
 * Turns report values into text. FormatReportValue chooses one of three paths: a number format
 * (only 0 # . ,), any other non-empty format read as a date format, or a default picked by the
 * value's type. Date-like values, whether QDateTime, QDate or text the server wrote, are first
 * rebuilt as UTC wall-clock values by asDateTime. A simple date format is split once, cached per
 * thread in a hash of at most 64 entries, and written out digit by digit; any other format falls
 * back to QDateTime::toString. ReportNumber reads numbers from numeric types, bool and trimmed
 * text.
 */
#include "shared/report/reportformat.h"

#include <QDateTime>
#include <QHash>
#include <QVector>
#include <cmath>
#include <cstring>

namespace {

// Date-times are formatted as the wall-clock values they are: in UTC terms, so that no time
// zone is consulted for each value of a long report.
QDateTime wallClock(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }

// Reads count decimal digits of s starting at at; callers check the length first, so the range is
// always inside s. A non-digit sets *ok to false and returns 0. *ok is never set back to true, so
// one failure across several calls sticks. For example, "0042" gives 42.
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
  // A text of exactly 10 characters is a date at midnight. A time needs at least 19 characters
  // with ' ' or 'T' at index 10. Anything after index 18 other than a '.' fraction is ignored.
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return {};
  bool ok = true;
  const QDate d(digits(t, 0, 4, &ok), digits(t, 5, 2, &ok), digits(t, 8, 2, &ok));
  if (!ok || !d.isValid()) return {};
  if (t.size() == 10) return wallClock(d, QTime(0, 0));
  if (t.size() < 19 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' || t[16] != u':') return {};
  int ms = 0;
  if (t.size() > 20 && t[19] == u'.') {
    // The fraction is capped at 3 digits, and short fractions are scaled up: ".5" gives n = 1 and
    // ms = 5, which is multiplied by 10 twice to give 500; ".123456" reads only 123.
    const int n = qMin(3, int(t.size()) - 20);
    ms = digits(t, 20, n, &ok);
    for (int i = n; i < 3; ++i) ms *= 10;
  }
  const QTime time(digits(t, 11, 2, &ok), digits(t, 14, 2, &ok), digits(t, 17, 2, &ok), ms);
  if (!ok || !time.isValid()) return {};
  return wallClock(d, time);
}

// A QDateTime is rebuilt from its own date and time as UTC, so its clock fields print unchanged
// whatever its time spec. Text that does not match the server layout gives an invalid QDateTime.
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

// Whole values below 1e15 print as integers without ".0", for example 3.0 gives "3". Other values
// use 12 significant digits, and 'g' drops trailing zeros, so 0.1 + 0.2 prints "0.3".
QString plainNumber(double d) {
  if (std::isfinite(d) && std::fabs(d) < 1e15 && d == std::floor(d)) return QString::number(qint64(d));
  return QString::number(d, 'g', 12);
}

// Decimals are the count of characters after the first '.'. Example: -1234.5 with "#,##0.00" gives
// "1234.50", then "1 234.50", then "1 234,50", and finally "-1 234,50". The sign is added only if
// a non-zero digit survived rounding, so -0.001 with "0.00" prints "0,00".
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

// A date format of only "dd", "MM", "yyyy", "HH", "mm", "ss", "zzz" and signs between them,
// split once: a long report formats a date in every row, and Qt reads the format each time.
struct DateFormat {
  struct Part {
    char field = 0;  // d, M, y, H, m, s, z; 0 for a literal sign
    QChar sign;
  };
  bool simple = false;
  QVector<Part> parts;
};

// Letters must match a token from the table, and non-letters other than a quote become literal
// signs. "dd.MM.yyyy" splits into d, '.', M, '.', y. An unmatched letter or a quote ("yy", "h",
// "AP") returns a default DateFormat whose simple is false, which sends formatDateTime to Qt.
DateFormat splitDateFormat(const QString& f) {
  static const struct {
    const char* token;
    char field;
  } kTokens[] = {{"yyyy", 'y'}, {"zzz", 'z'}, {"dd", 'd'}, {"MM", 'M'}, {"HH", 'H'}, {"mm", 'm'}, {"ss", 's'}};
  DateFormat out;
  for (int i = 0; i < f.size();) {
    const QChar c = f[i];
    if (!c.isLetter() && c != u'\'') {
      out.parts.push_back({0, c});
      ++i;
      continue;
    }
    bool matched = false;
    for (const auto& t : kTokens) {
      const int n = int(std::strlen(t.token));
      // "ddd" or "MMMM" mean names of days and months: not this simple kind.
      if (f.mid(i, n) == QLatin1String(t.token) && (i + n >= f.size() || f[i + n] != c)) {
        out.parts.push_back({t.field, QChar()});
        i += n;
        matched = true;
        break;
      }
    }
    if (!matched) return {};
  }
  out.simple = true;
  return out;
}

// The whole cache is cleared once it holds 64 formats, so it cannot grow without bound. The
// returned reference should be used before the next call on this thread, because a later insert or
// clear can invalidate it.
const DateFormat& dateFormat(const QString& f) {
  thread_local QHash<QString, DateFormat> formats;
  auto it = formats.constFind(f);
  if (it == formats.cend()) {
    if (formats.size() >= 64) formats.clear();
    it = formats.insert(f, splitDateFormat(f));
  }
  return *it;
}

// Writes exactly digits zero-padded digits, keeping the low ones (7 with 2 gives "07"). The buffer
// allows at most 4.
void putNumber(QString* out, int value, int digits) {
  QChar buf[4];
  for (int i = digits - 1; i >= 0; --i, value /= 10) buf[i] = QChar(u'0' + value % 10);
  out->append(buf, digits);
}

QString formatDateTime(const QDateTime& dt, const QString& format) {
  const DateFormat& f = dateFormat(format);
  const QDate d = dt.date();
  // Years outside 1000 to 9999 do not fit four digits, so they go to Qt, as do formats that are
  // not simple.
  if (!f.simple || d.year() < 1000 || d.year() > 9999) return dt.toString(format);
  const QTime t = dt.time();
  QString out;
  out.reserve(format.size());
  for (const auto& p : f.parts) {
    switch (p.field) {
      case 'd': putNumber(&out, d.day(), 2); break;
      case 'M': putNumber(&out, d.month(), 2); break;
      case 'y': putNumber(&out, d.year(), 4); break;
      case 'H': putNumber(&out, t.hour(), 2); break;
      case 'm': putNumber(&out, t.minute(), 2); break;
      case 's': putNumber(&out, t.second(), 2); break;
      case 'z': putNumber(&out, t.msec(), 3); break;
      default: out += p.sign;
    }
  }
  return out;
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

// A null value gives empty text. With a format, a value that is neither a number nor a date prints
// through toString. Without a format, integers also print through toString.
QString FormatReportValue(const QVariant& value, const QString& format) {
  if (!value.isValid() || value.isNull()) return QString();
  if (!format.isEmpty()) {
    if (isNumberFormat(format)) {
      double d;
      return ReportNumber(value, &d) ? numberWithFormat(d, format) : value.toString();
    }
    const QDateTime dt = asDateTime(value);
    return dt.isValid() ? formatDateTime(dt, format) : value.toString();
  }
  switch (value.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: return plainNumber(value.toDouble());
    case QMetaType::QDateTime: return formatDateTime(asDateTime(value), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
  }
}
