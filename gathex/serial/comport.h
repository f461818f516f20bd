#pragma once
#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "gathex/serial/commparams.h"

class TLogger;

// The port object of a station. One thread owns it; OpenComport replaces it on every (re)open.
using TComPort = std::unique_ptr<QSerialPort>;

// Frees the port held in the variable, creates a fresh one, configures it from the textual
// settings and opens it. Logs its steps; false (and an error with the source "OpenComport")
// when the port cannot be opened.
bool OpenComport(TComPort& port, const QString& portName, const QString& speed,
                 QSerialPort::FlowControl flow, TLogger& log, const QString& dataBits,
                 const QString& stopBits, const QString& parity);
bool OpenComport(TComPort& port, const TCommParams& params, TLogger& log);

// How OpenComport reads the texts (exact, case-sensitive comparisons).
// The speed to apply, or 0 when the port object's own default stays.
qint32 SpeedFromText(const QString& speed);
QSerialPort::Parity ParityFromText(const QString& parity);
QSerialPort::StopBits StopBitsFromText(const QString& stopBits);
QSerialPort::DataBits DataBitsFromText(const QString& dataBits);

// Closes the port (if open) and frees it.
void FreeComport(TComPort& port);

// RTS off / on on the open port; logged as "[ClrRTS]" / "[SetRTS]"; errors are swallowed.
void ClrRTS(QSerialPort* port, TLogger& log);
void SetRTS(QSerialPort* port, TLogger& log);
// A pseudo-terminal has no RTS line: a test that plays a modem on one hears the station's RTS
// changes through this observer (port name, new state). None by default.
using TRtsObserver = std::function<void(const QString& portName, bool on)>;
void SetRtsObserver(TRtsObserver observer);

// The serial ports present on this machine, by the names the panels offer.
void ListComPorts(QStringList& list);
// The nine offered speeds, ascending.
void FillSpeedList(QStringList& list);

// Low-level helpers over the port object that the waits share.
// Bytes now waiting in the port (polls the device once without blocking).
qint64 WaitingBytes(QSerialPort& port);
// One byte, waiting up to timeoutMs for it; false when none came.
bool ReadOneByte(QSerialPort& port, char* out, int timeoutMs = 300);
// Writes the block and waits until it has left (up to timeoutMs); false on failure.
bool WriteBlock(QSerialPort& port, const QByteArray& bytes, int timeoutMs = 300);
// True when the device is gone or broken (unplugged adapter, closed pseudo-terminal, I/O error):
// the owner should free the port and open it again.
bool PortLost(QSerialPort& port);
