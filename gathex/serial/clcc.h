#pragma once
#include <QByteArray>
#include <QString>

// The caller's number and the call's mode ("0" voice, "1" and "9" data) from an AT+CLCC answer:
// the sixth and the fourth comma-separated fields of its "+CLCC:" line. False without one.
bool ParseClcc(const QByteArray& reply, QString* number, QString* mode);
