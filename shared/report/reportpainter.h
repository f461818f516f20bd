#pragma once
#include <QPainter>
#include <QRectF>
#include <functional>

#include "shared/report/reportpage.h"

// Draws a laid-out page on any paint device (PDF, printer, preview) at dotsPerMm device pixels
// per millimetre, with the page's top left corner at the painter's origin.
void PaintReportPage(QPainter& painter, const TReportPage& page, double dotsPerMm);

// Charts are drawn by this function when one is set (the widget library sets Qt Charts);
// otherwise by a plain drawing of our own. rect is in the painter's current units.
using TReportChartPainter = std::function<void(QPainter&, const QRectF&, const TReportChartData&)>;
void SetReportChartPainter(TReportChartPainter painter);
void PaintPlainChart(QPainter& painter, const QRectF& rect, const TReportChartData& chart);
