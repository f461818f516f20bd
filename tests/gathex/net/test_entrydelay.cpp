#include <gtest/gtest.h>

#include "gathex/net/entrydelay.h"

namespace {
const QString kArm = "1234183402010019";
const QString kBurglary = "1234181130010039";
const QString kOpening = "1234181402010017";
const QString kBurglaryP2 = "1234181130020038";
const QString kOpeningP2 = "1234181402020016";
const QDateTime kT0(QDate(2026, 5, 6), QTime(10, 0, 0));

// Plays the connection's part: what is decided to be stored is stored, what is held is kept,
// an opening cancels what its partition holds.
struct Player {
  TC9TimeOut d;
  QList<QString> stored;

  explicit Player(int delay) {
    d.setEnabled(true);
    d.setDelay(delay);
  }
  void apply(const TC9TimeOut::Decision& x) {
    if (x.opening) d.takeOfPartition(TC9TimeOut::partitionOf(x.event.contactId));
    if (x.action == TC9TimeOut::Action::Store) stored << x.event.contactId;
    if (x.action == TC9TimeOut::Action::Hold) d.held(x.event);
  }
  void flush(const QDateTime& now) {
    for (const auto& e : d.takeDue(now)) stored << e.contactId;
  }
  // A single message that arrives at `now` with the terminal's time `time`.
  void single(const QString& cid, const QDateTime& time, const QDateTime& now) {
    flush(now);
    apply(d.decideSingle(cid, time, now));
  }
};
}  // namespace

// Arming at t0, a burglary at t0+5 s, the opening at t0+15 s, each delivered as it happens.
TEST(EntryDelay, SingleBurglaryFollowedByOpening) {
  struct Case {
    int delay;
    bool stored;
  };
  const Case kCases[] = {{30, false}, {5, true}, {0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.delay);
    Player p(c.delay);
    p.single(kArm, kT0, kT0);
    p.single(kBurglary, kT0.addSecs(5), kT0.addSecs(5));
    for (int s = 6; s < 15; ++s) p.flush(kT0.addSecs(s));
    p.single(kOpening, kT0.addSecs(15), kT0.addSecs(15));
    p.flush(kT0.addSecs(100));
    EXPECT_EQ(p.stored.contains(kBurglary), c.stored);
    EXPECT_TRUE(p.stored.contains(kArm));
    EXPECT_TRUE(p.stored.contains(kOpening));
  }
}

TEST(EntryDelay, BatchDropsABurglaryCancelledWithinTheDelay) {
  struct Case {
    const char* name;
    bool armedBefore;
    int openingAfter;  // seconds after the burglary
    int now;           // seconds after the burglary when the batch arrives
    QList<QString> stored;
    int held;
  };
  const Case kCases[] = {
      {"cancelled", true, 10, 20, {kOpening}, 0},
      {"opening too late, delay over", true, 40, 50, {kBurglary, kOpening}, 0},
      {"not armed", false, 10, 20, {kBurglary, kOpening}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Player p(30);
    if (c.armedBefore)
      for (const auto& x : p.d.decideBatch({{kArm, kT0.addSecs(-5), {}, 0}}, kT0)) p.apply(x);
    p.stored.clear();
    const QList<TC9TimeOut::Event> batch = {{kBurglary, kT0, {}, 0},
                                            {kOpening, kT0.addSecs(c.openingAfter), {}, 0}};
    for (const auto& x : p.d.decideBatch(batch, kT0.addSecs(c.now))) p.apply(x);
    EXPECT_EQ(p.stored, c.stored);
    EXPECT_EQ(p.d.heldCount(), c.held);
  }
}

TEST(EntryDelay, OffWhenDisabledOrZero) {
  TC9TimeOut d;
  d.setDelay(30);
  EXPECT_EQ(d.decideSingle(kBurglary, kT0, kT0).action, TC9TimeOut::Action::Store);
  d.setEnabled(true);
  d.setDelay(0);
  EXPECT_EQ(d.decideSingle(kBurglary, kT0, kT0).action, TC9TimeOut::Action::Store);
}

TEST(EntryDelay, FreshBurglaryInABatchIsHeldUntilItsDelayRunsOut) {
  Player p(30);
  for (const auto& x : p.d.decideBatch({{kArm, kT0.addSecs(-5), {}, 0}}, kT0)) p.apply(x);
  p.stored.clear();
  for (const auto& x : p.d.decideBatch({{kBurglary, kT0, {}, 0}}, kT0.addSecs(2))) p.apply(x);
  EXPECT_TRUE(p.stored.isEmpty());
  EXPECT_EQ(p.d.heldCount(), 1);
  EXPECT_TRUE(p.d.takeDue(kT0.addSecs(30)).isEmpty());
  const auto due = p.d.takeDue(kT0.addSecs(31));
  ASSERT_EQ(due.size(), 1);
  EXPECT_EQ(due.first().contactId, kBurglary);
}

// The delay runs on the server's clock: a terminal whose clock is ahead (or behind) never gets an
// event held longer than the delay from its arrival.
TEST(EntryDelay, TerminalClockAheadHoldsNoLongerThanTheDelay) {
  struct Case {
    const char* name;
    qint64 terminalAheadSec;
    int heldForSec;  // how long after arrival it comes out
  };
  const Case kCases[] = {
      {"clocks agree", 0, 30},
      {"terminal a day ahead", 86400, 30},
      {"terminal 10 s behind", -10, 20},
      {"terminal an hour behind", -3600, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Player p(30);
    p.single(kBurglary, kT0.addSecs(c.terminalAheadSec), kT0);
    int cameOut = -1;
    for (int s = 0; s <= 40 && cameOut < 0; ++s) {
      p.flush(kT0.addSecs(s).addMSecs(1));
      if (p.stored.contains(kBurglary)) cameOut = s;
    }
    EXPECT_EQ(cameOut, c.heldForSec);
  }
}

// An opening cancels the held events of its own partition only.
TEST(EntryDelay, OpeningCancelsOnlyItsOwnPartition) {
  Player p(30);
  p.single(kBurglary, kT0, kT0);
  p.single(kBurglaryP2, kT0, kT0);
  EXPECT_EQ(p.d.heldCount(), 2);
  p.single(kOpeningP2, kT0.addSecs(5), kT0.addSecs(5));
  EXPECT_EQ(p.d.heldCount(), 1);
  p.flush(kT0.addSecs(60));
  EXPECT_TRUE(p.stored.contains(kBurglary));
  EXPECT_FALSE(p.stored.contains(kBurglaryP2));
  // In a batch, an opening of another partition does not cancel a burglary.
  Player b(30);
  for (const auto& x : b.d.decideBatch({{kArm, kT0.addSecs(-5), {}, 0}}, kT0)) b.apply(x);
  const auto decisions =
      b.d.decideBatch({{kBurglary, kT0, {}, 0}, {kOpeningP2, kT0.addSecs(5), {}, 0}}, kT0.addSecs(6));
  ASSERT_EQ(decisions.size(), 2);
  EXPECT_EQ(decisions[0].action, TC9TimeOut::Action::Hold);
}
