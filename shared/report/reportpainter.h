#pragma once
#include <QPainter>
#include <QRectF>
#include <functional>

#include "shared/report/reportpage.h"

// Draws a laid-out page on any paint device (PDF, printer, preview) at dotsPerMm device pixels
// per millimetre, with the page's top left corner at the painter's origin.
void PaintReportPage(QPainter& painter, const TReportPage& page, double dotsPerMm);

// Pages are drawn in tenths of a millimetre, so that whole pixel font sizes stay close to the
// point size asked for; ReportFont is a style's font in those units. Other writers of pages (the
// PDF writer) use both to place text exactly where the painter does.
constexpr double kReportUnitsPerMm = 10;
QFont ReportFont(const TReportStyle& style);
// The box a text is set in: its item's rectangle (drawing units) less half a millimetre a side.
QRectF ReportTextBox(const QRectF& rect);
// Where a line or block of the given width starts in box for the alignment.
double ReportAlignedX(const QRectF& box, Qt::Alignment align, double width);
// Whether a one-line text is wider than its box, so that it is drawn cut with "…".
bool ReportTextIsCut(const TReportItem& item);

// Charts are drawn by this function when one is set (the widget library sets Qt Charts);
// otherwise by a plain drawing of our own. rect is in the painter's current units.
using TReportChartPainter = std::function<void(QPainter&, const QRectF&, const TReportChartData&)>;
void SetReportChartPainter(TReportChartPainter painter);
void PaintPlainChart(QPainter& painter, const QRectF& rect, const TReportChartData& chart);
// The chart painter set, or the plain drawing when none is.
void PaintReportChart(QPainter& painter, const QRectF& rect, const TReportChartData& chart);
