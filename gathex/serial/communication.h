/*
 * Declares the abstract link that station protocols talk through: Send writes a text, and the
 * WaitFor/WaitForAny overloads read until one expected text or any of several arrives, returning
 * false when time runs out.
 */
#pragma once
#include <QByteArray>
#include <QList>

// A line-oriented link over a port: send a text, wait for one of several answers.
class TCommunication {
 public:
  virtual ~TCommunication() = default;
  virtual bool IsOpen() = 0;
  virtual int GetTimeout() = 0;
  virtual bool Send(const QByteArray& text) = 0;
  virtual bool WaitFor(QByteArray& received, const QByteArray& expected, int timeoutMs) = 0;
  virtual bool WaitForAny(QByteArray& received, const QList<QByteArray>& texts, int timeoutMs) = 0;
  // In TComPortWorker the overloads without timeoutMs use the value GetTimeout returns.
  virtual bool WaitFor(QByteArray& received, const QByteArray& expected) = 0;
  virtual bool WaitForAny(QByteArray& received, const QList<QByteArray>& texts) = 0;
  virtual bool WaitFor(const QByteArray& expected, int timeoutMs) = 0;
  virtual bool WaitForAny(const QList<QByteArray>& texts, int timeoutMs) = 0;
  virtual bool WaitFor(const QByteArray& expected) = 0;
  virtual bool WaitForAny(const QList<QByteArray>& texts) = 0;
};
