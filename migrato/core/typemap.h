#pragma once
#include <QString>

#include "migrato/core/metadata.h"

// How a value of a column is written into a data file.
enum class TValueKind { Integer, Decimal, Float, Boolean, Date, Time, DateTime, Text, Binary };

struct TColumnType {
  QString mysql;  // column type in CREATE TABLE
  TValueKind kind = TValueKind::Text;
};

// Firebird type codes of RDB$FIELDS.
namespace fbtype {
constexpr int kSmallint = 7, kInteger = 8, kQuad = 9, kFloat = 10, kDFloat = 11, kDate = 12,
              kTime = 13, kChar = 14, kBigint = 16, kBoolean = 23, kDouble = 27, kTimestamp = 35,
              kVarchar = 37, kCString = 40, kBlob = 261;
constexpr int kOctets = 1;  // character set of binary texts
}  // namespace fbtype

// The MySQL counterpart of a Firebird column; false with the reason for a type no MySQL column
// can hold as it is (later engines' types).
bool MapColumnType(const TFbColumn& column, TColumnType* out, QString* error);

// True for whole-number columns without decimal places (the kinds a key range can walk).
bool IsWholeNumber(const TFbColumn& column);
