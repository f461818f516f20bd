#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/faultrun.h"
#include "tests/support/testdb.h"

// The headless server killed with SIGKILL at random moments under load and started again, four
// times: every event a terminal was told is stored must be in sgn or arc afterwards. Repeats are
// allowed. GX_FAULT_SEED repeats a run's random choices.
TEST(GathexFaults, NoAcknowledgedEventIsLostWhenTheServerIsKilled) {
  TestDatabase db("gathex_faults");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();

  FaultRunOptions o;
  o.program = QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex");
  o.terminals = 100;
  o.delayObjects = 10;
  o.entryDelaySec = 5;
  o.kills = 4;
  o.messagesPerSecond = 60;
  o.seed = qEnvironmentVariableIntValue("GX_FAULT_SEED");
  o.progress = [](const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  };
  const FaultRunResult r = RunGathexFaults(db, o);
  const std::string account = DescribeFaultRun(r).toStdString();
  std::printf("%s", account.c_str());
  ASSERT_TRUE(r.ok) << account;

  // The run did what it is for: four kills while events were on their way, and every way of
  // acknowledging (single, packed, history) and the entry delay had events through it.
  ASSERT_EQ(r.kills.size(), 4u);
  qint64 waiting = 0;
  for (const FaultRunKill& k : r.kills) {
    EXPECT_GE(k.listeningMs, 0) << "the server did not come back after the kill at " << k.atSec << " s";
    waiting += k.waitingAtKill;
  }
  EXPECT_GT(waiting, 0) << "no kill found events on their way";
  EXPECT_GT(r.acknowledgedVia.value("single"), 0);
  EXPECT_GT(r.acknowledgedVia.value("packed"), 0);
  EXPECT_GT(r.acknowledgedVia.value("history"), 0);
  EXPECT_GT(r.acknowledgedHeld, 0);
  EXPECT_LT(r.unacknowledgedAtEnd, r.acknowledged / 10) << "the terminals could not deliver their events";

  // The promise itself, for events written at once and for burglaries the entry delay held back.
  EXPECT_TRUE(r.missing.isEmpty()) << r.missing.size() << " acknowledged events are not stored\n"
                                   << account;
  EXPECT_TRUE(r.missingHeld.isEmpty())
      << r.missingHeld.size() << " acknowledged burglaries held by the entry delay are not stored\n"
      << account;
}
