/*
 * Draws report charts with Qt Charts. paintChart builds a QChart inside a local scene from the
 * chart's categories and value series, lays it out at a reduced size and renders that scene into
 * the target rectangle of the page painter. Pie charts take only the first value series. Any other
 * type gets a category axis and a value axis, with one bar series for "bar" and one line series
 * per value list otherwise. InstallQtChartsPainter registers paintChart through
 * SetReportChartPainter.
 */
#include "shared/reportui/reportcharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPieSeries>
#include <QValueAxis>

#include "shared/report/reportpainter.h"

namespace {

void paintChart(QPainter& p, const QRectF& rect, const TReportChartData& data) {
  QGraphicsScene scene;
  auto* chart = new QChart;  // the scene owns it
  chart->setTitle(data.title);
  chart->setAnimationOptions(QChart::NoAnimation);
  if (data.type == u"pie" && !data.values.isEmpty()) {
    auto* s = new QPieSeries;
    // Slice i takes category i and the i-th value of the first series; the other series are
    // ignored.
    for (int i = 0; i < data.categories.size(); ++i) s->append(data.categories[i], data.values[0][i]);
    s->setLabelsVisible(true);
    chart->addSeries(s);
  } else {
    auto* axisX = new QBarCategoryAxis;
    axisX->append(data.categories);
    auto* axisY = new QValueAxis;
    double maxV = 0;
    for (const auto& v : data.values)
      for (double d : v) maxV = qMax(maxV, d);
    // The axis ends 10% above the largest value, so a maximum of 50 gives 0..55. With no values,
    // or none above 0, the range is 0..1.
    axisY->setRange(0, maxV > 0 ? maxV * 1.1 : 1);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    if (data.type == u"bar") {
      auto* s = new QBarSeries;
      for (int k = 0; k < data.values.size(); ++k) {
        auto* set = new QBarSet(data.seriesNames.value(k));
        for (double d : data.values[k]) *set << d;
        s->append(set);
      }
      chart->addSeries(s);
      s->attachAxis(axisX);
      s->attachAxis(axisY);
    } else {
      for (int k = 0; k < data.values.size(); ++k) {
        auto* s = new QLineSeries;
        s->setName(data.seriesNames.value(k));
        // x is the value's index, which is the position of the matching category on the category
        // axis.
        for (int i = 0; i < data.values[k].size(); ++i) s->append(i, data.values[k][i]);
        chart->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY);
      }
    }
  }
  // Laid out at a screen-like size (in tenths of a millimetre the fonts would be tiny), then
  // scaled into the item's rectangle.
  const QSizeF layoutSize(rect.width() / 10 * 4, rect.height() / 10 * 4);
  // The layout size is 40% of the rectangle, so a 100-wide rectangle lays out at 40. The scene
  // rectangle matches it, so render maps exactly the chart onto rect.
  chart->resize(layoutSize);
  scene.addItem(chart);
  scene.setSceneRect(QRectF(QPointF(0, 0), layoutSize));
  scene.render(&p, rect, scene.sceneRect());
}

}  // namespace

void InstallQtChartsPainter() { SetReportChartPainter(paintChart); }
