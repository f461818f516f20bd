#pragma once
#include <QString>
#include <QVariant>

// A value as report text. A format with date letters (d M y H h m s z) prints a date-time value
// (or text the server wrote as one) in that pattern; a format of "0", "#", "." and "," prints a
// number with that many decimals, "," asking for thousands separated by a space. Without a format
// numbers print without trailing zeros and date-times as "dd.MM.yyyy HH:mm:ss".
QString FormatReportValue(const QVariant& value, const QString& format);
// A value read as a number (texts too); false when it is none.
bool ReportNumber(const QVariant& value, double* out);
