#pragma once
#include <QSerialPort>
#include <QString>

class TLogger;

// The two writes of the Sur-Gard serial protocol.

// Acknowledges the line just received: one ACK byte; a write that fails is repeated up to three
// more times. False when no write succeeded.
bool SurgardAcknowledge(QSerialPort* port, TLogger& log);

// Sends one line followed by DC4 and waits up to timeoutMs for the ACK. True when it came.
bool SurgardSendLine(QSerialPort* port, TLogger& log, const QString& line, bool visibleLog,
                     int timeoutMs = 5000);
