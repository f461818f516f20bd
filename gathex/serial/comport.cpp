/*
 * Wraps QSerialPort for the stations. OpenComport rebuilds the port object from the panel texts,
 * which the *FromText functions convert, and opens it; FreeComport closes and drops it. The byte
 * helpers clear timeout errors so that a quiet line does not leave an error behind. PortLost
 * reports other errors and hang-ups as a lost device. RTS changes go to one process-wide observer
 * under a mutex.
 */
#include "gathex/serial/comport.h"

#include <QSerialPortInfo>
#include <mutex>
#include <poll.h>

#include "gathex/serial/serialtext.h"
#include "shared/log/logger.h"

qint32 SpeedFromText(const QString& speed) {
  bool ok = false;
  const int value = speed.toInt(&ok);
  // A text that is not a number gives 19200. A number outside the offered list gives 0, and
  // OpenComport then keeps the port's own speed. Example: "abc" gives 19200, "300" gives 0.
  if (!ok) return 19200;
  switch (value) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600:
    case 115200: case 256000:
      return value;
    default:
      return 0;
  }
}

QSerialPort::Parity ParityFromText(const QString& parity) {
  if (parity == QStringLiteral("Чет")) return QSerialPort::EvenParity;
  if (parity == QStringLiteral("Нечет")) return QSerialPort::OddParity;
  if (parity == QStringLiteral("Маркер (1)")) return QSerialPort::MarkParity;
  if (parity == QStringLiteral("Пробел (0)")) return QSerialPort::SpaceParity;
  return QSerialPort::NoParity;  // "нет", "Нет" and anything else
}

QSerialPort::StopBits StopBitsFromText(const QString& stopBits) {
  if (stopBits == QStringLiteral("1.5")) return QSerialPort::OneAndHalfStop;
  if (stopBits == QStringLiteral("2")) return QSerialPort::TwoStop;
  return QSerialPort::OneStop;
}

QSerialPort::DataBits DataBitsFromText(const QString& dataBits) {
  // Four data bits do not exist on this platform's ports; five is the nearest they offer.
  if (dataBits == QStringLiteral("4") || dataBits == QStringLiteral("5")) return QSerialPort::Data5;
  if (dataBits == QStringLiteral("6")) return QSerialPort::Data6;
  if (dataBits == QStringLiteral("7")) return QSerialPort::Data7;
  return QSerialPort::Data8;
}

bool OpenComport(TComPort& port, const QString& portName, const QString& speed,
                 QSerialPort::FlowControl flow, TLogger& log, const QString& dataBits,
                 const QString& stopBits, const QString& parity) {
  // The port object reports failures as values (open() and errorString()); nothing here throws.
  log.WriteLine(QStringLiteral("Сброс COM порта..."));
  // Closing first releases the device before the fresh object opens it again. The assignment then
  // destroys the old object.
  if (port && port->isOpen()) port->close();
  port = std::make_unique<QSerialPort>();
  bool result = false;
  // Surrounding spaces are dropped, so a padded panel value still names the device.
  const QString device = portName.trimmed().isEmpty() ? QStringLiteral("COM1") : portName.trimmed();
  port->setPortName(device);
  log.WriteLine(QStringLiteral("BEGIN: OpenComport - Открытие COM порта"));
  const qint32 baud = SpeedFromText(speed);
  if (baud > 0) port->setBaudRate(baud);
  port->setParity(ParityFromText(parity));
  port->setStopBits(StopBitsFromText(stopBits));
  port->setDataBits(DataBitsFromText(dataBits));
  port->setFlowControl(flow);
  if (!port->open(QIODevice::ReadWrite)) {
    log.WriteErrorFrom(QStringLiteral("Не удалось открыть COM порт ") + device + QStringLiteral(": ") +
                           OneLine(port->errorString()),
                       QStringLiteral("OpenComport"));
  } else {
    // Drops any error left over from configuration, because PortLost and the waits read error()
    // later.
    port->clearError();
    log.WriteLine(QStringLiteral("Успешно открыли COM порт: ") + device + QStringLiteral(" Скорость: ") +
                  QString::number(port->baudRate()));
    result = true;
  }
  log.WriteLine(QStringLiteral("END: OpenComport"));
  return result;
}

