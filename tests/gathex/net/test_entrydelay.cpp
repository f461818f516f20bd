#include <gtest/gtest.h>

#include "gathex/net/entrydelay.h"

namespace {
const QString kArm = "1234183402010019";
const QString kBurglary = "1234181130010039";
const QString kOpening = "1234181402010017";
const QDateTime kT0(QDate(2026, 5, 6), QTime(10, 0, 0));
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
    TC9TimeOut d;
    d.setEnabled(true);
    d.setDelay(c.delay);
    QList<QString> stored;
    auto deliver = [&](const QString& cid, const QDateTime& t) {
      for (const auto& e : d.takeDue(t)) stored << e.contactId;
      if (!d.holdSingle(cid, t, t)) stored << cid;
    };
    deliver(kArm, kT0);
    deliver(kBurglary, kT0.addSecs(5));
    for (int s = 6; s < 15; ++s)
      for (const auto& e : d.takeDue(kT0.addSecs(s))) stored << e.contactId;
    deliver(kOpening, kT0.addSecs(15));
    for (const auto& e : d.takeDue(kT0.addSecs(100))) stored << e.contactId;
    EXPECT_EQ(stored.contains(kBurglary), c.stored);
    EXPECT_TRUE(stored.contains(kArm));
    EXPECT_TRUE(stored.contains(kOpening));
  }
}

TEST(EntryDelay, BatchDropsABurglaryCancelledWithinTheDelay) {
  struct Case {
    const char* name;
    bool armedBefore;
    int openingAfter;  // seconds after the burglary
    int now;           // seconds after the burglary when the batch arrives
    QList<QString> pass;
    int held;
  };
  const Case kCases[] = {
      {"cancelled", true, 10, 20, {kOpening}, 0},
      {"opening too late, delay over", true, 40, 50, {kBurglary, kOpening}, 0},
      {"not armed", false, 10, 20, {kBurglary, kOpening}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TC9TimeOut d;
    d.setEnabled(true);
    d.setDelay(30);
    if (c.armedBefore) d.filterBatch({{kArm, kT0.addSecs(-5)}}, kT0);
    const QList<TC9TimeOut::Event> batch = {{kBurglary, kT0}, {kOpening, kT0.addSecs(c.openingAfter)}};
    QList<QString> pass;
    for (const auto& e : d.filterBatch(batch, kT0.addSecs(c.now))) pass << e.contactId;
    EXPECT_EQ(pass, c.pass);
    EXPECT_EQ(d.heldCount(), c.held);
  }
}

TEST(EntryDelay, OffWhenDisabledOrZero) {
  TC9TimeOut d;
  d.setDelay(30);
  EXPECT_FALSE(d.holdSingle(kBurglary, kT0, kT0));
  d.setEnabled(true);
  d.setDelay(0);
  EXPECT_FALSE(d.holdSingle(kBurglary, kT0, kT0));
}

TEST(EntryDelay, FreshBurglaryInABatchIsHeldUntilItsDelayRunsOut) {
  TC9TimeOut d;
  d.setEnabled(true);
  d.setDelay(30);
  d.filterBatch({{kArm, kT0.addSecs(-5)}}, kT0);
  EXPECT_TRUE(d.filterBatch({{kBurglary, kT0}}, kT0.addSecs(2)).isEmpty());
  EXPECT_EQ(d.heldCount(), 1);
  EXPECT_TRUE(d.takeDue(kT0.addSecs(30)).isEmpty());
  const auto due = d.takeDue(kT0.addSecs(31));
  ASSERT_EQ(due.size(), 1);
  EXPECT_EQ(due.first().contactId, kBurglary);
}
