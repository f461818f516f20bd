/*
 * Checks that TLoginThrottle turns failed log-ins from one address into a pause that grows and is
 * capped, leaves other addresses alone, and drops an address after success, after quiet time, or
 * when too many addresses are tracked.
 */
#include <gtest/gtest.h>

#include "gathex/net/loginthrottle.h"

namespace {
const QDateTime kT0(QDate(2026, 7, 1), QTime(3, 0, 0));
}

TEST(LoginThrottle, PauseGrowsWithFailuresAndIsBounded) {
  struct Case {
    int failures;
    int delayMs;
  };
  // Failures come one second apart and the pause is read one second after the last: three give 1
  // s, four 2 s, six 8 s, and eight and forty both 30 s.
  const Case kCases[] = {{0, 0}, {2, 0}, {3, 1000}, {4, 2000}, {6, 8000}, {8, 30000}, {40, 30000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failures);
    TLoginThrottle t;
    for (int i = 0; i < c.failures; ++i) t.failed("10.1.1.1", kT0.addSecs(i));
    EXPECT_EQ(t.delayMs("10.1.1.1", kT0.addSecs(c.failures)), c.delayMs);
    EXPECT_EQ(t.delayMs("10.1.1.2", kT0), 0);  // other addresses are not slowed
  }
}

TEST(LoginThrottle, SuccessAndQuietTimeForgive) {
  TLoginThrottle t;
  for (int i = 0; i < 6; ++i) t.failed("10.1.1.1", kT0);
  EXPECT_GT(t.delayMs("10.1.1.1", kT0), 0);
  EXPECT_EQ(t.delayMs("10.1.1.1", kT0.addSecs(TLoginThrottle::kForgetAfterSec + 1)), 0);
  t.succeeded("10.1.1.1");
  EXPECT_EQ(t.tracked(), 0);
  // A flood from very many addresses does not grow the table without bound.
  for (int i = 0; i < TLoginThrottle::kMaxAddresses + 500; ++i)
    t.failed(QString("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255), kT0);
  EXPECT_LE(t.tracked(), TLoginThrottle::kMaxAddresses);
}
