#include "gathex/serial/serialwait.h"

#include <QElapsedTimer>
#include <QThread>
#include <exception>

#include "gathex/serial/comport.h"
#include "gathex/serial/running.h"
#include "gathex/serial/serialtext.h"
#include "shared/log/logger.h"

namespace {

bool holds(const QByteArray& reply, const QByteArray& text) {
  return !text.isEmpty() && reply.contains(text);
}

void logReply(TLogger& log, const QString& head, const QByteArray& reply, const QString& empty) {
  if (reply.isEmpty())
    log.WriteLine(empty);
  else
    log.WriteLine(head + QLatin1Char('"') + ReplyLogForm(reply) + QLatin1Char('"'));
}

}  // namespace

bool wait_CommandResult_New(const QByteArray& command, const QByteArray& success1,
                            const QByteArray& success2, TLogger& log, QSerialPort* port,
                            bool appendCrLf, QByteArray& reply, int timeoutMs,
                            const QByteArray& failure1, const QByteArray& failure2,
                            const QByteArray& failure3, const QByteArray& failure4) {
  log.WriteLine(QStringLiteral(">>> \"") + VisibleText(command) + QLatin1Char('"'));
  reply.clear();
  bool success = false;
  bool failure = false;
  try {
    if (!port || !port->isOpen()) throw std::runtime_error("COM порт не открыт");
    QByteArray out = command;
    if (appendCrLf) out += "\r\n";
    if (!WriteBlock(*port, out)) throw std::runtime_error("не удалось записать команду в порт");
    log.WriteLine(QStringLiteral("   wait for response"));
    int passes = 0;
    while (passes < 2) {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() <= timeoutMs && SerialRunning() && !success && !failure) {
        if (WaitingBytes(*port) > 0) {
          char ch = 0;
          while (clock.elapsed() <= timeoutMs && ReadOneByte(*port, &ch)) {
            reply += ch;
            if (holds(reply, success1)) break;
            if (WaitingBytes(*port) == 0) break;
            QThread::msleep(1);
          }
        } else {
          if (PortLost(*port)) throw std::runtime_error("COM порт недоступен");
          QThread::msleep(30);
        }
        if (holds(reply, success1) || holds(reply, success2)) success = true;
        else if (holds(reply, failure4) || holds(reply, failure3) || holds(reply, failure2) ||
                 holds(reply, failure1))
          failure = true;
      }
      if (!SerialRunning() || reply.isEmpty() || success) break;
      ++passes;
      if (failure) break;
    }
  } catch (const std::exception& e) {
    log.WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("wait_CommandResult_New"));
    success = false;
  }
  logReply(log, QStringLiteral("=== "), reply, QStringLiteral("no command result received"));
  return success;
}

bool Wait_Data_New(const QByteArray& success1, const QByteArray& success2,
                   const QByteArray& failure1, TLogger& log, QSerialPort* port, QByteArray& reply,
                   int timeoutMs, const QByteArray& failure2, const QByteArray& failure3,
                   const QByteArray& failure4) {
  reply.clear();
  bool success = false;
  bool failure = false;
  try {
    if (!port || !port->isOpen()) throw std::runtime_error("COM порт не открыт");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= timeoutMs && SerialRunning() && !success && !failure) {
      if (WaitingBytes(*port) > 0) {
        char ch = 0;
        while (clock.elapsed() <= timeoutMs && port->bytesAvailable() > 0 && port->getChar(&ch)) {
          reply += ch;
          if (holds(reply, success1)) break;
        }
      } else {
        if (PortLost(*port)) throw std::runtime_error("COM порт недоступен");
        QThread::msleep(70);
      }
      if (holds(reply, success1) || holds(reply, success2)) success = true;
      else if (holds(reply, failure1) || holds(reply, failure4) || holds(reply, failure3) ||
               holds(reply, failure2))
        failure = true;
    }
  } catch (const std::exception& e) {
    log.WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("Wait_Data_New"));
    success = false;
  }
  logReply(log, QStringLiteral("== "), reply, QStringLiteral("no data received"));
  return success;
}

bool WaitOnTwoPorts(const QByteArray& terminator, int timeoutMs, QByteArray& first,
                    QSerialPort* second, QByteArray& secondText, QSerialPort* firstPort) {
  first.clear();
  secondText.clear();
  if (!firstPort || !second) return false;
  try {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= timeoutMs && SerialRunning()) {
      bool any = false;
      char ch = 0;
      if (WaitingBytes(*firstPort) > 0 && firstPort->getChar(&ch)) {
        first += ch;
        any = true;
      }
      if (WaitingBytes(*second) > 0 && second->getChar(&ch)) {
        secondText += ch;
        any = true;
      }
      if (!any) QThread::msleep(10);
      if (!terminator.isEmpty() && first.contains(terminator)) return true;
    }
  } catch (...) {
  }
  return false;
}
