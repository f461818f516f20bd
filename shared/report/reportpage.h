#pragma once
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// Look of one laid-out item. Sizes of the page model are millimetres, fonts points.
struct TReportStyle {
  QString fontFamily = QStringLiteral("DejaVu Sans");
  double fontSize = 9;
  bool bold = false;
  bool italic = false;
  QColor color = Qt::black;
  QColor background;  // invalid: none
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  int border = 0;     // 1 left, 2 top, 4 right, 8 bottom
  bool wrap = false;
};

// Values of a chart, taken from its query when the band holding it was laid out.
struct TReportChartData {
  QString type;  // bar, line, pie
  QString title;
  QStringList categories;
  QStringList seriesNames;
  QVector<QVector<double>> values;  // [series][category]
};

struct TReportItem {
  enum class Kind { Text, Picture, Line, Chart };
  Kind kind = Kind::Text;
  QRectF rect;       // on the page, millimetres from its top left corner
  QString text;      // Text: what is printed; Picture: the image file
  TReportStyle style;
  std::shared_ptr<const TReportChartData> chart;
  QString band;      // kind of the band it came from ("data", "groupHeader", ...)
  int row = 0;       // number of the band instance in the whole report (grid exports use it)
};

// One laid-out page: what the preview, the printer and every export draw.
struct TReportPage {
  int number = 1;
  QSizeF size;  // millimetres
  QVector<TReportItem> items;
  // Texts of the page's items, in order, for searching and tests.
  QStringList texts() const;
};

// Receives pages as the engine finishes them; false stops the run (cancelled).
class TReportPageSink {
 public:
  virtual ~TReportPageSink() = default;
  virtual bool addPage(TReportPage&& page) = 0;
};

// The whole report in memory: what the preview shows.
class TReportDocument : public TReportPageSink {
 public:
  bool addPage(TReportPage&& page) override {
    m_pages.push_back(std::move(page));
    return true;
  }
  const QVector<TReportPage>& pages() const { return m_pages; }
  int pageCount() const { return m_pages.size(); }
  void clear() { m_pages.clear(); }

 private:
  QVector<TReportPage> m_pages;
};
