#pragma once
#include <QString>
#include <QStringList>

// The five port settings of a serial station, as texts exactly as its panel shows them.
struct TCommParams {
  QString port;                                  // "ttyS0", "ttyUSB0" or a full device path
  QString speed = QStringLiteral("19200");
  QString parity = QStringLiteral("нет");
  QString stopBits = QStringLiteral("1");
  QString dataBits = QStringLiteral("8");
};

// The values the settings panels offer.
QStringList OfferedSpeeds();     // "1200" ... "256000", ascending
QStringList OfferedDataBits();   // "4" ... "8"
QStringList OfferedParities();   // "Нет", "Чет", "Нечет", "Маркер (1)", "Пробел (0)"
QStringList OfferedStopBits();   // "1", "1.5", "2"

inline const QString kDefaultSpeed = QStringLiteral("19200");
inline const QString kDefaultSpeedAltonika = QStringLiteral("2400");
