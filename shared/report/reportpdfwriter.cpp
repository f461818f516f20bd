#include "shared/report/reportpdfwriter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "shared/report/pdfdocument.h"
#include "shared/report/pdffont.h"
#include "shared/report/pdfimage.h"
#include "shared/report/reportpainter.h"

namespace {

// Page content is deflated at a fast level: on a long table report levels 1 to 3 cost the same
// (under a third of the writer's time), level 6 costs the writer 30 % more for a file 7 % smaller.
constexpr int kContentLevel = 2;
constexpr double kPtPerUnit = 72.0 / 25.4 / kReportUnitsPerMm;
constexpr double kChartDpi = 300;
constexpr double kBorderWidth = 2;  // 0.2 mm, the painter's border pen
constexpr double kLineWidth = 3;    // 0.3 mm, its line pen
constexpr double kSame = 1e-6;

// Text positions are written relative to each other, rounded as they are written, so that
// rounding errors do not add up along a page.
double rounded(double v) { return std::round(v * 100) / 100; }

void addUnique(std::vector<int>& list, int value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool sameFont(const TReportStyle& a, const TReportStyle& b) {
  return a.fontFamily == b.fontFamily && a.fontSize == b.fontSize && a.bold == b.bold && a.italic == b.italic;
}

void appendName(QByteArray& out, char prefix, int number) {
  out.append('/');
  out.append(prefix);
  AppendPdfNumber(out, number, 0);
}

void appendReference(QByteArray& out, int id) {
  out.append(' ');
  AppendPdfNumber(out, id, 0);
  out.append(" 0 R");
}

}  // namespace

// A style's font as the painter makes it, with the metrics the painter places text by.
struct TReportPdfWriter::StyleFont {
  explicit StyleFont(const QFont& f) : font(f), metrics(f), ascent(metrics.ascent()), descent(metrics.descent()) {}
  QFont font;
  QFontMetricsF metrics;
  double ascent, descent;  // asked once: each call goes through Qt's font engine lookup
  int face = -1;  // index of the embedded face; -1: drawn as outlines
  double size = 0;
};

TReportPdfWriter::TReportPdfWriter(TPdfDocument& doc) : m_doc(doc) {}
TReportPdfWriter::~TReportPdfWriter() = default;

TReportPdfWriter::StyleFont& TReportPdfWriter::styleFont(const TReportStyle& s) {
  if (m_lastFont && sameFont(s, m_lastStyle)) return *m_lastFont;
  const QString key = s.fontFamily + QLatin1Char('/') + QString::number(s.fontSize) + (s.bold ? u'b' : u'-') +
                      (s.italic ? u'i' : u'-');
  auto it = m_styles.find(key);
  if (it == m_styles.end()) {
    auto font = std::make_shared<StyleFont>(ReportFont(s));
    font->size = font->font.pixelSize();
    const QRawFont raw = QRawFont::fromFont(font->font);
    const QString face = raw.familyName() + QLatin1Char('/') + raw.styleName() + QLatin1Char('/') +
                         QString::number(raw.weight()) + QLatin1Char('/') + QString::number(int(raw.style()));
    auto known = m_faceOf.constFind(face);
    if (known == m_faceOf.cend()) {
      std::unique_ptr<TPdfFont> pdf = TPdfFont::create(raw, m_doc.reserve());
      int index = -1;
      if (pdf) {
        index = int(m_faces.size());
        m_faces.push_back(std::move(pdf));
      }
      known = m_faceOf.insert(face, index);
    }
    font->face = *known;
    it = m_styles.insert(key, std::move(font));
  }
  m_lastFont = it->get();
  m_lastStyle = s;
  return *m_lastFont;
}

bool TReportPdfWriter::embedsFontsOf(const TReportPage& page) {
  for (const TReportItem& item : page.items)
    if (item.kind == TReportItem::Kind::Text && styleFont(item.style).face < 0) return false;
  return true;
}

void TReportPdfWriter::addPage(const TReportPage& page) {
  QSizeF mm = page.size.isEmpty() ? QSizeF(210, 297) : page.size;
  if (mm != m_pageMm) {
    // Sized as Qt sizes a page (a standard size when it is one), so both writers give the same box.
    m_pageMm = mm;
    m_pagePt = QPageSize(mm, QPageSize::Millimeter).sizePoints();
  }
  m_content.clear();
  m_content.reserve(64 * 1024);
  m_inText = false;
  m_font = -1;
  m_fillSet = m_strokeSet = false;
  m_lineWidth = -1;
  m_alpha = 255;
  m_pageFonts.clear();
  m_pageImages.clear();
  m_pageAlphas.clear();
  m_horizontal.clear();
  m_vertical.clear();
  m_pageFont = nullptr;

  // Page units are the painter's (tenths of a millimetre, y down); caps square as Qt's pens.
  m_content.num(kPtPerUnit, 6).num(0).num(0).num(-kPtPerUnit, 6).num(0).num(m_pagePt.height(), 3).op("cm 2 J");

  for (const TReportItem& item : page.items) {
    const QRectF r(item.rect.x() * kReportUnitsPerMm, item.rect.y() * kReportUnitsPerMm,
                   item.rect.width() * kReportUnitsPerMm, item.rect.height() * kReportUnitsPerMm);
    if (item.style.background.isValid()) {
      endText();
      setFill(item.style.background);
      m_content.num(r.x()).num(r.y()).num(r.width()).num(r.height()).op("re f");
    }
    switch (item.kind) {
      case TReportItem::Kind::Text:
        drawText(item, r);
        break;
      case TReportItem::Kind::Picture: {
        auto it = m_pictures.find(item.text);
        if (it == m_pictures.end()) {
          const QImage image(item.text);
          it = m_pictures.insert(item.text, {image.isNull() ? 0 : WritePdfImage(m_doc, image), image.size()});
        }
        if (it->id) drawImage(it->id, QRectF(r.topLeft(), QSizeF(it->size.scaled(r.size().toSize(), Qt::KeepAspectRatio))));
        break;
      }
      case TReportItem::Kind::Line: {
        endText();
        setStroke(item.style.color, kLineWidth);
        const QPointF end = r.height() < r.width() ? QPointF(r.right(), r.top()) : QPointF(r.left(), r.bottom());
        m_content.num(r.left()).num(r.top()).op("m").num(end.x()).num(end.y()).op("l S");
        break;
      }
      case TReportItem::Kind::Chart:
        if (item.chart) drawChart(*item.chart, r);
        break;
    }
    if (const int b = item.style.border) {
      if (b & 1) m_vertical.push_back({r.left(), r.top(), r.bottom()});
      if (b & 2) m_horizontal.push_back({r.top(), r.left(), r.right()});
      if (b & 4) m_vertical.push_back({r.right(), r.top(), r.bottom()});
      if (b & 8) m_horizontal.push_back({r.bottom(), r.left(), r.right()});
    }
  }
  drawBorders();
  endText();
  m_doc.addPage(m_pagePt, QByteArrayView(m_content.data().data(), qsizetype(m_content.data().size())), resources(), kContentLevel);
}

void TReportPdfWriter::drawText(const TReportItem& item, const QRectF& r) {
  StyleFont& f = styleFont(item.style);
  m_pageFont = &f;
  if (item.text.isEmpty()) return;
  setFill(item.style.color.isValid() ? item.style.color : QColor(Qt::black));
  const QRectF box = ReportTextBox(r);
  if (item.style.wrap) {
    drawWrapped(item, box, f);
    return;
  }
  // One line, centred vertically by the font's metrics, cut with "…" when too wide.
  const double baseline = box.top() + (box.height() + f.ascent - f.descent) / 2;
  if (f.face < 0) {
    QString text = item.text;
    if (f.metrics.horizontalAdvance(text) > box.width()) text = f.metrics.elidedText(text, Qt::ElideRight, box.width());
    drawOutline(text, f, ReportAlignedX(box, item.style.align, f.metrics.horizontalAdvance(text)), baseline);
    return;
  }
  TPdfFont& face = *m_faces[size_t(f.face)];
  const TPdfFont::Encoded* e = &face.encode(item.text);
  double w = e->width * f.size / 1000.0;
  if (w > box.width()) {
    e = &face.encode(face.elide(item.text, int(std::floor(box.width() * 1000.0 / f.size))));
    w = e->width * f.size / 1000.0;
  }
  drawGlyphs(f.face, f.size, e->show, ReportAlignedX(box, item.style.align, w), baseline);
}

// Wrapped text is broken into lines by Qt's word wrap and placed as QPainter::drawText places
// the lines of a rectangle: lines on whole units apart, the block aligned in the box, clipped to
// the box when it does not fit.
void TReportPdfWriter::drawWrapped(const TReportItem& item, const QRectF& box, StyleFont& f) {
  QString text = item.text;
  for (QChar& c : text) {
    if (c == u'\r' || c == u'\t') c = u' ';
    else if (c == u'\n') c = QChar::LineSeparator;
  }
  QTextLayout layout(text, f.font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  option.setAlignment(Qt::AlignLeft);
  layout.setTextOption(option);
  const double leading = f.metrics.leading();
  double height = -leading, width = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(qMax(0.0, box.width()));
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    width = qMax(width, line.naturalTextWidth());
    if (height >= box.height()) break;
  }
  layout.endLayout();

  const Qt::Alignment align = item.style.align;
  double top = box.top();
  if (align & Qt::AlignBottom) top += box.height() - height;
  else if (align & Qt::AlignVCenter) top += (box.height() - height) / 2;
  const QRectF bounds(ReportAlignedX(box, align, width), top, width, height);
  const bool clip = !box.contains(bounds);
  const int font = m_font, alpha = m_alpha;
  const double fontSize = m_fontSize, lineWidth = m_lineWidth;
  const QRgb fill = m_fill, stroke = m_stroke;
  const bool fillSet = m_fillSet, strokeSet = m_strokeSet;
  if (clip) {
    endText();
    m_content.op("q").num(box.x()).num(box.y()).num(box.width()).num(box.height()).op("re W n");
  }
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    QString part = text.mid(line.textStart(), line.textLength());
    qsizetype n = part.size();
    while (n > 0 && part.at(n - 1).isSpace()) --n;
    part.truncate(n);
    if (part.isEmpty()) continue;
    double w;
    if (f.face >= 0) w = m_faces[size_t(f.face)]->encode(part).width * f.size / 1000.0;
    else w = f.metrics.horizontalAdvance(part);
    drawLine(part, f, ReportAlignedX(box, align, w), top + line.y() + line.ascent());
  }
  if (clip) {
    endText();
    m_content.op("Q");
    // The state before "q" is back.
    m_font = font;
    m_fontSize = fontSize;
    m_alpha = alpha;
    m_lineWidth = lineWidth;
    m_fill = fill;
    m_stroke = stroke;
    m_fillSet = fillSet;
    m_strokeSet = strokeSet;
  }
}

