/*
 * Checks the layout functions that turn network data into a TSchemeScene: LayoutDtsMap for the DTS
 * map and LayoutTpScheme for one substation's scheme. A scene is a flat list of items in painting
 * order, each with a kind, texts, a rectangle or line and a colour index, plus the overall size,
 * page breaks and a hit test, substationAt. The tests pin exact pixel coordinates, so any change
 * to spacing or margins in the layout shows up here.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substationui/schemescene.h"

namespace {

// A state of 0 means the substation has no partition 1 at all; any other value is that partition's
// state.
TDtsSubstation sub(int id, const QString& name, int state, bool alarm = false) {
  TDtsSubstation s;
  s.id = id;
  s.name = name;
  s.hasPartition1 = state != 0;
  s.partition1State = state;
  s.inAlarm = alarm;
  return s;
}

// "kind caption/label @x,y wxh c<colour>" of each block, in painting order.
QStringList blocks(const TSchemeScene& s) {
  QStringList out;
  for (const TSchemeItem& i : s.items) {
    // Wires are left out here and checked separately by their line coordinates.
    if (i.kind == TSchemeKind::Connector || i.kind == TSchemeKind::Feeder) continue;
    out << QStringLiteral("%1 %2/%3 @%4,%5 %6x%7 c%8")
               .arg(int(i.kind))
               .arg(i.caption, i.label)
               .arg(i.rect.x())
               .arg(i.rect.y())
               .arg(i.rect.width())
               .arg(i.rect.height())
               .arg(i.colorIndex);
  }
  return out;
}

TEST(SchemeScene, DtsLayoutPlacesLinesAndSubstationsByTheirSteps) {
  TDts d{"Север", {TDtsLine{"В1", {sub(1, "ТП-1", 1), sub(2, "ТП-2", 3)}}, TDtsLine{"В2", {sub(3, "ТП-3", 3, true)}}}};
  // ТП-2 gets a mains failure on top of state 3, which should add a Lightning item after its Lock.
  d.lines[0].substations[1].mainsFailure = true;
  const TSchemeScene s = LayoutDtsMap({d}, DefaultMapColors());
  const int D = int(TSchemeKind::Dts), L = int(TSchemeKind::Line), T = int(TSchemeKind::Substation),
            K = int(TSchemeKind::Lock), Z = int(TSchemeKind::Lightning);
  // Traced: the line block starts at 5+121+15 = 141, ТП-1 at 141+121+15 = 277 and ТП-2 at
  // 277+121+4 = 402; ТП-2's lock sits 2 px inside its top-right corner at 402+121-18 = 505, y 12,
  // its lightning 2 px inside the top-left at 404, and the second line is 41+4 lower, at y 55.
  auto row = [](int kind, const QString& text, int x, int y, int w, int h, int c) {
    return QStringLiteral("%1 %2 @%3,%4 %5x%6 c%7").arg(kind).arg(text).arg(x).arg(y).arg(w).arg(h).arg(c);
  };
  // РТП at 5,10; lines 15 px right of it, 4 px apart; substations 15 px right of the line, 4 px apart.
  EXPECT_EQ(blocks(s), (QStringList{
                           row(D, "РТП/Север", 5, 10, 121, 41, -1),
                           row(L, "Ветка/В1", 141, 10, 121, 41, -1),
                           row(T, "ТП/ТП-1", 277, 10, 121, 41, kMapDisarmed),
                           row(T, "ТП/ТП-2", 402, 10, 121, 41, kMapArmed),
                           row(K, "/", 505, 12, 16, 16, -1),
                           row(Z, "/", 404, 12, 16, 16, -1),
                           row(L, "Ветка/В2", 141, 55, 121, 41, -1),
                           row(T, "ТП/ТП-3", 277, 55, 121, 41, kMapAlarm),
                           row(K, "/", 380, 57, 16, 16, -1),
                       }));
  // Each line's wire runs 100 px past its last substation; a vertical wire joins the lines.
  const QVector<TSchemeItem> wires = s.itemsOf(TSchemeKind::Connector);
  // Wire y 30 is the middle of a 41 px block starting at 10; wires start at 133, 8 px left of the
  // line blocks, and end 100 px past the last block: 402+121+100 = 623 for В1 and 277+121+100 =
  // 498 for В2.
  ASSERT_EQ(wires.size(), 3);
  EXPECT_EQ(wires[0].line, QLine(133, 30, 623, 30));
  EXPECT_EQ(wires[1].line, QLine(133, 75, 498, 75));
  EXPECT_EQ(wires[2].line, QLine(133, 30, 133, 75));
  // As wide as the widest line, as high as the lines, with the view's margins.
  EXPECT_EQ(s.size, QSize(628, 106));
  // Point 300,60 falls inside ТП-3 (x 277 to 397, y 55 to 95) and yields its id; 270,60 lies in
  // the gap between the line block and ТП-3, so 0 means no substation.
  EXPECT_EQ(s.substationAt(QPoint(300, 60)), 3);
  EXPECT_EQ(s.substationAt(QPoint(270, 60)), 0);
}

TEST(SchemeScene, MapViewsFollowOneAnother) {
  const TDts a{"А", {TDtsLine{"1", {sub(1, "x", 1)}}}};
  const TDts b{"Б", {TDtsLine{"1", {}}, TDtsLine{"2", {}}}};
  const TSchemeScene s = LayoutDtsMap({a, b}, DefaultMapColors());
  const QVector<TSchemeItem> dts = s.itemsOf(TSchemeKind::Dts);
  ASSERT_EQ(dts.size(), 2);
  EXPECT_EQ(dts[0].rect.topLeft(), QPoint(5, 10));
  // The second DTS starts 15 px below the bottom of the first: 10+41+15 = 66.
  EXPECT_EQ(dts[1].rect.topLeft(), QPoint(5, 10 + 41 + 15));
  EXPECT_EQ(s.size.height(), 66 + 41 + 4 + 41 + 10);
  // There is one break, 7 px above the second DTS, so a page may end between DTS groups; none
  // comes before the first.
  EXPECT_EQ(s.pageBreaks, QVector<int>{66 - 7});
}

TEST(SchemeScene, SubstationSchemeOutputsAndConsumers) {
  TTpScheme tp;
  // Only outputs 0 and 4 are set and the other four keep their defaults; output 4 has an empty
  // name and an Unknown state.
  tp.outputs[0] = {true, "Ввод, №1", TPointState::Alarm};
  tp.outputs[4] = {true, "", TPointState::Unknown};
  tp.consumers = {{true, "Школа, №5", TPointState::Quiet}, {true, "", TPointState::Unknown}};
  const TSchemeScene s = LayoutTpScheme(tp, DefaultMapColors());
  const QVector<TSchemeItem> outs = s.itemsOf(TSchemeKind::Output);
  ASSERT_EQ(outs.size(), 6);
  // Unset and Unknown outputs are expected in kMapNoEvents, yet output 4 is expected in
  // kMapZoneQuiet although its own state is Unknown, the same colour the Quiet consumer gets.
  const int kColors[6] = {kMapAlarm, kMapNoEvents, kMapNoEvents, kMapNoEvents, kMapZoneQuiet, kMapNoEvents};
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(outs[n].caption, OutputCaption(n));
    EXPECT_EQ(outs[n].colorIndex, kColors[n]);
  }
  EXPECT_EQ(outs[0].label, "Ввод, №1");
  const QVector<TSchemeItem> consumers = s.itemsOf(TSchemeKind::Consumer);
  ASSERT_EQ(consumers.size(), 2);
  // Consumers stack 5 px apart: 30+41+5 = 76.
  EXPECT_EQ(consumers[0].rect, QRect(469, 30, 334, 41));
  EXPECT_EQ(consumers[1].rect, QRect(469, 76, 334, 41));
  // A consumer's name goes in parentheses after "Потребитель" and an empty name drops them; labels
  // number the consumers from 1.
  EXPECT_EQ(consumers[0].caption, "Потребитель (Школа, №5)");
  EXPECT_EQ(consumers[0].label, "№ 1");
  EXPECT_EQ(consumers[0].colorIndex, kMapZoneQuiet);
  EXPECT_EQ(consumers[1].caption, "Потребитель");
  EXPECT_EQ(consumers[1].label, "№ 2");
  EXPECT_EQ(consumers[1].colorIndex, kMapNoEvents);
  const QVector<TSchemeItem> feeder = s.itemsOf(TSchemeKind::Feeder);
  ASSERT_EQ(feeder.size(), 1);
  EXPECT_EQ(feeder[0].line.y2(), consumers[1].rect.center().y());  // down to the middle of the last consumer
  // With consumers present there is no Text item; the next test shows that the Text appears only
  // when the list is empty.
  EXPECT_TRUE(s.itemsOf(TSchemeKind::Text).isEmpty());
  EXPECT_EQ(s.itemsOf(TSchemeKind::Transformer).size(), 2);
}

TEST(SchemeScene, SubstationSchemeWithoutConsumersSaysSoAndHasNoFeeder) {
  const TSchemeScene s = LayoutTpScheme(TTpScheme{}, DefaultMapColors());
  EXPECT_TRUE(s.itemsOf(TSchemeKind::Feeder).isEmpty());
  EXPECT_TRUE(s.itemsOf(TSchemeKind::Consumer).isEmpty());
  const QVector<TSchemeItem> texts = s.itemsOf(TSchemeKind::Text);
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0].label, "Потребители не заданы");
  // With no points set, every output falls back to kMapNoEvents.
  for (const TSchemeItem& o : s.itemsOf(TSchemeKind::Output)) EXPECT_EQ(o.colorIndex, kMapNoEvents);
}

TEST(SchemeScene, ColoursAreTheConfiguredOnes) {
  TMapColors colors = DefaultMapColors();
  colors[kMapDisarmed] = 0x0000FF;  // Windows order: red
  const TSchemeScene s = LayoutDtsMap({TDts{"А", {TDtsLine{"1", {sub(1, "x", 1)}}}}}, colors);
  ASSERT_EQ(s.itemsOf(TSchemeKind::Substation).size(), 1);
  // The configured value is read in blue-green-red byte order, so 0x0000FF becomes the red fill
  // qRgb(0xFF, 0, 0) on the disarmed substation.
  EXPECT_EQ(s.itemsOf(TSchemeKind::Substation)[0].fill, qRgb(0xFF, 0, 0));
}

}  // namespace
