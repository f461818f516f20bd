#pragma once
#include <QByteArray>
#include <QSerialPort>
#include <QString>

class TLogger;
class TStopSignal;

// The waits of the serial stations. Each ends early when the stop signal it is given is raised
// (the station's own); the forms without one wait on the server's stop signal, for callers
// that do not pass their station's yet.

// Sends a command and collects the answer until a success or a failure text arrives (at most
// two passes of timeoutMs each; a second pass only when something arrived that held neither).
// Texts are plain, case-sensitive substrings of the reply; empty texts are never looked for.
bool wait_CommandResult_New(const TStopSignal& stop, const QByteArray& command, const QByteArray& success1,
                            const QByteArray& success2, TLogger& log, QSerialPort* port,
                            bool appendCrLf, QByteArray& reply, int timeoutMs,
                            const QByteArray& failure1 = {}, const QByteArray& failure2 = {},
                            const QByteArray& failure3 = {}, const QByteArray& failure4 = {});
bool wait_CommandResult_New(const QByteArray& command, const QByteArray& success1,
                            const QByteArray& success2, TLogger& log, QSerialPort* port,
                            bool appendCrLf, QByteArray& reply, int timeoutMs,
                            const QByteArray& failure1 = {}, const QByteArray& failure2 = {},
                            const QByteArray& failure3 = {}, const QByteArray& failure4 = {});

// The same without sending, in one pass. Callers that want whatever arrives within the time
// pass a success text that never occurs ("WAIT_MSEC") and use the reply.
bool Wait_Data_New(const TStopSignal& stop, const QByteArray& success1, const QByteArray& success2,
                   const QByteArray& failure1, TLogger& log, QSerialPort* port, QByteArray& reply,
                   int timeoutMs, const QByteArray& failure2 = {}, const QByteArray& failure3 = {},
                   const QByteArray& failure4 = {});
bool Wait_Data_New(const QByteArray& success1, const QByteArray& success2,
                   const QByteArray& failure1, TLogger& log, QSerialPort* port, QByteArray& reply,
                   int timeoutMs, const QByteArray& failure2 = {}, const QByteArray& failure3 = {},
                   const QByteArray& failure4 = {});

// Collects bytes from two ports at once until the first port's text holds the terminator.
bool WaitOnTwoPorts(const TStopSignal& stop, const QByteArray& terminator, int timeoutMs, QByteArray& first,
                    QSerialPort* second, QByteArray& secondText, QSerialPort* firstPort);