void TReportPdfWriter::drawLine(const QString& text, StyleFont& f, double x, double baseline) {
  if (f.face < 0) drawOutline(text, f, x, baseline);
  else drawGlyphs(f.face, f.size, m_faces[size_t(f.face)]->encode(text).show, x, baseline);
}

void TReportPdfWriter::drawGlyphs(int face, double size, const QByteArray& show, double x, double baseline) {
  if (!m_inText) {
    m_content.op("BT");
    m_inText = true;
    m_textPlaced = false;
  }
  if (face != m_font || size != m_fontSize) {
    m_content.name('F', face).num(size).op("Tf");
    m_font = face;
    m_fontSize = size;
    addUnique(m_pageFonts, face);
  }
  x = rounded(x);
  baseline = rounded(baseline);
  if (!m_textPlaced) {
    // Text space flipped back upright in the page's y-down units.
    m_content.raw("1 0 0 -1 ").num(x).num(baseline).op("Tm");
    m_textPlaced = true;
  } else {
    m_content.num(x - m_textX).num(m_textY - baseline).op("Td");
  }
  m_textX = x;
  m_textY = baseline;
  m_content.raw(show).raw("\n");
}

void TReportPdfWriter::drawOutline(const QString& text, StyleFont& f, double x, double baseline) {
  // A face without TrueType outlines met after the first page: its text is drawn as shapes.
  endText();
  QPainterPath path;
  path.addText(QPointF(x, baseline), f.font, text);
  appendPath(path);
  m_content.op(path.fillRule() == Qt::WindingFill ? "f" : "f*");
}

