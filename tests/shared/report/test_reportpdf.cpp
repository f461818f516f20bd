// The PDF export read back by poppler and qpdf: text at the places the painter puts it (aligned,
// elided, wrapped), the drawing (backgrounds, borders, lines, pictures, charts) on rendered pages,
// embedded font subsets, the file's structure, and the fall-back to Qt's writer.
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/report/reportpainter.h"
#include "shared/report/reportpdf.h"
#include "tests/support/programrun.h"

namespace {

// Millimetres per PDF point. A point is 1/72 inch and an inch is 25.4 mm, so 72 pt become 25.4 mm.
// pdftotext gives its boxes in points, and they are turned into millimetres with this.
constexpr double kMmPerPt = 25.4 / 72;

// With no alignment given, the text sits at the left of its box and is centred vertically. The
// rectangle is in millimetres from the page's top left corner.
TReportItem Text(const QRectF& mm, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  TReportItem item;
  item.rect = mm;
  item.text = text;
  item.style.align = align;
  return item;
}

// Every page is 210 by 297 millimetres, which is A4 portrait. The page number defaults to 1, and
// the items are moved in.
TReportPage Page(QVector<TReportItem> items, int number = 1) {
  TReportPage page;
  page.number = number;
  page.size = QSizeF(210, 297);
  page.items = std::move(items);
  return page;
}

// The page drawn the way the export drew it before it had a writer of its own: Qt's PDF writer
// and the report painter. What the painter shows is what the export must show.
void WriteWithPainter(const TReportPage& page, const QString& path) {
  QPdfWriter writer(path);
  // At 300 dots per inch with no margins, the painter's scale of 300 / 25.4 (about 11.81 device
  // units per millimetre) maps the page's millimetres onto the whole sheet. For example, x = 20 mm
  // lands near unit 236.
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
  QPainter p(&writer);
  PaintReportPage(p, page, 300 / 25.4);
}

// A single word as pdftotext reports it, with its box already converted to millimetres.
struct Word {
  QString text;
  QRectF mm;
};

// Words of each page with their boxes in millimetres from the top left corner.
QVector<QVector<Word>> Words(const QString& pdf) {
  // With -bbox, pdftotext writes an XHTML listing: one page element per page and one word element
  // per word, each word carrying its box in points. The "-" argument sends the listing to standard
  // output.
  const ProgramRun run = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  // "rror" matches both "Error" and "error" in poppler's messages. So a reported error fails the
  // test even when the exit code is 0.
  EXPECT_FALSE(run.err.contains(QStringLiteral("rror"))) << run.err.toStdString();
  QVector<QVector<Word>> pages;
  // One pattern matches either the start of a page element or a whole word element. For a word,
  // the captures are xMin, yMin, xMax, yMax and the text. The pattern is static, so it is compiled
  // once.
  static const QRegularExpression kLine(
      QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  auto it = kLine.globalMatch(run.out);
  while (it.hasNext()) {
    const auto m = it.next();
    // A page marker opens a new list, so words are grouped by page in the order pdftotext prints
    // them.
    if (m.captured(0).startsWith(QStringLiteral("<page"))) {
      pages.push_back({});
      continue;
    }
    // Words that come before any page marker have no page to belong to and are dropped.
    if (pages.isEmpty()) continue;
    const double left = m.captured(1).toDouble(), top = m.captured(2).toDouble();
    const double right = m.captured(3).toDouble(), bottom = m.captured(4).toDouble();
    QString text = m.captured(5);
    // The word text is XML-escaped, and these four entities are turned back so that quotes and
    // angle brackets compare with the source. "&amp;" is replaced last, so "&amp;lt;" becomes
    // "&lt;" and not "<".
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Both corners are scaled from points to millimetres. For example, xMin 56.69 pt gives 20.0
    // mm.
    pages.back().push_back({text, QRectF(QPointF(left, top) * kMmPerPt, QPointF(right, bottom) * kMmPerPt)});
  }
  return pages;
}

// The words whose middle lies in rect, in reading order, as one line: its text and its box.
Word LineIn(const QVector<Word>& words, const QRectF& rect) {
  // If no word lies in the rectangle, the line stays as it is here: empty text and a null box.
  Word line;
  for (const Word& w : words) {
    // Only the word's centre is tested. A word that overhangs the rectangle still counts, and a
    // neighbour whose centre lies outside does not.
    if (!rect.contains(w.mm.center())) continue;
    // Words are joined with single spaces in pdftotext's order. The first word's box starts the
    // union, and each later word's box widens it.
    line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + w.text;
    line.mm = line.mm.isNull() ? w.mm : line.mm.united(w.mm);
  }
  return line;
}

// One page rendered at 10 pixels per millimetre.
QImage Render(const QString& pdf, int page, const QString& prefix) {
  // 254 dpi is 10 pixels per millimetre (254 / 25.4), so an A4 page renders at 2100 by 2970
  // pixels. Equal -f and -l values render only that page, and -singlefile writes prefix.png with
  // no page suffix.
  const ProgramRun run = RunProgram(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, prefix});
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  // RGB32 makes pixel() return plain opaque RGB values, which the colour probes compare.
  return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}
// Converts millimetres to pixels at 10 px/mm, rounded. For example, (55, 21) mm reads pixel (550,
// 210).
QRgb At(const QImage& image, double xMm, double yMm) { return image.pixel(qRound(xMm * 10), qRound(yMm * 10)); }

// Returns pdfinfo's text report, and the tests search its labelled fields (Pages, Title, Producer,
// page size) as plain text.
QString Info(const QString& pdf) {
  const ProgramRun run = RunProgram(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  return run.out;
}

class ReportPdf : public ::testing::Test {
 protected:
  // Every test writes into this temporary directory, so a directory that could not be made stops
  // the test at once.
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  // The path is returned even when the export fails. The failure is reported with its message, and
  // the read-back checks that follow then fail on their own.
  QString write(const QVector<TReportPage>& pages, const QString& name, const QString& title = QStringLiteral("r")) {
    const TResult r = ExportReportPdf(pages, path(name), title);
    EXPECT_TRUE(r.ok()) << r.text().toStdString();
    return path(name);
  }
  QTemporaryDir m_dir;
};

TEST_F(ReportPdf, TextIsAlignedAndElidedWhereThePainterPutsIt) {
  struct Case {
    const char* name;
    QRectF rect;
    QString text;
    Qt::Alignment align;
    QString readBack;  // empty: the text itself
  };
  const Case kCases[] = {
      {"latin left", QRectF(20, 20, 90, 8), QStringLiteral("Hello, quick brown fox 42"), Qt::AlignLeft, {}},
      {"cyrillic left", QRectF(20, 35, 90, 8), QStringLiteral("Съешь же ещё этих мягких булок"), Qt::AlignLeft, {}},
      {"right", QRectF(20, 50, 120, 8), QStringLiteral("Итого: 1 234,50"), Qt::AlignRight, {}},
      {"centre", QRectF(20, 65, 120, 8), QStringLiteral("Центр страницы"), Qt::AlignHCenter, {}},
      {"kerned right", QRectF(80, 95, 120, 8), QStringLiteral("AVATAR Tyre WAVE"), Qt::AlignRight, {}},
      {"elided", QRectF(20, 80, 40, 8), QStringLiteral("Восстановление: контрольное сообщение"), Qt::AlignLeft,
       QStringLiteral("Восстановление: кон…")},
      {"elided right", QRectF(120, 80, 40, 8), QStringLiteral("Restore: periodic test report"), Qt::AlignRight,
       QStringLiteral("Restore: periodic t…")},
  };
  QVector<TReportItem> items;
  // Every case is centred vertically, whatever its horizontal alignment.
  for (const Case& c : kCases) items.push_back(Text(c.rect, c.text, c.align | Qt::AlignVCenter));
  // Only the last case, "elided right", is bold, so bold advances are checked against the painter
  // too.
  items.back().style.bold = true;
  const TReportPage page = Page(items);
  const QString ours = write({page}, QStringLiteral("ours.pdf"));
  WriteWithPainter(page, path(QStringLiteral("painter.pdf")));
  const auto oursWords = Words(ours);
  const auto painterWords = Words(path(QStringLiteral("painter.pdf")));
  ASSERT_EQ(oursWords.size(), 1);
  ASSERT_EQ(painterWords.size(), 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Word line = LineIn(oursWords[0], c.rect);
    // For the elided cases, the expected text is cut where the box ran out and ends with an
    // ellipsis.
    const QString expected = c.readBack.isEmpty() ? c.text : c.readBack;
    EXPECT_EQ(line.text.toStdString(), expected.toStdString());
    // Inside the box shrunk by half a millimetre each side, placed by the alignment.
    const QRectF box = c.rect.adjusted(0.5, 0, -0.5, 0);
    // The aligned edge must be within 0.1 mm of the padded box. Separately, for every alignment
    // the right end may pass the padded edge by at most 0.05 mm, which is what catches an elision
    // that left the text too long.
    if (c.align & Qt::AlignRight) EXPECT_NEAR(line.mm.right(), box.right(), 0.1);
    else if (c.align & Qt::AlignHCenter) EXPECT_NEAR(line.mm.center().x(), box.center().x(), 0.1);
    else EXPECT_NEAR(line.mm.left(), box.left(), 0.1);
    EXPECT_LE(line.mm.right(), box.right() + 0.05);
    // The middle of the text must be within 0.3 mm of the box's vertical centre.
    EXPECT_NEAR(line.mm.center().y(), c.rect.center().y(), 0.3);
    // Where the painter put the same text.
    const Word painted = LineIn(painterWords[0], c.rect);
    EXPECT_EQ(painted.text.toStdString(), expected.toStdString());
    // Both ends must agree with the painter's within 0.4 mm. So the total width, including kerning
    // in the "AVATAR" case, must match, not only the aligned edge.
    EXPECT_NEAR(line.mm.left(), painted.mm.left(), 0.4);
    EXPECT_NEAR(line.mm.right(), painted.mm.right(), 0.4);
    EXPECT_NEAR(line.mm.center().y(), painted.mm.center().y(), 0.3);
  }
}

TEST_F(ReportPdf, WrappedTextBreaksLikeThePainterInsideItsBox) {
  const QString text = QStringLiteral(
      "Объект снят с охраны пользователем 12 после тревоги; the panel reported a periodic test and a low battery");
  struct Case {
    const char* name;
    Qt::Alignment align;
  };
  const Case kCases[] = {{"left top", Qt::AlignLeft | Qt::AlignTop}, {"right centre", Qt::AlignRight | Qt::AlignVCenter}};
  // Both cases write to the same two file names, so each pass overwrites the files of the one
  // before it before reading them back.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The box is 45 mm wide, narrow enough that the sentence must break over several lines inside
    // its 40 mm height.
    const QRectF rect(30, 30, 45, 40);
    TReportItem item = Text(rect, text, c.align);
    item.style.wrap = true;
    const TReportPage page = Page({item});
    const QString ours = write({page}, QStringLiteral("wrap.pdf"));
    WriteWithPainter(page, path(QStringLiteral("wrap-painter.pdf")));
    const auto oursWords = Words(ours);
    const auto painterWords = Words(path(QStringLiteral("wrap-painter.pdf")));
    ASSERT_EQ(oursWords.size(), 1);
    ASSERT_EQ(painterWords.size(), 1);
    QStringList all;
    for (const Word& w : oursWords[0]) {
      all << w.text;
      // Each word must lie inside the box less half a millimetre of padding on each side, with
      // 0.05 mm tolerance.
      EXPECT_GE(w.mm.left(), rect.left() + 0.5 - 0.05) << w.text.toStdString();
      EXPECT_LE(w.mm.right(), rect.right() - 0.5 + 0.05) << w.text.toStdString();
      EXPECT_TRUE(rect.contains(w.mm.center())) << w.text.toStdString();
    }
    // Joining every word with spaces must give the source text back, so wrapping loses, splits or
    // elides nothing.
    EXPECT_EQ(all.join(u' ').toStdString(), text.toStdString());
    // The same words on the same lines as the painter's, lines at the same heights.
    ASSERT_EQ(oursWords[0].size(), painterWords[0].size());
    int lines = 1;
    for (int i = 0; i < oursWords[0].size(); ++i) {
      const Word& a = oursWords[0][i];
      const Word& b = painterWords[0][i];
      EXPECT_EQ(a.text.toStdString(), b.text.toStdString());
      EXPECT_NEAR(a.mm.center().y(), b.mm.center().y(), 0.3) << a.text.toStdString();
      // A new line is counted when a word's top lies below the previous word's bottom less 0.5 mm.
      // For example, a previous bottom of 38.2 and a top of 38.9 is past 37.7, so the word starts
      // a new line.
      if (i > 0 && a.mm.top() > oursWords[0][i - 1].mm.bottom() - 0.5) ++lines;
      if (c.align & Qt::AlignRight) {
        // A word ends its line when it is the last word, or when the next word is on a lower line.
        // With right alignment, only these words must end at the padded right edge.
        const bool lastOfLine = i + 1 == oursWords[0].size() || oursWords[0][i + 1].mm.top() > a.mm.bottom() - 0.5;
        if (lastOfLine) EXPECT_NEAR(a.mm.right(), rect.right() - 0.5, 0.1) << a.text.toStdString();
      }
    }
    // At least four lines, so the wrapping really broke the text more than once.
    EXPECT_GE(lines, 4);
  }
}

TEST_F(ReportPdf, DrawsBackgroundsBordersLinesPicturesAndCharts) {
  // The picture is 200 by 100 pixels, twice as wide as high. Kept to that shape in the 60 mm
  // square box, it is 30 mm high, so the probe 40 mm below the box's top must stay white.
  QImage red(200, 100, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  const QString picture = path(QStringLiteral("red.png"));
  ASSERT_TRUE(red.save(picture));

  TReportItem filled = Text(QRectF(20, 20, 40, 10), QStringLiteral("Фон"));
  filled.style.background = QColor(0, 160, 0);
  TReportItem framed = Text(QRectF(20, 40, 40, 10), QStringLiteral("Рамка"));
  // Four border flags are combined here. The probes expect black on the left and bottom edges and
  // white inside.
  framed.style.border = 1 | 2 | 4 | 8;
  // Full-block characters at size 20 fill their box with ink, so a probe inside the text reads the
  // text colour rather than the page.
  TReportItem redText = Text(QRectF(70, 20, 60, 10), QStringLiteral("██████"));
  redText.style.color = QColor(200, 0, 0);
  redText.style.fontSize = 20;
  TReportItem line;
  line.kind = TReportItem::Kind::Line;
  // A zero height makes a horizontal line along y = 60 mm from x 20 to x 120, and it is probed at
  // x 70.
  line.rect = QRectF(20, 60, 100, 0);
  line.style.color = QColor(0, 0, 255);
  TReportItem pic;
  pic.kind = TReportItem::Kind::Picture;
  pic.rect = QRectF(20, 80, 60, 60);
  pic.text = picture;
  TReportItem chart;
  chart.kind = TReportItem::Kind::Chart;
  chart.rect = QRectF(100, 80, 90, 60);
  auto data = std::make_shared<TReportChartData>();
  data->type = QStringLiteral("bar");
  data->title = QStringLiteral("Тревоги");
  data->categories = QStringList{QStringLiteral("пн"), QStringLiteral("вт"), QStringLiteral("ср")};
  data->seriesNames = QStringList{QStringLiteral("всего")};
  // One series with one value per category: three values for three days.
  data->values = {{3, 7, 5}};
  chart.chart = data;
  const TReportItem after = Text(QRectF(20, 150, 100, 8), QStringLiteral("Текст после картинки и диаграммы"));
  const QString pdf = write({Page({filled, framed, redText, line, pic, chart, after})}, QStringLiteral("draw.pdf"));

  const QImage image = Render(pdf, 1, path(QStringLiteral("draw")));
  // 2100 pixels is 210 mm at 10 px/mm, so the page size and the probe coordinates hold.
  ASSERT_EQ(image.width(), 2100);
  struct Probe {
    const char* what;
    double x, y;  // millimetres
    QRgb colour;
  };
  const Probe kProbes[] = {
      {"background", 55, 21, qRgb(0, 160, 0)},   {"left border", 20, 45, qRgb(0, 0, 0)},
      {"bottom border", 50, 50, qRgb(0, 0, 0)},  {"inside the border", 50, 42, qRgb(255, 255, 255)},
      {"line", 70, 60, qRgb(0, 0, 255)},         {"picture", 50, 95, qRgb(255, 0, 0)},
      {"picture kept its shape", 50, 120, qRgb(255, 255, 255)},
      {"text colour", 80, 25, qRgb(200, 0, 0)},
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.what);
    const QRgb c = At(image, p.x, p.y);
    // Each channel may differ by up to 40, which absorbs anti-aliasing and the renderer's colour
    // conversion.
    EXPECT_NEAR(qRed(c), qRed(p.colour), 40);
    EXPECT_NEAR(qGreen(c), qGreen(p.colour), 40);
    EXPECT_NEAR(qBlue(c), qBlue(p.colour), 40);
  }
  // The chart drew its bars (the plain chart's colours) inside its rectangle.
  int coloured = 0;
  // These pixel ranges are the chart's rectangle (x 100 to 190 mm, y 80 to 140 mm) at 10 px/mm.
  // Sampling every fifth pixel gives 120 by 180 = 21600 samples, of which more than 500 must be
  // saturated.
  for (int y = 800; y < 1400; y += 5)
    for (int x = 1000; x < 1900; x += 5) {
      const QColor c(image.pixel(x, y));
      // Black text, white paper and grey axes have low saturation, so only coloured bars count.
      if (c.saturation() > 100) ++coloured;
    }
  EXPECT_GT(coloured, 500);
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 1);
  // Text drawn after the picture and the chart, and text inside a bordered box, must still read
  // back whole.
  EXPECT_EQ(LineIn(words[0], after.rect).text.toStdString(), after.text.toStdString());
  EXPECT_EQ(LineIn(words[0], framed.rect).text.toStdString(), framed.text.toStdString());
}

