#pragma once
#include "gathex/serial/comstationthread.h"

// A Sur-Gard receiver (or anything that speaks its computer output) on a serial line: every
// line is turned into a Contact ID event for the intake and acknowledged once it is stored; a
// line that could not be stored is not acknowledged, so the receiver repeats it.
class TSurgard : public TComStationThread {
  Q_OBJECT
 public:
  using TComStationThread::TComStationThread;
  // The thread ends before this object's members go: work() reads the caller number.
  ~TSurgard() override { endThread(); }

  // The caller number passed with every event until the next caller line or comma field.
  QString callerNumber() const;

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TSurgard"); }

 private:
  // Handles one received block; false when the port broke.
  void handle(const QByteArray& data);
  bool store(const QString& contactId, const QString& raw);

  mutable std::mutex m_callerLock;
  QString m_caller;
};