void TReportPdfWriter::appendPath(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      m_content.num(e.x).num(e.y).op("m");
    } else if (e.isLineTo()) {
      m_content.num(e.x).num(e.y).op("l");
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      m_content.num(e.x).num(e.y).num(c2.x).num(c2.y).num(end.x).num(end.y).op("c");
      i += 2;
    }
  }
}

void TReportPdfWriter::drawImage(int id, const QRectF& r) {
  endText();
  setAlpha(255);
  // The image's unit square, its first row at the top of r.
  m_content.op("q").num(r.width()).num(0).num(0).num(-r.height()).num(r.x()).num(r.bottom()).raw("cm ");
  m_content.name('I', id).op("Do Q");
  addUnique(m_pageImages, id);
}

void TReportPdfWriter::drawChart(const TReportChartData& chart, const QRectF& r) {
  // Drawn by the report's chart painter on an image at print resolution, in the painter's units.
  const double pixelsPerUnit = kChartDpi / 25.4 / kReportUnitsPerMm;
  const QSize pixels(qMax(1, qRound(r.width() * pixelsPerUnit)), qMax(1, qRound(r.height() * pixelsPerUnit)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDotsPerMeterX(qRound(kChartDpi / 0.0254));
  image.setDotsPerMeterY(qRound(kChartDpi / 0.0254));
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The painter draws a chart with the font its last text left set; so does this.
    if (m_pageFont) p.setFont(m_pageFont->font);
    p.scale(pixels.width() / r.width(), pixels.height() / r.height());
    PaintReportChart(p, QRectF(QPointF(0, 0), r.size()), chart);
  }
  drawImage(WritePdfImage(m_doc, image), r);
}

void TReportPdfWriter::drawBorders() {
  if (m_horizontal.empty() && m_vertical.empty()) return;
  endText();
  setStroke(Qt::black, kBorderWidth);
  // All borders are one path under one pen with square caps, so lines that touch or overlap on
  // one line can be merged: they cover the same, and a grid of cells gets one line per row.
  auto append = [&](std::vector<Segment>& list, bool horizontal) {
    for (Segment& s : list)
      if (s.from > s.to) std::swap(s.from, s.to);
    std::sort(list.begin(), list.end(), [](const Segment& a, const Segment& b) {
      return a.at < b.at - kSame || (a.at <= b.at + kSame && a.from < b.from);
    });
    for (size_t i = 0; i < list.size();) {
      Segment run = list[i++];
      while (i < list.size() && std::abs(list[i].at - run.at) <= kSame && list[i].from <= run.to + kSame)
        run.to = qMax(run.to, list[i++].to);
      if (horizontal) m_content.num(run.from).num(run.at).op("m").num(run.to).num(run.at).op("l");
      else m_content.num(run.at).num(run.from).op("m").num(run.at).num(run.to).op("l");
    }
  };
  append(m_horizontal, true);
  append(m_vertical, false);
  m_content.op("S");
}

void TReportPdfWriter::endText() {
  if (!m_inText) return;
  m_content.op("ET");
  m_inText = false;
}

void TReportPdfWriter::setFill(const QColor& colour) {
  const QRgb rgb = colour.rgba();
  setAlpha(qAlpha(rgb));
  if (m_fillSet && (rgb & 0xffffff) == (m_fill & 0xffffff)) return;
  m_content.num(qRed(rgb) / 255.0, 3).num(qGreen(rgb) / 255.0, 3).num(qBlue(rgb) / 255.0, 3).op("rg");
  m_fill = rgb;
  m_fillSet = true;
}

void TReportPdfWriter::setStroke(const QColor& colour, double width) {
  const QRgb rgb = colour.isValid() ? colour.rgba() : qRgb(0, 0, 0);
  setAlpha(qAlpha(rgb));
  if (!m_strokeSet || (rgb & 0xffffff) != (m_stroke & 0xffffff)) {
    m_content.num(qRed(rgb) / 255.0, 3).num(qGreen(rgb) / 255.0, 3).num(qBlue(rgb) / 255.0, 3).op("RG");
    m_stroke = rgb;
    m_strokeSet = true;
  }
  if (width != m_lineWidth) {
    m_content.num(width).op("w");
    m_lineWidth = width;
  }
}

void TReportPdfWriter::setAlpha(int alpha) {
  if (alpha == m_alpha) return;
  m_content.name('G', alpha).op("gs");
  addUnique(m_pageAlphas, alpha);
  m_alpha = alpha;
}

QByteArray TReportPdfWriter::resources() const {
  QByteArray r("<<");
  if (!m_pageFonts.empty()) {
    r.append(" /Font <<");
    for (int face : m_pageFonts) {
      r.append(' ');
      appendName(r, 'F', face);
      appendReference(r, m_faces[size_t(face)]->objectId());
    }
    r.append(" >>");
  }
  if (!m_pageImages.empty()) {
    r.append(" /XObject <<");
    for (int id : m_pageImages) {
      r.append(' ');
      appendName(r, 'I', id);
      appendReference(r, id);
    }
    r.append(" >>");
  }
  if (!m_pageAlphas.empty()) {
    r.append(" /ExtGState <<");
    for (int alpha : m_pageAlphas) {
      r.append(' ');
      appendName(r, 'G', alpha);
      r.append(" << /ca ");
      AppendPdfNumber(r, alpha / 255.0, 3);
      r.append(" /CA ");
      AppendPdfNumber(r, alpha / 255.0, 3);
      r.append(" >>");
    }
    r.append(" >>");
  }
  r.append(" >>");
  return r;
}

void TReportPdfWriter::finish() {
  for (const auto& face : m_faces) face->write(m_doc);
}
