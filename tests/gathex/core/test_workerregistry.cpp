/*
 * Checks the worker registry. Supervised silent workers are reported at a set time and again at a
 * repeat interval, and GSM faults repeat until restored. Out-of-range indexes are ignored. Calls
 * made from worker threads run on the main thread unless the server has stopped.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

#include "gathex/core/serverstate.h"
#include "gathex/core/workerregistry.h"
#include "shared/log/logger.h"

namespace {

const QDateTime kT0(QDate(2026, 3, 1), QTime(12, 0, 0));

QStringList names(const QVector<TSupervisionEvent>& events) {
  QStringList r;
  // Turns events into "name:messageId" strings so that a whole step's result compares as one list.
  for (const auto& e : events) r << QString("%1:%2").arg(e.name).arg(e.messageId);
  return r;
}

}  // namespace

TEST(WorkerRegistry, HangIsReportedOncePerRepeatAndRecoveryOnce) {
  TWorkerRegistry reg;
  // From the steps: COM3 is reported once 60 s pass without a sign of life, and again 300 s after
  // that (360 s). COM4 is registered the same way but is not supervised, so it never appears.
  const int w = reg.RegisterWorker("COM3", 60, 0, false, true, 300, kT0);
  const int quiet = reg.RegisterWorker("COM4", 60, 0, false, false, 300, kT0);  // not supervised
  (void)quiet;
  struct Step { int atSec; bool alive; QStringList events; };
  const Step kSteps[] = {
      {59, false, {}},
      {60, false, {"COM3:999501"}},
      {200, false, {}},                 // still hung, repeat not reached
      {360, false, {"COM3:999501"}},    // 300 s after the first alarm
      {361, true, {"COM3:999502"}},     // alive again
      {362, false, {}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.atSec);
    const QDateTime now = kT0.addSecs(s.atSec);
    // WorkerAlive at 361 s gives one recovery event. The check one second later, at 362 s, reports
    // nothing.
    if (s.alive) reg.WorkerAlive(w, now);
    EXPECT_EQ(names(reg.Check(now, DummyLogger())), s.events);
  }
  EXPECT_TRUE(reg.at(w).alive);
}

TEST(WorkerRegistry, GsmFaultRepeatsAndRestoreIsReportedOnce) {
  TWorkerRegistry reg;
  // From the steps: a bad GSM state is reported at once (1 s) and again once more than 120 s have
  // passed since that report (122 s). A good state is reported once.
  const int w = reg.RegisterWorker("GSM", 600, 120, true, false, 0, kT0);
  struct Step { int atSec; int state; QStringList events; };  // state: -1 unchanged, 0 bad, 1 good
  const Step kSteps[] = {
      {0, -1, {}},
      {1, 0, {"GSM:999520"}},
      {100, -1, {}},
      {122, -1, {"GSM:999520"}},   // more than 120 s after the last one
      {130, 1, {"GSM:999521"}},
      {140, -1, {}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.atSec);
    if (s.state >= 0) reg.SetWorkerGsmState(w, s.state == 1);
    EXPECT_EQ(names(reg.Check(kT0.addSecs(s.atSec), DummyLogger())), s.events);
  }
}

TEST(WorkerRegistry, IndexesPastTheEndAreIgnored) {
  TWorkerRegistry reg;
  reg.RegisterWorker("A", 10, 0, false, true, 10, kT0);
  // 1 and 5 lie past the one registered worker, and -1 lies before it.
  for (int bad : {1, 5, -1}) {
    reg.WorkerAlive(bad, kT0);
    reg.SetWorkerCheck(bad, false);
    reg.SetWorkerGsmCheck(bad, true);
    reg.SetWorkerGsmState(bad, false);
  }
  EXPECT_EQ(reg.size(), 1);
  EXPECT_TRUE(reg.at(0).checkOn);
  EXPECT_FALSE(reg.at(0).gsmCheckOn);
}

// A worker thread's registration runs on the main thread, and the worker waits for it.
TEST(WorkerRegistry, WorkerCallsRunOnTheMainThread) {
  ServerRunning = true;
  int index = -2;
  QThread* ranOn = nullptr;
  std::thread worker([&] {
    index = RegisterWorker("Worker", 30, true, 60);
    CallInMainThread([&] { ranOn = QThread::currentThread(); });
  });
  while (ranOn == nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  ASSERT_GE(index, 0);
  EXPECT_EQ(ProcessWorkerRegistry().at(index).name, "Worker");

  // Once the server stops, a waiting worker gives up instead of hanging.
  ServerRunning = false;
  bool ran = false;
  bool result = true;
  // With ServerRunning false, the call returns false at once instead of waiting for the main
  // thread.
  std::thread late([&] { result = CallInMainThread([&] { ran = true; }); });
  late.join();
  // Running the loop afterwards shows that no call was left queued to run later.
  QCoreApplication::processEvents();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}
