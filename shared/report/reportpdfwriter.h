#pragma once
#include <QColor>
#include <QHash>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

#include "shared/report/pdfcontent.h"
#include "shared/report/reportpage.h"

class TPdfDocument;
class TPdfFont;
class QPainterPath;

// Draws laid-out pages into our own PDF document as PaintReportPage draws them on a painter: the
// same items in the same order at the same places (backgrounds, text, pictures, lines, charts,
// then all borders), written as PDF operators. Text is set in embedded subsets of the TrueType
// fonts the painter would use; each page's content is built in memory and written when done.
class TReportPdfWriter {
 public:
  explicit TReportPdfWriter(TPdfDocument& doc);
  ~TReportPdfWriter();
  // Whether every font of the page can be embedded (the face has TrueType outlines).
  bool embedsFontsOf(const TReportPage& page);
  void addPage(const TReportPage& page);
  // Writes the fonts, whose subsets are known now.
  void finish();

 private:
  struct StyleFont;
  struct Picture {
    int id = 0;  // 0: the file gave no image
    QSize size;
  };
  struct Segment {
    double at, from, to;  // a horizontal (at = y) or vertical (at = x) border line
  };

  StyleFont& styleFont(const TReportStyle& style);
  void drawText(const TReportItem& item, const QRectF& r);
  void drawWrapped(const TReportItem& item, const QRectF& box, StyleFont& font);
  void drawLine(const QString& text, StyleFont& font, double x, double baseline);
  void drawGlyphs(int face, double size, const QByteArray& show, double x, double baseline);
  void drawOutline(const QString& text, StyleFont& font, double x, double baseline);
  void drawImage(int id, const QRectF& r);
  void drawChart(const TReportChartData& chart, const QRectF& r);
  void drawBorders();
  void appendPath(const QPainterPath& path);
  void endText();
  void setFill(const QColor& colour);
  void setStroke(const QColor& colour, double width);
  void setAlpha(int alpha);
  QByteArray resources() const;

  TPdfDocument& m_doc;
  std::vector<std::unique_ptr<TPdfFont>> m_faces;
  QHash<QString, int> m_faceOf;  // face identity -> index in m_faces, -1: cannot be embedded
  QHash<QString, std::shared_ptr<StyleFont>> m_styles;
  StyleFont* m_lastFont = nullptr;
  StyleFont* m_pageFont = nullptr;  // font of the page's last text item: charts start from it
  TReportStyle m_lastStyle;
  QHash<QString, Picture> m_pictures;
  QSizeF m_pageMm;
  QSizeF m_pagePt;

  // State of the page being written.
  TPdfContent m_content;
  bool m_inText = false;
  bool m_textPlaced = false;
  double m_textX = 0, m_textY = 0;
  int m_font = -1;
  double m_fontSize = 0;
  QRgb m_fill = 0, m_stroke = 0;
  bool m_fillSet = false, m_strokeSet = false;
  double m_lineWidth = -1;
  int m_alpha = 255;
  std::vector<int> m_pageFonts, m_pageImages, m_pageAlphas;
  std::vector<Segment> m_horizontal, m_vertical;
};
