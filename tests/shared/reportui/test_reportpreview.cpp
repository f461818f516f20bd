// The preview's navigation, zoom, search and printing, and charts drawn by Qt Charts.
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "shared/report/reportpainter.h"
#include "shared/reportui/reportcharts.h"
#include "shared/reportui/reportpreview.h"
#include "tests/shared/report/reporttestdb.h"
#include "tests/support/programrun.h"

namespace {

// One database is shared by every test in this file. The function-local static creates it on first
// use and keeps it for the life of the process.
ReportTestDb& Db() {
  static ReportTestDb db;
  return db;
}

// Each data row takes 80 units of height on an A5 page with an 8-unit footer. The tests expect the
// rows of t, ordered by id, to fill three pages, and the footer prints the page number and total
// on each page.
TReportDocument ThreePages() {
  TReportDocument doc;
  const TResult r = Db().run(ReportTemplateText(QStringLiteral(
                                 R"(<band type="data" query="q" height="80"><text width="50">[name]</text></band>
                                    <band type="pageFooter" height="8"><text width="100">Лист [Page] из [TotalPages]</text></band>)"),
                                                QStringLiteral("select * from t order by id"),
                                                QStringLiteral("<page size=\"A5\"/>")),
                             &doc);
  EXPECT_TRUE(r.ok()) << r.text().toStdString();
  return doc;
}

TEST(ReportPreview, NavigatesZoomsAndFinds) {
  const TReportDocument doc = ThreePages();
  ASSERT_EQ(doc.pageCount(), 3);
  TReportPreview preview;
  preview.setPages(doc.pages(), QStringLiteral("Отчет"));
  preview.show();
  EXPECT_EQ(preview.currentPage(), 0);
  preview.findChild<QToolButton*>(QStringLiteral("btNext"))->click();
  EXPECT_EQ(preview.currentPage(), 1);
  preview.findChild<QToolButton*>(QStringLiteral("btLast"))->click();
  EXPECT_EQ(preview.currentPage(), 2);
  preview.findChild<QToolButton*>(QStringLiteral("btNext"))->click();
  EXPECT_EQ(preview.currentPage(), 2);  // stays on the last page
  // The spin box counts pages from 1 while currentPage counts from 0, so setting the value to 2
  // shows page 1.
  preview.findChild<QSpinBox*>(QStringLiteral("sePage"))->setValue(2);
  EXPECT_EQ(preview.currentPage(), 1);
  auto* page = preview.findChild<TReportPageWidget*>();
  const int width100 = page->width();
  preview.setZoom(2);
  // At zoom 2 the page widget should be twice as wide as at zoom 1, give or take 2 pixels for
  // rounding.
  EXPECT_NEAR(page->width(), width100 * 2, 2);
  // Search goes forward across pages and wraps around.
  preview.showPage(0);
  ASSERT_TRUE(preview.findNext(QStringLiteral("пять")));
  EXPECT_EQ(preview.currentPage(), 2);
  EXPECT_EQ(doc.pages()[2].items[preview.markedItem()].text, QStringLiteral("пять"));
  // The search starts after page 2, the last page, and finds the text on page 0, so it has wrapped
  // past the end.
  ASSERT_TRUE(preview.findNext(QStringLiteral("ДВА")));
  EXPECT_EQ(preview.currentPage(), 0);
  EXPECT_FALSE(preview.findNext(QStringLiteral("нет такого")));
}

TEST(ReportPreview, PrintsEveryPage) {
  const TReportDocument doc = ThreePages();
  TReportPreview preview;
  preview.setPages(doc.pages(), QStringLiteral("Отчет"));
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("p.pdf"));
  ASSERT_TRUE(preview.printTo(printer));
  // The "-" argument makes pdftotext write the PDF's text to standard output. It puts a form feed
  // after each page, so splitting on form feeds gives one string per printed page.
  const ProgramRun run = RunProgram(QStringLiteral("pdftotext"), {dir.filePath("p.pdf"), QStringLiteral("-")});
  ASSERT_EQ(run.code, 0);
  const QStringList pages = run.out.split(u'\f', Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 3);
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Лист 3 из 3")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("шесть")));
}

TEST(ReportCharts, QtChartsDrawTheChart) {
  // This installs a process-wide chart painter. It is reset at the end so later tests draw charts
  // without it.
  InstallQtChartsPainter();
  const QString text = QStringLiteral(R"(<report>
<query name="q">select grp, sum(val) s from t group by grp order by grp</query>
<band type="title" height="80"><chart width="120" height="80" query="q" type="%1" category="grp" values="s"/></band>
</report>)");
  for (const char* type : {"bar", "line", "pie"}) {
    SCOPED_TRACE(type);
    TReportDocument doc;
    ASSERT_TRUE(Db().run(text.arg(QLatin1String(type)), &doc).ok());
    // The image is 210 by 297 units, the size of an A4 page, drawn at scale 4, so 840 by 1188
    // pixels.
    QImage img(210 * 4, 297 * 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintReportPage(p, doc.pages()[0], 4);
    p.end();
    int coloured = 0;
    // Every second pixel is sampled over 10..90 by 10..130 units, which covers the chart placed in
    // the title band. Pixels with saturation above 80 are coloured, unlike the white background or
    // grey and black lines, so more than 100 of them means a chart was drawn.
    for (int y = 40; y < 90 * 4; y += 2)
      for (int x = 40; x < 130 * 4; x += 2) {
        const QColor c = img.pixelColor(x, y);
        if (c.saturation() > 80) ++coloured;
      }
    EXPECT_GT(coloured, 100);
  }
  SetReportChartPainter(nullptr);
}

}  // namespace