TEST_F(ReportPdf, PictureIsStoredOnceAndFontsAreEmbeddedSubsets) {
  QImage blue(40, 40, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  const QString picture = path(QStringLiteral("blue.png"));
  ASSERT_TRUE(blue.save(picture));
  QVector<TReportPage> pages;
  // Two pages each draw the same picture file, plus a regular text and a bold text.
  for (int n = 1; n <= 2; ++n) {
    TReportItem pic;
    pic.kind = TReportItem::Kind::Picture;
    pic.rect = QRectF(10, 10, 20, 20);
    pic.text = picture;
    TReportItem bold = Text(QRectF(10, 40, 100, 8), QStringLiteral("Жирный Bold"));
    bold.style.bold = true;
    pages.push_back(Page({pic, Text(QRectF(10, 50, 100, 8), QStringLiteral("Обычный Regular")), bold}, n));
  }
  const QString pdf = write(pages, QStringLiteral("fonts.pdf"));

  // pdfimages lists every drawing of an image with its object: one object, drawn twice.
  const ProgramRun images = RunProgram(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  ASSERT_EQ(images.code, 0) << images.err.toStdString();
  // pdfimages -list starts with two header lines, a title row and a dashed rule, and mid(2) skips
  // them. What remains is one row per drawing of an image.
  QStringList rows = images.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(rows.size(), 2) << images.out.toStdString();
  const QStringList first = rows[0].simplified().split(u' '), second = rows[1].simplified().split(u' ');
  // After splitting on spaces, column 0 is the page, 3 the width and 10 the object number. The
  // same object number on two different pages means the image is stored once and drawn twice.
  EXPECT_EQ(first.value(3), QStringLiteral("40"));  // width
  EXPECT_EQ(first.value(10), second.value(10));     // object number
  EXPECT_NE(first.value(0), second.value(0));       // pages

  const ProgramRun fonts = RunProgram(QStringLiteral("pdffonts"), {pdf});
  ASSERT_EQ(fonts.code, 0) << fonts.err.toStdString();
  // pdffonts also begins with two header lines. The two rows that remain are the regular face and
  // the bold face, each shared by both pages.
  rows = fonts.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(rows.size(), 2) << fonts.out.toStdString();
  // A subset font's name begins with six capital letters and a plus sign. The row must also show a
  // CID TrueType font with Identity-H encoding, and yes in the embedded, subset and Unicode
  // columns.
  static const QRegularExpression kSubset(QStringLiteral(R"(^[A-Z]{6}\+DejaVuSans(-Bold)?\s+CID TrueType\s+Identity-H\s+yes yes yes)"));
  for (const QString& row : rows) EXPECT_TRUE(kSubset.match(row).hasMatch()) << row.toStdString();
  // The two six-letter tags differ, so the regular and bold subsets are kept as separate fonts.
  EXPECT_NE(rows[0].left(6), rows[1].left(6));
  // A subset: the whole face is some 700 kB.
  EXPECT_LT(QFile(pdf).size(), 60 * 1024);
}

TEST_F(ReportPdf, FileStructureIsValid) {
  QVector<TReportPage> pages;
  // 40 pages of 40 rows each, every row 6 mm tall from y 10, so the last row ends at y 250 inside
  // the page. Every text holds a backslash and unbalanced parentheses.
  for (int n = 1; n <= 40; ++n) {
    QVector<TReportItem> items;
    for (int row = 0; row < 40; ++row) {
      TReportItem cell = Text(QRectF(10, 10 + row * 6, 60, 6), QStringLiteral("Строка %1 (страница %2) \\ ( )").arg(row).arg(n));
      cell.style.border = 8;
      items.push_back(cell);
    }
    pages.push_back(Page(items, n));
  }
  const QString title = QStringLiteral("События за период (проверка)");
  const QString pdf = write(pages, QStringLiteral("many.pdf"), title);
  const QString info = Info(pdf);
  // pdfinfo pads its labels to a fixed column, so the searched strings include those spaces. 595 x
  // 842 points is A4.
  EXPECT_TRUE(info.contains(QStringLiteral("Pages:           40"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Title:           ") + title)) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Creator:         tabulon"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
  const ProgramRun check = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
  EXPECT_TRUE(check.out.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.out.toStdString();
  // Every offset of the cross-reference table points at its object.
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // lastIndexOf finds the final "startxref", whose number is the byte offset of the
  // cross-reference table.
  const qsizetype start = bytes.lastIndexOf("startxref");
  ASSERT_GT(start, 0);
  // Skips the nine letters of "startxref", takes the next 24 bytes, and reads the number on their
  // first line after trimming.
  const qsizetype xref = bytes.mid(start + 9, 24).trimmed().split('\n').first().toLongLong();
  // The table must be a classic text table whose first subsection starts at object 0.
  ASSERT_TRUE(bytes.mid(xref).startsWith("xref\n0 "));
  // lines[0] is "xref" and lines[1] is "0 count". The entries follow in object order, up to the
  // trailer keyword.
  const QList<QByteArray> lines = bytes.mid(xref, bytes.indexOf("trailer", xref) - xref).split('\n');
  const int count = lines[1].split(' ')[1].toInt();
  // There must be more than two objects per page, as 40 pages with their content streams need.
  ASSERT_GT(count, 40 * 2);
  // Object 0, the head of the free list, has no object to point at and is skipped.
  for (int id = 1; id < count; ++id) {
    const QByteArray entry = lines[2 + id];
    ASSERT_EQ(entry.size(), 19) << id;  // 20 bytes with the line end
    if (!entry.endsWith('n')) continue;
    // An in-use entry's first ten digits are the byte offset where "id 0 obj" must begin.
    EXPECT_TRUE(bytes.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(id) + " 0 obj")) << id;
  }
  // Texts with the string delimiters read back whole.
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 40);
  // The last row of the last page reads back with its backslash and parentheses, so string
  // escaping kept them intact.
  EXPECT_EQ(LineIn(words[39], QRectF(10, 10 + 39 * 6, 60, 6)).text.toStdString(), "Строка 39 (страница 40) \\ ( )");
}

TEST_F(ReportPdf, GlyphIdsThatLookLikeStringDelimitersReadBack) {
  // Letters whose glyph ids hold a byte that a PDF string would take for its end, an escape or a
  // line end.
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(40);
  // This face's glyph indexes are what the search below inspects, taking each one's high byte and
  // low byte.
  const QRawFont face = QRawFont::fromFont(f);
  // One letter for each byte, a closing parenthesis first so that nothing balances it.
  QString letters;
  // For each wanted byte, the search takes the first letter from U+0041 below U+3000 whose glyph
  // id has that byte as its high or low byte. Glyph 0, the missing glyph, is skipped.
  for (int wanted : {')', '(', '\\', '\r', '\n'}) {
    for (char32_t c = 0x41; c < 0x3000; ++c) {
      if (!QChar::isLetter(c)) continue;
      const quint32 g = face.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0);
      if (g != 0 && (int(g >> 8) == wanted || int(g & 0xff) == wanted)) {
        letters += QString::fromUcs4(&c, 1);
        break;
      }
    }
  }
  // Exactly one letter per wanted byte must have been found, or the text would not test every
  // delimiter.
  ASSERT_EQ(letters.size(), 5);
  const QString pdf = write({Page({Text(QRectF(10, 10, 190, 10), letters)})}, QStringLiteral("delimiters.pdf"));
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 1);
  EXPECT_EQ(LineIn(words[0], QRectF(10, 10, 190, 10)).text.toStdString(), letters.toStdString());
}

TEST_F(ReportPdf, EmptyReportGivesOneEmptyA4Page) {
  // An empty list of pages still gives a file with one A4 page.
  const QString info = Info(write({}, QStringLiteral("empty.pdf")));
  EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
}

TEST(ReportPdfSink, UnwritableFileStopsTheRunAtTheFirstPage) {
  const QString file = QStringLiteral("/nonexistent/dir/r.pdf");
  // The directory does not exist, so the first page already fails. Every later addPage keeps
  // returning false, and finish reports the failure naming the file.
  TReportPdfSink sink(file, QStringLiteral("r"));
  EXPECT_FALSE(sink.addPage(Page({Text(QRectF(10, 10, 50, 8), QStringLiteral("x"))})));
  EXPECT_FALSE(sink.addPage(Page({})));
  const TResult r = sink.finish();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.text().contains(file)) << r.text().toStdString();
}

// Cantarell is an OpenType font with PostScript outlines (scripts/setup.sh installs it).
QString PostScriptOutlinedFamily() {
  // The font is loaded once per process. The family is empty when the file is missing or cannot be
  // loaded, and the tests turn that into a failed assertion naming the package.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
  }();
  return family;
}

