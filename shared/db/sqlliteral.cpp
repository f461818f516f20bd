#include "shared/db/sqlliteral.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

// Turns one QVariant into SQL literal text by its type; only texts and dates go through the
// engine's quoteText.
QString SqlLiteral(const QVariant& value, const TQuoteText& quoteText) {
  // Checked before the type switch, so a null of any type, a null string included, becomes NULL
  // and not a quoted empty text.
  if (value.isNull() || !value.isValid()) return QStringLiteral("NULL");
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
      return value.toString();
    case QMetaType::Double: case QMetaType::Float: {
      // The shortest text that reads back as the same double; NaN and infinity have no SQL form.
      const double d = value.toDouble();
      if (!std::isfinite(d)) return QStringLiteral("NULL");
      // With 'g' and FloatingPointShortest, 0.1 comes out as "0.1" and not "0.10000000000000001";
      // QString::number always writes a dot.
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
      return quoteText(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QDate:
      return quoteText(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QByteArray:
      // toHex gives lower-case digits, so the bytes 0x01 0xAB become X'01ab'; bytes never pass
      // through quoteText.
      return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
      return quoteText(value.toString());
  }
}
