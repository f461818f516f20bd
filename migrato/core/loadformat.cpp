/*
 * Turns the provider's value texts into what a MySQL load accepts. NormalizeValue checks date,
 * time, date-time and number texts with the local readers, trims fractions of a second, and turns
 * a value it cannot read into NULL while counting it. AppendLoadField writes one value as a field
 * of a LOAD DATA line, escaping texts and hex-encoding binary values.
 */
#include "migrato/core/loadformat.h"

#include <QDate>

namespace {

// Reads exactly count decimal digits starting at from; false when the text ends early or a
// character is not a digit, and *out is then left untouched. Callers ask for at most four digits,
// so n cannot overflow.
bool digits(const QByteArray& v, int from, int count, int* out) {
  int n = 0;
  for (int i = from; i < from + count; ++i) {
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return false;
    n = n * 10 + (v[i] - '0');
  }
  *out = n;
  return true;
}

// "yyyy-MM-dd" at the start of v, a real day of a year 1-9999.
bool readDate(const QByteArray& v, int at) {
  int y, m, d;
  return v.size() >= at + 10 && digits(v, at, 4, &y) && v[at + 4] == '-' && digits(v, at + 5, 2, &m) &&
         v[at + 7] == '-' && digits(v, at + 8, 2, &d) && y >= 1 && QDate::isValid(y, m, d);
}

// "HH:mm:ss" at the given place.
bool readTime(const QByteArray& v, int at) {
  int h, mi, s;
  return v.size() >= at + 8 && digits(v, at, 2, &h) && v[at + 2] == ':' && digits(v, at + 3, 2, &mi) &&
         v[at + 5] == ':' && digits(v, at + 6, 2, &s) && h < 24 && mi < 60 && s < 60;
}

// True when nothing follows at, or when a point and only digits follow; a bare point with nothing
// after it also passes.
bool fractionOnly(const QByteArray& v, int at) {
  if (v.size() == at) return true;
  if (v[at] != '.') return false;
  for (int i = at + 1; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

// The provider's number texts: digits with a sign, a point and an exponent; "inf" and "nan"
// are the texts of what no column can hold.
bool finiteNumber(const QByteArray& v) {
  // Only the characters are checked: "inf" and "nan" fail on their letters, while "1.5e-3" passes.
  if (v.isEmpty()) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
  return true;
}

}  // namespace

std::optional<QByteArray> NormalizeValue(TValueKind kind, const std::optional<QByteArray>& value,
                                         qint64* nulled) {
  if (!value) return std::nullopt;
  const QByteArray& v = *value;
  bool ok = true;
  QByteArray out;
  switch (kind) {
    case TValueKind::DateTime:
      // A date-time needs at least 19 characters: the date, one space at index 10, the time at
      // index 11, then an optional fraction. Only the first 19 characters are kept, so a ".123"
      // after the seconds is dropped.
      ok = readDate(v, 0) && v.size() >= 19 && v[10] == ' ' && readTime(v, 11) && fractionOnly(v, 19);
      if (ok) out = v.left(19);
      break;
    case TValueKind::Date:
      ok = readDate(v, 0) && v.size() == 10;
      if (ok) out = v;
      break;
    case TValueKind::Time:
      ok = readTime(v, 0) && fractionOnly(v, 8);
      if (ok) out = v.left(8);
      break;
    case TValueKind::Float:
    case TValueKind::Decimal:
      ok = finiteNumber(v);
      if (ok) out = v;
      break;
    default:
      // Other kinds pass through unchanged and are never counted.
      return value;
  }
  if (!ok) {
    // nulled may be null when the caller does not count.
    if (nulled) ++*nulled;
    return std::nullopt;
  }
  return out;
}

void AppendLoadField(QByteArray& line, TValueKind kind, const std::optional<QByteArray>& value) {
  if (!value) {
    // \N is the LOAD DATA mark for NULL; an empty text writes nothing and arrives as an empty
    // string, not NULL.
    line.append("\\N", 2);
    return;
  }
  const QByteArray& v = *value;
  if (kind == TValueKind::Binary) {
    // Each byte becomes two lower-case hex digits, so bytes 0x01 0xFF become "01ff" and the field
    // can never contain a tab or a line end.
    line.append(v.toHex());
    return;
  }
  if (kind != TValueKind::Text) {  // numbers, dates and booleans hold no special characters
    line.append(v);
    return;
  }
  const char* p = v.constData();
  const qsizetype n = v.size();
  qsizetype start = 0;
  // Copies each run of ordinary characters with one append and replaces every special character
  // with its two-character escape; "a<TAB>b" is written as "a", "\t", "b".
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    const char* escape = nullptr;
    switch (c) {
      case '\\': escape = "\\\\"; break;
      case '\t': escape = "\\t"; break;
      case '\r': escape = "\\r"; break;
      case '\n': escape = "\\n"; break;
      case '\0': escape = "\\0"; break;
      default: continue;
    }
    line.append(p + start, i - start);
    line.append(escape, 2);
    start = i + 1;
  }
  // The tail after the last special character, or the whole text when there was none.
  line.append(p + start, n - start);
}
