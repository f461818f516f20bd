/*
 * Checks the rule that turns one row of the zone table into a point state, and how two states of
 * the same zone combine. PointStateOf takes the state together with the alarm and reset ids.
 * WorsePointState picks the state that wins.
 */
#include <gtest/gtest.h>

#include "xqm6/substation/pointstate.h"

namespace {

// A null QVariant stands for a column that is null in the row.
const QVariant kNull;

struct Case {
  const char* what;
  QVariant state, alarm, reset;
  TPointState expected;
};

TEST(PointState, TheZoneRowRule) {
  // State 1 is always an alarm, and so are states 0 and 2 with both ids. In state 3 a reset id at
  // least as high as the alarm id means quiet, while a lower or missing reset means alarm. No
  // state at all gives Unknown, whatever the ids say.
  const Case kCases[] = {
      {"state 1 alone", 1, kNull, kNull, TPointState::Alarm},
      {"state 1 with a newer reset", 1, 5, 9, TPointState::Alarm},
      {"state 2 with both ids", 2, 5, 9, TPointState::Alarm},
      {"state 0 with both ids", 0, 9, 5, TPointState::Alarm},
      {"state 3, reset older than alarm", 3, 9, 5, TPointState::Alarm},
      {"state 3, reset newer than alarm", 3, 5, 9, TPointState::Quiet},
      {"state 3, reset equal to alarm", 3, 7, 7, TPointState::Quiet},
      {"state 3, alarm without reset", 3, 5, kNull, TPointState::Alarm},
      {"state 2, alarm without reset", 2, 5, kNull, TPointState::Quiet},
      {"state 3, reset without alarm", 3, kNull, 5, TPointState::Quiet},
      {"state 2, no ids", 2, kNull, kNull, TPointState::Quiet},
      {"no state although ids say alarm", kNull, 9, 5, TPointState::Unknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PointStateOf(c.state, c.alarm, c.reset), c.expected);
  }
}

TEST(PointState, RowsOfOneZoneTakeTheWorse) {
  // Alarm beats Quiet, and Quiet beats Unknown.
  EXPECT_EQ(WorsePointState(TPointState::Quiet, TPointState::Alarm), TPointState::Alarm);
  EXPECT_EQ(WorsePointState(TPointState::Unknown, TPointState::Quiet), TPointState::Quiet);
  EXPECT_EQ(WorsePointState(TPointState::Unknown, TPointState::Unknown), TPointState::Unknown);
}

}  // namespace
