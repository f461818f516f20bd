/*
 * Supplies the fixed choice lists of the serial settings panels. The texts must match exactly what
 * the *FromText conversions in comport.cpp compare against, or a choice falls back to that
 * setting's default.
 */
#include "gathex/serial/commparams.h"

QStringList OfferedSpeeds() {
  return {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
          QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
          QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("256000")};
}

QStringList OfferedDataBits() {
  return {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
          QStringLiteral("8")};
}

QStringList OfferedParities() {
  return {QStringLiteral("Нет"), QStringLiteral("Чет"), QStringLiteral("Нечет"),
          QStringLiteral("Маркер (1)"), QStringLiteral("Пробел (0)")};
}

QStringList OfferedStopBits() {
  return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}
