/*
 * Drives the weekly arming schedule editor with synthetic mouse events and checks the cells it
 * writes into a bound TArmScheduleRecord. It also checks the layout of the 7 by 48 grid, how each
 * mode enables controls and colours cells, how the pickers write times, and that the server-side
 * schedule reads the saved cells the same way. The helpers send press, move and release events and
 * list the set cells as day:column texts. They build expected rectangles in the same order that
 * ones produces, so the lists compare directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimeEdit>

#include "gathex/armcontrol/armschedule.h"
#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/card/armscheduleview.h"
#include "xqm6/objects/armschedulerecord.h"
#include "xqm6/widgets/celldelegate.h"

namespace {

void mouse(QWidget* w, QEvent::Type type, const QPoint& p) {
  // Press and move report the left button as held, while the release reports no held buttons, as a
  // real release does.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void drag(TArmScheduleView& v, const QPoint& from, const QPoint& to) {
  mouse(&v, QEvent::MouseButtonPress, from);
  // The view sees at least one move before reaching the end point, as a real drag would report it.
  mouse(&v, QEvent::MouseMove, (from + to) / 2);
  mouse(&v, QEvent::MouseMove, to);
  mouse(&v, QEvent::MouseButtonRelease, to);
}

// The cells set to 1, as "day:column" texts.
QStringList ones(const TArmScheduleRecord& s) {
  QStringList out;
  for (int d = 0; d < 7; ++d)
    for (int c = 0; c < 48; ++c)
      if (s.cell(d, c)) out << QString("%1:%2").arg(d).arg(c);
  return out;
}

QStringList rectangle(int d0, int d1, int c0, int c1) {
  QStringList out;
  for (int d = d0; d <= d1; ++d)
    for (int c = c0; c <= c1; ++c) out << QString("%1:%2").arg(d).arg(c);
  return out;
}

// Mode 3 is the mode in which the grid accepts clicks; modes 1 and 2 ignore them, as a later test
// shows.
TArmScheduleRecord weekly() {
  TArmScheduleRecord s;
  s.mode = 3;
  return s;
}

}  // namespace

TEST(ArmScheduleView, GeometryOfTheGrid) {
  TArmScheduleView v;
  // The width follows from the steps checked below: each hour is two cells, a 13-pixel and then a
  // 14-pixel step, 27 pixels in all, and 24 hours give 648; seven day rows at a 16-pixel step give
  // 112.
  EXPECT_EQ(v.gridRect().width(), 648);
  EXPECT_EQ(v.gridRect().height(), 112);
  EXPECT_EQ(v.cellRect(0, 1).left() - v.cellRect(0, 0).left(), 13);  // 1 pixel inside an hour
  EXPECT_EQ(v.cellRect(0, 2).left() - v.cellRect(0, 1).left(), 14);  // 2 pixels between hours
  EXPECT_EQ(v.cellRect(1, 0).top() - v.cellRect(0, 0).top(), 16);
  int d = -1, c = -1;
  struct Case {
    QPoint p;
    bool hit;
    int day, column;
  };
  // The corners of a cell count as inside, while one pixel past its right or bottom edge falls in
  // a gap and misses every cell.
  const QRect a = v.cellRect(3, 17);
  const Case kCases[] = {
      {a.center(), true, 3, 17},
      {a.topLeft(), true, 3, 17},
      {a.bottomRight(), true, 3, 17},
      {a.topRight() + QPoint(1, 0), false, 0, 0},     // the gap after it
      {a.bottomLeft() + QPoint(0, 1), false, 0, 0},   // the gap below it
      {v.gridRect().topLeft() - QPoint(1, 0), false, 0, 0},
  };
  for (const Case& k : kCases) {
    EXPECT_EQ(v.cellAt(k.p, &d, &c), k.hit);
    if (k.hit) {
      EXPECT_EQ(d, k.day);
      EXPECT_EQ(c, k.column);
    }
  }
}

TEST(ArmScheduleView, ClickTogglesOneCell) {
  TArmScheduleView v;
  TArmScheduleRecord s = weekly();
  v.bind(&s);
  const QPoint p = v.cellRect(2, 5).center();
  // A press and release on the same cell flips it, so a second click clears it again.
  drag(v, p, p);
  EXPECT_EQ(ones(s), QStringList{"2:5"});
  drag(v, p, p);
  EXPECT_TRUE(ones(s).isEmpty());
  // A press in a gap hits nothing.
  drag(v, v.cellRect(2, 5).topRight() + QPoint(1, 0), v.cellRect(2, 5).topRight() + QPoint(1, 0));
  EXPECT_TRUE(ones(s).isEmpty());
  // A press in a gap must not start a drag either, so nothing is left pending after the release.
  EXPECT_FALSE(v.dragging());
}

TEST(ArmScheduleView, DragsRectanglesAndClampsBeyondTheEdges) {
  struct Case {
    const char* what;
    int fromDay, fromColumn;
    QPoint to;  // relative: cell of (day, column), or outside the grid
    bool outsideRight, outsideBelow, outsideAbove, outsideLeft;
    int toDay, toColumn;
    QStringList want;
  };
  // In the right-edge case the end stays in row 2 while x passes the grid, so the rectangle runs
  // from column 40 to the last column, 47. In the below-and-left case both coordinates clamp, to
  // day 6 and column 0.
  const Case kCases[] = {
      {"Monday 08:00 to Friday 17:30", 0, 16, {}, false, false, false, false, 4, 35, rectangle(0, 4, 16, 35)},
      {"beyond the right edge", 2, 40, {}, true, false, false, false, 2, 0, rectangle(2, 2, 40, 47)},
      {"below and left of the grid", 4, 3, {}, false, true, false, true, 0, 0, rectangle(4, 6, 0, 3)},
      {"above the grid", 3, 10, {}, false, false, true, false, 0, 12, rectangle(0, 3, 10, 12)},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    TArmScheduleView v;
    TArmScheduleRecord s = weekly();
    v.bind(&s);
    const QRect g = v.gridRect();
    // The end point starts at the centre of the given cell, and each outside flag then moves one
    // coordinate past the grid, where the view clamps it to the nearest edge row or column.
    QPoint to = v.cellRect(k.toDay, k.toColumn).center();
    if (k.outsideRight) to.setX(g.right() + 40);
    if (k.outsideLeft) to.setX(g.left() - 30);
    if (k.outsideBelow) to.setY(g.bottom() + 30);
    if (k.outsideAbove) to.setY(g.top() - 30);
    drag(v, v.cellRect(k.fromDay, k.fromColumn).center(), to);
    EXPECT_EQ(ones(s), k.want);
  }
}

TEST(ArmScheduleView, DragOverAGapKeepsThePreviousCorner) {
  TArmScheduleView v;
  TArmScheduleRecord s = weekly();
  v.bind(&s);
  mouse(&v, QEvent::MouseButtonPress, v.cellRect(1, 1).center());
  mouse(&v, QEvent::MouseMove, v.cellRect(2, 3).center());
  // A release in a gap hits no cell, so the rectangle ends at the last cell the move reached (days
  // 1 to 2, columns 1 to 3) rather than at cell 5:9.
  const QPoint gap = v.cellRect(5, 9).bottomRight() + QPoint(1, 1);  // between hours and rows
  mouse(&v, QEvent::MouseButtonRelease, gap);
  EXPECT_EQ(ones(s), rectangle(1, 2, 1, 3));
}

TEST(ArmScheduleView, ModesOneAndTwoShowAGreyGridThatIgnoresClicks) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    TArmScheduleView v;
    TArmScheduleRecord s;
    s.mode = mode;
    // The preset cell shows that a drag in these modes neither adds cells nor clears the one
    // already set.
    s.setCell(0, 0, true);
    v.bind(&s);
    drag(v, v.cellRect(3, 3).center(), v.cellRect(4, 6).center());
    EXPECT_EQ(ones(s), QStringList{"0:0"});
    const QImage img = v.grab().toImage();
    EXPECT_EQ(img.pixelColor(v.cellRect(0, 0).center()), WindowsColor(0xE0E0E0));
    EXPECT_EQ(img.pixelColor(v.cellRect(3, 3).center()), WindowsColor(0xF0F0F0));
    // The maximum disarm picker is enabled only in mode 1, while the start date picker and the
    // message panel are enabled only in mode 2.
    EXPECT_EQ(v.maxDisarmPicker()->isEnabled(), mode == 1);
    EXPECT_EQ(v.startDatePicker()->isEnabled(), mode == 2);
    EXPECT_EQ(v.messagePanel()->isEnabled(), mode == 2);
  }
  // In mode 3 a set cell and an unset cell take two other colours, and the message panel stays
  // enabled.
  TArmScheduleView v;
  TArmScheduleRecord s = weekly();
  s.setCell(0, 0, true);
  v.bind(&s);
  const QImage img = v.grab().toImage();
  EXPECT_EQ(img.pixelColor(v.cellRect(0, 0).center()), WindowsColor(0x76E876));
  EXPECT_EQ(img.pixelColor(v.cellRect(3, 3).center()), WindowsColor(0xFF9933));
  EXPECT_TRUE(v.messagePanel()->isEnabled());
}

TEST(ArmScheduleView, BindingRadiosAndPickersWriteTheSchedule) {
  TArmScheduleView v;
  // With no record bound, the editors are disabled.
  EXPECT_FALSE(v.nameEdit()->isEnabled());  // nothing bound
  EXPECT_FALSE(v.modeRadio(1)->isEnabled());
  TArmScheduleRecord s;
  s.maxDisarmTime = 135;
  s.name = "Офис";
  s.alarmMessages = 3;
  v.bind(&s);
  // The maximum disarm time is kept in minutes: 135 shows as 2:15, and setting 1:05 below writes
  // 65.
  EXPECT_EQ(v.maxDisarmPicker()->time(), QTime(2, 15));
  EXPECT_TRUE(v.modeRadio(1)->isChecked());
  EXPECT_TRUE(v.messageRadio(3)->isChecked());
  EXPECT_EQ(v.nameEdit()->text(), "Офис");
  // Edits write straight into the bound record, with no separate save step.
  v.nameEdit()->setText("Склад");
  EXPECT_EQ(s.name, "Склад");
  v.maxDisarmPicker()->setTime(QTime(1, 5));
  EXPECT_EQ(s.maxDisarmTime, 65);
  v.modeRadio(2)->click();
  EXPECT_EQ(s.mode, 2);
  v.messageRadio(2)->click();
  EXPECT_EQ(s.alarmMessages, 2);
}

TEST(ArmScheduleView, LongArmTimesAreCutToTheHalfHourAndStopNeverBeforeStart) {
  struct Case {
    QTime in, out;
  };
  const Case kCases[] = {{QTime(10, 30), QTime(10, 0)}, {QTime(10, 31), QTime(10, 30)}, {QTime(10, 0), QTime(10, 0)},
                         {QTime(23, 59, 7), QTime(23, 30, 7)}, {QTime(0, 29), QTime(0, 0)}};
  // Each pair is an input and its expected output: the minutes go to :00 or :30 and the seconds
  // are kept, so 23:59:07 gives 23:30:07.
  for (const Case& k : kCases) EXPECT_EQ(CutToHalfHour(k.in), k.out) << k.in.toString().toStdString();

  TArmScheduleView v;
  TArmScheduleRecord s;
  s.mode = 2;
  s.longArmStart = QDateTime(QDate(2026, 5, 10), QTime(9, 0));
  s.longArmStop = QDateTime(QDate(2026, 5, 12), QTime(18, 0));
  v.bind(&s);
  // 10:45 is cut to 10:30 before it becomes the start time.
  v.startTimePicker()->setTime(QTime(10, 45));
  EXPECT_EQ(s.longArmStart, QDateTime(QDate(2026, 5, 10), QTime(10, 30)));
  v.stopDatePicker()->setDate(QDate(2026, 5, 1));  // before the start
  // A stop before the start is raised to equal the start, and both stop pickers are reset to show
  // that moment.
  EXPECT_EQ(s.longArmStop, s.longArmStart);
  EXPECT_EQ(v.stopDatePicker()->date(), QDate(2026, 5, 10));
  EXPECT_EQ(v.stopTimePicker()->time(), QTime(10, 30));
  // A time already on the half hour stays when another picker changes.
  v.stopDatePicker()->setDate(QDate(2026, 5, 11));
  EXPECT_EQ(s.longArmStart, QDateTime(QDate(2026, 5, 10), QTime(10, 30)));
  EXPECT_EQ(s.longArmStop, QDateTime(QDate(2026, 5, 11), QTime(10, 30)));
}

TEST(ArmScheduleView, TheServerReadsTheSameCells) {
  // The schedule row needs a real database so that the server-side TArmSchedule can load it from
  // the stored columns.
  TestDatabase db("xqm6schedview");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  TArmScheduleView v;
  TArmScheduleRecord s = weekly();
  // Adding creates the row for object 31 and fills in s.id, which the save and the select below
  // both use.
  ASSERT_TRUE(Succeeded(AddObjectSchedule(db.conn(), 31, &s.id)));
  v.bind(&s);
  drag(v, v.cellRect(0, 16).center(), v.cellRect(4, 35).center());
  drag(v, v.cellRect(6, 47).center(), v.cellRect(6, 47).center());
  // Besides the weekday block, single cells at the very end of day 6 and the very start of day 5
  // test the edges of the week.
  drag(v, v.cellRect(5, 0).center(), v.cellRect(5, 0).center());
  ASSERT_TRUE(Succeeded(SaveObjectSchedule(db.conn(), s)));
  TIterator it = db.conn().select("select * from arm_schedules where id = :id", {{"id", s.id}});
  ASSERT_TRUE(it.next());
  const std::optional<TArmSchedule> server = TArmSchedule::fromRow(it);
  ASSERT_TRUE(server.has_value());
  const QDate monday(2026, 12, 14);
  // Day 0 of the record is compared against a Monday, so the chosen date must fall on one.
  ASSERT_EQ(monday.dayOfWeek(), 1);
  int differing = 0;
  for (int d = 0; d < 7; ++d)
    for (int c = 0; c < 48; ++c) {
      // Column c covers the half hour starting at c/2 hours and (c%2)*30 minutes, and the extra 7
      // minutes sample inside it; for example, column 35 on day 4 is checked at 17:37, four days
      // after the Monday.
      const QDateTime t(monday.addDays(d), QTime(c / 2, (c % 2) * 30 + 7));
      if (server->cell(t) != s.cell(d, c)) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Monday to Friday over columns 16 to 35 is 5 days of 20 cells, plus the two single cells.
  EXPECT_EQ(ones(s).size(), 5 * 20 + 2);
  // 17:45 on the Friday falls in column 35, the last column set, while 18:00 is column 36, the
  // first one outside the block.
  EXPECT_TRUE(server->disarmAllowed(QDateTime(QDate(2026, 12, 18), QTime(17, 45))));   // Friday 17:30
  EXPECT_TRUE(server->armingRequired(QDateTime(QDate(2026, 12, 18), QTime(18, 0))));
}
