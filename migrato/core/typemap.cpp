/*
 * Maps a Firebird column description to a MySQL column type and to the kind of value written for
 * it. Whole numbers and doubles with a negative scale become DECIMAL, with the precision kept
 * above the number of places. Texts pick CHAR, VARCHAR or TEXT by character length, binary
 * (OCTETS) texts pick BINARY or VARBINARY, and blobs pick LONGTEXT or LONGBLOB by subtype. Any
 * other type code is refused with a reason that names the column.
 */
#include "migrato/core/typemap.h"

namespace {

// Longer texts than this go to TEXT: MySQL rows hold 65535 bytes of VARCHAR in all.
constexpr int kLongestVarchar = 8000;

QString decimal(const TFbColumn& c, int defaultPrecision) {
  // Firebird stores places as a negative scale, so scale -2 gives 2 places; a precision of 0 falls
  // back to the default, and a precision not above the places is raised, e.g. (2,2) becomes
  // DECIMAL(3,2); 65 is MySQL's DECIMAL limit.
  const int places = -c.scale;
  int precision = c.precision > 0 ? c.precision : defaultPrecision;
  if (precision <= places) precision = places + 1;
  return QStringLiteral("DECIMAL(%1,%2)").arg(qMin(precision, 65)).arg(places);
}

// Uses the character length when one is given, else the byte length.
int characters(const TFbColumn& c) { return c.charLength > 0 ? c.charLength : c.length; }

}  // namespace

bool IsWholeNumber(const TFbColumn& c) {
  // Scaled columns are excluded because they map to DECIMAL, not to a whole number.
  return c.scale == 0 && (c.type == fbtype::kSmallint || c.type == fbtype::kInteger || c.type == fbtype::kBigint);
}

bool MapColumnType(const TFbColumn& c, TColumnType* out, QString* error) {
  using namespace fbtype;
  switch (c.type) {
    case kSmallint:
      *out = c.scale < 0 ? TColumnType{decimal(c, 4), TValueKind::Decimal} : TColumnType{QStringLiteral("SMALLINT"), TValueKind::Integer};
      return true;
    case kInteger:
      *out = c.scale < 0 ? TColumnType{decimal(c, 9), TValueKind::Decimal} : TColumnType{QStringLiteral("INTEGER"), TValueKind::Integer};
      return true;
    case kBigint:
    // A quad is handled like a bigint.
    case kQuad:
      *out = c.scale < 0 ? TColumnType{decimal(c, 18), TValueKind::Decimal} : TColumnType{QStringLiteral("BIGINT"), TValueKind::Integer};
      return true;
    case kFloat:
      *out = {QStringLiteral("FLOAT"), TValueKind::Float};
      return true;
    case kDouble:
    case kDFloat:
      // Dialect 1 keeps NUMERIC and DECIMAL of more than nine digits as doubles with a scale.
      *out = c.scale < 0 ? TColumnType{decimal(c, 18), TValueKind::Decimal} : TColumnType{QStringLiteral("DOUBLE"), TValueKind::Float};
      return true;
    case kDate:
      *out = {QStringLiteral("DATE"), TValueKind::Date};
      return true;
    case kTime:
      *out = {QStringLiteral("TIME"), TValueKind::Time};
      return true;
    case kTimestamp:
      *out = {QStringLiteral("DATETIME"), TValueKind::DateTime};
      return true;
    case kBoolean:
      *out = {QStringLiteral("TINYINT(1)"), TValueKind::Boolean};
      return true;
    case kChar:
      if (c.charset == kOctets) *out = {QStringLiteral("BINARY(%1)").arg(qMin(c.length, 255)), TValueKind::Binary};
      else if (characters(c) <= 255) *out = {QStringLiteral("CHAR(%1)").arg(characters(c)), TValueKind::Text};
      else *out = {QStringLiteral("VARCHAR(%1)").arg(characters(c)), TValueKind::Text};
      if (c.charset == kOctets && c.length > 255) out->mysql = QStringLiteral("VARBINARY(%1)").arg(c.length);
      return true;
    case kVarchar:
    case kCString:
      // Binary texts stay VARBINARY at any length; only character texts move to TEXT.
      if (c.charset == kOctets) *out = {QStringLiteral("VARBINARY(%1)").arg(c.length), TValueKind::Binary};
      else if (characters(c) > kLongestVarchar) *out = {QStringLiteral("TEXT"), TValueKind::Text};
      else *out = {QStringLiteral("VARCHAR(%1)").arg(characters(c)), TValueKind::Text};
      return true;
    case kBlob:
      *out = c.subType == 1 ? TColumnType{QStringLiteral("LONGTEXT"), TValueKind::Text}
                            : TColumnType{QStringLiteral("LONGBLOB"), TValueKind::Binary};
      return true;
    default:
      // The reason names the column and its numeric type code.
      if (error) *error = QStringLiteral("Столбец %1: тип Firebird %2 не переносится").arg(c.name).arg(c.type);
      return false;
  }
}
