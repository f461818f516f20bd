/*
 * Tests the work statistics window and its parts. THistoryStream keeps the newest samples up to a
 * fixed count. The history drawers paint one or two streams into an image on a scale derived from
 * the largest sample. TWorkStat calls a figures callback on each refresh, adding samples even
 * while hidden but filling its labels only when visible.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "gathex/app/workstat.h"
#include "gathex/app/workstathistory.h"

namespace {

TEST(HistoryStream, KeepsTheNewest256) {
  THistoryStream s;
  // 300 samples into 256 places drop the first 44 (0 to 43), so at(0) is the oldest kept, 44, and
  // at(255) the newest, 299.
  for (int i = 0; i < 300; ++i) s.add(i);
  ASSERT_EQ(s.count(), 256);
  EXPECT_EQ(s.at(0), 44);
  EXPECT_EQ(s.at(255), 299);
  EXPECT_EQ(s.maximum(), 299);
}

TEST(HistoryDrawer, ScaleFollowsTheLargestSampleByItsStep) {
  THistoryStream a, b;
  TDoubleHistoryDrawer d(QStringLiteral("потоков"), a, b);
  QImage img(256, 100, QImage::Format_RGB32);
  struct Case {
    int sampleA, sampleB, scale;
  };
  // The scale climbs in steps of 100 to the largest sample of either stream and comes down
  // only while the largest sample plus a step stays below it.
  const Case kCases[] = {{10, 250, 300}, {10, 120, 200}, {10, 10, 100}, {450, 0, 500}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scale);
    a = THistoryStream();
    b = THistoryStream();
    for (int i = 0; i < 3; ++i) {
      a.add(c.sampleA);
      b.add(c.sampleB);
    }
    QPainter p(&img);
    d.paint(p, img.width(), img.height());
    EXPECT_EQ(d.scale(), c.scale);
  }
}

TEST(HistoryDrawer, NewestSampleAtTheRightEdge) {
  THistoryStream s;
  THistoryDrawer d(QStringLiteral("МБ"), {&s}, {QColor(0, 255, 0)});
  QImage img(256, 120, QImage::Format_RGB32);
  {
    QPainter p(&img);
    // With fewer than two samples only the black ground and grid are drawn.
    d.paint(p, img.width(), img.height());  // fewer than two samples: ground and grid only
  }
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::black));
  for (int i = 0; i < 10; ++i) s.add(50);
  {
    QPainter p(&img);
    d.paint(p, img.width(), img.height());
  }
  // f = (120 - 10) / 100 / 1.1 = 1: sample 50 lies at y = 120 - 50 - 3.
  EXPECT_EQ(img.pixelColor(254, 67), QColor(0, 255, 0));
  EXPECT_EQ(img.pixelColor(254, 30), QColor(Qt::black));
  // x = 200 lies left of the ten newest samples, which end at the right edge.
  EXPECT_NE(img.pixelColor(200, 67), QColor(0, 255, 0));  // older than the ten samples
}

TEST(WorkStat, RefreshSamplesEverySecondAndShowsFiguresWhenVisible) {
  int calls = 0;
  TWorkStat w([&]() {
    ++calls;
    TWorkStatFigures f;
    f.started = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    f.uptimeSeconds = 93784;
    f.memoryMb = 41.96;
    f.peakMemoryMb = 52.04;
    f.vistrel5 = 7;
    f.objects = 5;
    return f;
  });
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Статистика работы сервера"));
  // A hidden refresh still samples: 41.96 MB is stored as 41, while the label shows 42.0 with one
  // decimal.
  w.refresh();  // hidden: sampled, not shown
  EXPECT_EQ(w.memoryStream().at(0), 41);
  EXPECT_TRUE(w.labelText(QStringLiteral("lbUptime")).isEmpty());
  w.show();
  w.refresh();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(w.connectionStream().count(), 2);
  EXPECT_EQ(w.objectStream().at(1), 5);
  EXPECT_EQ(w.labelText(QStringLiteral("lbStarted")), QStringLiteral("02.01.2026 03:04:05"));
  // 93784 s = 86400 + 7200 + 180 + 4, i.e. 1 day 02:03:04.
  EXPECT_EQ(w.labelText(QStringLiteral("lbUptime")), QStringLiteral("1д 02:03:04"));
  EXPECT_EQ(w.labelText(QStringLiteral("lbMemory")), QStringLiteral("42.0 / 52.0"));
  // Shown as objects then vistrel5 connections.
  EXPECT_EQ(w.labelText(QStringLiteral("lbConnections")), QStringLiteral("5 / 7"));
  EXPECT_FALSE(w.grab().isNull());
}

}  // namespace