TEST_F(ReportPdf, FontWithoutTrueTypeOutlinesOnTheFirstPageSendsTheDocumentToQtsWriter) {
  const QString family = PostScriptOutlinedFamily();
  ASSERT_FALSE(family.isEmpty()) << "fonts-cantarell is not installed";
  TReportItem item = Text(QRectF(20, 20, 120, 10), QStringLiteral("Cantarell text"));
  item.style.fontFamily = family;
  const QString pdf =
      write({Page({item}), Page({Text(QRectF(20, 20, 120, 10), QStringLiteral("Вторая страница"))}, 2)}, QStringLiteral("qt.pdf"));
  const QString info = Info(pdf);
  // With the font on the first page, Qt's writer produced the file, and both pages are present,
  // the second still readable as text.
  EXPECT_TRUE(info.contains(QStringLiteral("Producer:        Qt"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Pages:           2"))) << info.toStdString();
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 2);
  EXPECT_EQ(LineIn(words[1], QRectF(20, 20, 120, 10)).text.toStdString(), "Вторая страница");
}

TEST_F(ReportPdf, FontWithoutTrueTypeOutlinesOnALaterPageIsDrawnAsShapes) {
  const QString family = PostScriptOutlinedFamily();
  ASSERT_FALSE(family.isEmpty()) << "fonts-cantarell is not installed";
  TReportItem item = Text(QRectF(20, 20, 120, 20), QStringLiteral("WMWMWM"));
  item.style.fontFamily = family;
  item.style.fontSize = 40;
  item.style.bold = true;
  const QString pdf =
      write({Page({Text(QRectF(20, 20, 120, 10), QStringLiteral("Первая"))}), Page({item}, 2)}, QStringLiteral("shapes.pdf"));
  const QString info = Info(pdf);
  // The producer stays the export's own, so the document was not handed to Qt's writer.
  EXPECT_TRUE(info.contains(QStringLiteral("Producer:        tabulon"))) << info.toStdString();
  const QImage image = Render(pdf, 2, path(QStringLiteral("shapes")));
  int dark = 0;
  // Samples the area from x 20 to 140 mm and y 20 to 40 mm every second pixel: 600 by 100 = 60000
  // samples, of which more than 3000 must be dark.
  for (int y = 200; y < 400; y += 2)
    for (int x = 200; x < 1400; x += 2) dark += qGray(image.pixel(x, y)) < 100;
  EXPECT_GT(dark, 3000);
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 2);
  // Page 2 yields no words, because letters drawn as shapes carry no text for pdftotext to read.
  EXPECT_TRUE(words[1].isEmpty());
}

}  // namespace
