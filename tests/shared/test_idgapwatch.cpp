/*
 * Checks TIdGapWatch on a hand-moved clock: take() accepts each id once, ids skipped by a jump
 * stay open until taken late or given up after the grace period, and settled() is the highest id
 * with nothing open at or below it.
 */
#include <gtest/gtest.h>

#include "shared/db/idgapwatch.h"

TEST(IdGapWatch, GapsAreTakenOnceAndGivenUpAfterTheGracePeriod) {
  qint64 now = 0;
  TIdGapWatch w(100, {1000, 50}, [&] { return now; });
  struct Step {
    const char* what;
    qint64 id;
    bool taken;
    qint64 settled;
    int open;
  };
  const Step kSteps[] = {
      {"next in order", 101, true, 101, 0},
      {"jump leaves 102, 103 open", 104, true, 101, 2},
      {"read again", 104, false, 101, 2},
      {"old id read again", 100, false, 101, 2},
      {"late 103", 103, true, 101, 1},
      {"late 103 twice", 103, false, 101, 1},
      {"late 102", 102, true, 104, 0},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(w.take(s.id), s.taken);
    EXPECT_EQ(w.settled(), s.settled);
    EXPECT_EQ(w.openCount(), s.open);
  }
  EXPECT_TRUE(w.take(106));
  EXPECT_EQ(w.openGaps(10), QVector<qint64>{105});
  now = 999;
  EXPECT_EQ(w.openGaps(10).size(), 1);
  now = 1000;
  EXPECT_TRUE(w.openGaps(10).isEmpty());
  EXPECT_EQ(w.takeGivenUp(), QVector<qint64>{105});
  EXPECT_EQ(w.settled(), 106);
  EXPECT_FALSE(w.take(105));
}

TEST(IdGapWatch, AWideJumpKeepsTheIdsNearestBelowIt) {
  // With room for only 3 open ids, a jump keeps the 3 nearest below it and settles the rest, and a
  // later jump drops older gaps to stay at 3.
  TIdGapWatch w(0, {60000, 3}, [] { return 0; });
  EXPECT_TRUE(w.take(1000000));
  EXPECT_EQ(w.openGaps(10), (QVector<qint64>{999997, 999998, 999999}));
  EXPECT_EQ(w.settled(), 999996);
  EXPECT_TRUE(w.take(1000005));
  EXPECT_EQ(w.openCount(), 3);
  EXPECT_EQ(w.openGaps(10), (QVector<qint64>{1000002, 1000003, 1000004}));
}
