#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "shared/thread/stopsignal.h"

namespace {

// Raises the signal from another thread after a while.
std::thread raiseLater(TStopSignal& s, int ms) {
  return std::thread([&s, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    s.raise();
  });
}

TEST(StopSignal, AWaitEndsWhenRaisedOrWhenItsTimeIsUp) {
  struct Case {
    const char* what;
    int raiseAfterMs;  // -1: never
    int waitMs;
    bool raised;
    int atLeastMs;
    int atMostMs;
  };
  const Case kCases[] = {
      {"raised during an hour's wait", 100, 3600 * 1000, true, 50, 3000},
      {"time up first", -1, 100, false, 90, 3000},
      {"no wait at all", -1, 0, false, 0, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TStopSignal s;
    std::thread raiser;
    if (c.raiseAfterMs >= 0) raiser = raiseLater(s, c.raiseAfterMs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(s.waitFor(c.waitMs), c.raised);
    EXPECT_GE(clock.elapsed(), c.atLeastMs);
    EXPECT_LE(clock.elapsed(), c.atMostMs);
    EXPECT_EQ(s.isRaised(), c.raised);
    EXPECT_EQ(s.runningFlag().load(), !c.raised);
    if (raiser.joinable()) raiser.join();
  }
}

TEST(StopSignal, ARaisedSignalStaysRaisedUntilReset) {
  TStopSignal s;
  s.raise();
  EXPECT_TRUE(s.waitFor(3600 * 1000));
  s.wait();
  s.reset();
  EXPECT_FALSE(s.isRaised());
  EXPECT_FALSE(s.waitFor(10));
}

// A worker's signal under the process's: the process's stop reaches every worker, a worker's
// own stop reaches nobody else.
TEST(StopSignal, ChildrenFollowTheirParent) {
  TStopSignal process;
  TStopSignal a(&process), b(&process);
  TStopSignal grandchild(&a);
  a.raise();
  EXPECT_TRUE(a.isRaised());
  EXPECT_TRUE(grandchild.isRaised());
  EXPECT_FALSE(b.isRaised());
  EXPECT_FALSE(process.isRaised());

  auto raiser = raiseLater(process, 100);
  EXPECT_TRUE(b.waitFor(3600 * 1000));  // woken by the parent
  raiser.join();

  // Made under a parent that is raised already: raised from the start.
  TStopSignal late(&process);
  EXPECT_TRUE(late.isRaised());
  // Lowering the parent leaves the workers' signals as they are.
  process.reset();
  EXPECT_TRUE(b.isRaised());
}

TEST(StopSignal, EitherEndOfALinkMayGoFirst) {
  auto parent = std::make_unique<TStopSignal>();
  auto child = std::make_unique<TStopSignal>(parent.get());
  child.reset();  // unlinks itself
  parent->raise();
  child = std::make_unique<TStopSignal>(parent.get());
  EXPECT_TRUE(child->isRaised());
  parent.reset();  // the child stands alone now
  child->reset();
  EXPECT_FALSE(child->isRaised());
  child->raise();
  EXPECT_TRUE(child->isRaised());
}

}  // namespace

// A thread that waits on a queue of its own hears the signal through a waker: raised on the
// parent or on the signal itself, and at once when added to a signal raised already.
TEST(StopSignal, WakersHearTheRaise) {
  struct Case {
    const char* name;
    bool raiseParent;
    bool raisedBeforeAdding;
  };
  const Case kCases[] = {{"own signal", false, false},
                         {"parent", true, false},
                         {"raised already", false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TStopSignal parent;
    TStopSignal own(&parent);
    int calls = 0;
    if (c.raisedBeforeAdding) own.raise();
    own.addWaker(&calls, [&calls] { ++calls; });
    if (!c.raisedBeforeAdding) {
      EXPECT_EQ(calls, 0);
      (c.raiseParent ? parent : own).raise();
    }
    EXPECT_EQ(calls, 1);
    own.removeWaker(&calls);
    own.reset();
    own.raise();
    EXPECT_EQ(calls, 1);  // removed: not called again
  }
}
