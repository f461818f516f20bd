/*
 * Checks the two value routines of the load with table-driven cases. NormalizeValue either keeps a
 * value in a form the target accepts or turns it into NULL and bumps a counter. AppendLoadField
 * writes one value as an escaped field of the load text. Each case runs alone under SCOPED_TRACE,
 * so a failure names its row.
 */
#include <gtest/gtest.h>

#include "migrato/core/loadformat.h"

namespace {

// Wraps a C string as a present value, so cases read v("...") against std::nullopt for NULL.
std::optional<QByteArray> v(const char* s) { return QByteArray(s); }

TEST(MigratoLoadFormat, ValuesAreNormalisedOrMadeNullAndCounted) {
  struct Case {
    const char* what;
    TValueKind kind;
    std::optional<QByteArray> in;
    std::optional<QByteArray> out;
  };
  // Dates keep four-digit years on both sides of 1970, fractions of a second are cut, and
  // impossible days, hour 24 or 25, year 0, unreadable years and trailing characters become NULL.
  // Infinity and NaN become NULL too, while Text is never judged, even when it looks like a bad
  // date.
  const Case kCases[] = {
      {"date-time of 1950 keeps four digits", TValueKind::DateTime, v("1950-05-06 07:08:09"), v("1950-05-06 07:08:09")},
      {"date-time after 2069", TValueKind::DateTime, v("2075-12-31 23:59:59"), v("2075-12-31 23:59:59")},
      {"fractions are cut", TValueKind::DateTime, v("2001-02-03 04:05:06.1234"), v("2001-02-03 04:05:06")},
      {"year 1", TValueKind::DateTime, v("0001-01-01 00:00:00"), v("0001-01-01 00:00:00")},
      {"no such day", TValueKind::DateTime, v("2023-02-29 00:00:00"), std::nullopt},
      {"no such hour", TValueKind::DateTime, v("2023-02-28 24:00:00"), std::nullopt},
      {"year 0", TValueKind::DateTime, v("0000-01-01 00:00:00"), std::nullopt},
      {"unreadable year", TValueKind::DateTime, v("?\?\?\?-01-01 00:00:00"), std::nullopt},
      {"garbage", TValueKind::DateTime, v("yesterday"), std::nullopt},
      {"trailing garbage", TValueKind::DateTime, v("2001-02-03 04:05:06x"), std::nullopt},
      {"date", TValueKind::Date, v("2075-01-02"), v("2075-01-02")},
      {"date with a time", TValueKind::Date, v("2075-01-02 00:00:00"), std::nullopt},
      {"time", TValueKind::Time, v("23:04:05.5000"), v("23:04:05")},
      {"time of 25 hours", TValueKind::Time, v("25:04:05"), std::nullopt},
      {"double", TValueKind::Float, v("-1.5e+300"), v("-1.5e+300")},
      {"infinity", TValueKind::Float, v("inf"), std::nullopt},
      {"not a number", TValueKind::Float, v("-nan"), std::nullopt},
      {"decimal", TValueKind::Decimal, v("-12.50"), v("-12.50")},
      {"text is left alone", TValueKind::Text, v("2023-02-29"), v("2023-02-29")},
      {"NULL stays NULL, uncounted", TValueKind::DateTime, std::nullopt, std::nullopt},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    qint64 nulled = 0;
    EXPECT_EQ(NormalizeValue(k.kind, k.in, &nulled), k.out);
    // The counter moves only when a present value is made NULL. For example, "2023-02-29 00:00:00"
    // gives 1, while a NULL input stays NULL and leaves 0.
    EXPECT_EQ(nulled, k.in && !k.out ? 1 : 0);
  }
}

TEST(MigratoLoadFormat, FieldsAreEscapedForTheLoad) {
  struct Case {
    const char* what;
    TValueKind kind;
    std::optional<QByteArray> value;
    QByteArray field;
  };
  // NULL is written as backslash-N, and the text backslash-N gets its backslash doubled, so the
  // two can't be mixed up. Tab, CR, LF and NUL become escapes, and other bytes pass as they are.
  // Binary goes out as lower-case hexadecimal: bytes 00, 09 and 5c give 00095c.
  const Case kCases[] = {
      {"NULL", TValueKind::Text, std::nullopt, "\\N"},
      {"NULL number", TValueKind::Integer, std::nullopt, "\\N"},
      {"empty text is not NULL", TValueKind::Text, QByteArray(""), ""},
      {"tab", TValueKind::Text, QByteArray("a\tb"), "a\\tb"},
      {"backslash", TValueKind::Text, QByteArray("C:\\xqm6"), "C:\\\\xqm6"},
      {"CR LF kept as escapes", TValueKind::Text, QByteArray("a\r\nb"), "a\\r\\nb"},
      {"NUL byte", TValueKind::Text, QByteArray("a\0b", 3), "a\\0b"},
      {"the text \\N is not NULL", TValueKind::Text, QByteArray("\\N"), "\\\\N"},
      {"cp1251 bytes pass", TValueKind::Text, QByteArray("\xCF\xF0\xE8"), "\xCF\xF0\xE8"},
      {"binary as hexadecimal", TValueKind::Binary, QByteArray("\x00\t\\", 3), "00095c"},
      {"number", TValueKind::Integer, QByteArray("-1"), "-1"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // line starts empty, so after the call it holds exactly the one field.
    QByteArray line;
    AppendLoadField(line, k.kind, k.value);
    EXPECT_EQ(line, k.field);
  }
}

}  // namespace