bool OpenComport(TComPort& port, const TCommParams& params, TLogger& log) {
  return OpenComport(port, params.port, params.speed, QSerialPort::NoFlowControl, log,
                     params.dataBits, params.stopBits, params.parity);
}

void FreeComport(TComPort& port) {
  if (port && port->isOpen()) port->close();
  port.reset();
}

namespace {
std::mutex& rtsObserverLock() {
  static std::mutex lock;
  return lock;
}
TRtsObserver& rtsObserver() {
  static TRtsObserver observer;
  return observer;
}

void changeRts(QSerialPort* port, bool on) {
  if (!port || !port->isOpen()) return;
  // A line without modem signals (a pseudo-terminal) refuses; that is not a port fault.
  if (!port->setRequestToSend(on)) port->clearError();
  // The observer is copied under the lock and called outside it. An observer that calls
  // SetRtsObserver therefore cannot deadlock, and a slow one does not hold up other threads' RTS
  // changes.
  TRtsObserver observer;
  {
    std::lock_guard lock(rtsObserverLock());
    observer = rtsObserver();
  }
  if (observer) observer(port->portName(), on);
}
}  // namespace

void SetRtsObserver(TRtsObserver observer) {
  std::lock_guard lock(rtsObserverLock());
  rtsObserver() = std::move(observer);
}

void ClrRTS(QSerialPort* port, TLogger& log) {
  log.WriteLine(QStringLiteral("[ClrRTS]"));
  changeRts(port, false);
}

void SetRTS(QSerialPort* port, TLogger& log) {
  log.WriteLine(QStringLiteral("[SetRTS]"));
  changeRts(port, true);
}

void ListComPorts(QStringList& list) {
  list.clear();
  const auto ports = QSerialPortInfo::availablePorts();
  for (const QSerialPortInfo& info : ports) list << info.portName();
  list.sort();
}

void FillSpeedList(QStringList& list) {
  list = OfferedSpeeds();
}

qint64 WaitingBytes(QSerialPort& port) {
  if (!port.isOpen()) return 0;
  // The device is polled with a zero wait only when nothing is buffered. A TimeoutError from that
  // poll just means no data, and it is cleared.
  if (port.bytesAvailable() == 0) {
    port.waitForReadyRead(0);
    if (port.error() == QSerialPort::TimeoutError) port.clearError();
  }
  return port.bytesAvailable();
}

bool ReadOneByte(QSerialPort& port, char* out, int timeoutMs) {
  if (!port.isOpen()) return false;
  if (port.bytesAvailable() == 0) {
    port.waitForReadyRead(timeoutMs);
    if (port.error() == QSerialPort::TimeoutError) port.clearError();
  }
  return port.bytesAvailable() > 0 && port.getChar(out);
}

bool WriteBlock(QSerialPort& port, const QByteArray& bytes, int timeoutMs) {
  if (!port.isOpen()) return false;
  // A short write fails at once. Otherwise it loops until the output buffer is empty, and each
  // wait gets the full timeoutMs, so a slow drain can take longer than timeoutMs in all.
  if (port.write(bytes) != bytes.size()) return false;
  while (port.bytesToWrite() > 0) {
    if (!port.waitForBytesWritten(timeoutMs)) {
      if (port.error() == QSerialPort::TimeoutError) port.clearError();
      return false;
    }
  }
  return true;
}

bool PortLost(QSerialPort& port) {
  if (!port.isOpen()) return true;
  const auto err = port.error();
  if (err == QSerialPort::ResourceError || err == QSerialPort::DeviceNotFoundError ||
      err == QSerialPort::ReadError || err == QSerialPort::WriteError)
    return true;
  // Once the error checks pass, the native descriptor is polled without waiting. POLLHUP, POLLERR
  // or POLLNVAL count as a lost device, as with an unplugged adapter or a closed pseudo-terminal.
  const int fd = static_cast<int>(port.handle());
  if (fd < 0) return true;
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
  return false;
}
