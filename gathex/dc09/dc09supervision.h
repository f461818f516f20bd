#pragma once
#include <QDateTime>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "gathex/dc09/dc09settings.h"

class TDBManager;
class TDc09DbSlot;
class TLogger;

// One pass of the supervision check: every account with an interval whose last message (or the
// receiver's start, whichever is later) is older than its interval gets the supervision alarm
// (Contact ID 356, new) and is marked so, in one transaction; the alarm is restored when the
// account is heard again. False when a database step failed (the account is tried next pass).
bool Dc09SupervisionPass(TDc09DbSlot& slot, TLogger& log, const QDateTime& now, const QDateTime& since,
                         const QString& comment, int* raised = nullptr);
bool Dc09SupervisionPass(TDBManager& manager, TLogger& log, const QDateTime& now, const QDateTime& since,
                         const QString& comment, int* raised = nullptr);

// The thread that runs the pass every supervisionCheckMs while the receiver runs.
class TDc09Supervision {
 public:
  explicit TDc09Supervision(TLogger& log) : m_log(log) {}
  ~TDc09Supervision();
  bool start(const TDc09Settings& settings);
  void stop();

 private:
  struct TState;
  TLogger& m_log;
  std::shared_ptr<TState> m_state;
};
