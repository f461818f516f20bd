// Each export of a laid-out report, read back: PDF text through pdftotext, XLSX cells, HTML, CSV
// and plain text.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/report/reportgrid.h"
#include "shared/report/reportpdf.h"
#include "tests/shared/report/reporttestdb.h"
#include "tests/support/programrun.h"
#include "tests/xqm6/app/xlsxread.h"

namespace {

// A function-local static, created on first use and shared by every test here.
ReportTestDb& Db() {
  static ReportTestDb db;
  return db;
}

// Two pages (A5, 50 mm rows), a page header and footer, a column header, a group and a total.

QString Template() {
  // Ids 1, 2 and 4 in 50 mm rows fill two A5 pages. The Альфа footer sums 1.5 + 2.5 = 4 and the
  // Бета footer sums 10. The page header's semicolon and quotes check that each export keeps them.
  return ReportTemplateText(QStringLiteral(R"(
<group name="g" key="grp"/>
<aggregate name="s" function="sum" expression="val" reset="g"/>
<band type="pageHeader" height="8"><text width="100">События; "все"</text></band>
<band type="columnHeader" height="8"><text width="20">N</text><text left="20" width="40">Имя</text><text left="60" width="30">Сумма</text></band>
<band type="groupHeader" group="g" height="8"><text width="60">Группа [grp]</text></band>
<band type="data" query="q" height="50"><text width="20">[id]</text><text left="20" width="40">[name]</text><text left="60" width="30">[val]</text></band>
<band type="groupFooter" group="g" height="8"><text left="20" width="40">Итого</text><text left="60" width="30">[s]</text></band>
<band type="pageFooter" height="8"><text width="100">Страница [Page] из [TotalPages]</text></band>
)"),
                            QStringLiteral("select id, grp, name, val from t where id in (1, 2, 4) order by grp, id"),
                            QStringLiteral("<page size=\"A5\" margins=\"10\"/>"));
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // An empty array when the file cannot be opened, so checks on it fail rather than crash.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QString ReadFile(const QString& path) { return QString::fromUtf8(ReadBytes(path)); }

class ReportExport : public ::testing::Test {
 protected:
  // Each test gets its own freshly laid-out document, which must have two pages.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    const TResult r = Db().run(Template(), &m_doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    ASSERT_EQ(m_doc.pageCount(), 2);
  }
  QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
  QTemporaryDir m_dir;
  TReportDocument m_doc;
};

TEST_F(ReportExport, GridKeepsBandsAsRowsAndDropsPageFurniture) {
  // Page headers and footers are left out, and the column header appears once in the grid. The
  // three columns follow the text lefts 0, 20 and 60.
  const TReportGrid g = ReportGrid(m_doc.pages());
  ASSERT_EQ(g.columns, 3);
  const QVector<QStringList> expected = {
      {"N", "Имя", "Сумма"},     {"Группа Альфа", "", ""}, {"1", "один", "1.50"}, {"2", "два", "2.50"},
      {"", "Итого", "4"},        {"Группа Бета", "", ""},  {"4", "четыре", "10.00"}, {"", "Итого", "10"},
  };
  EXPECT_EQ(g.rows, expected);
  // The header row is bold and the data rows are not.
  EXPECT_TRUE(g.bold[0]);
  EXPECT_FALSE(g.bold[2]);
}

TEST_F(ReportExport, PdfTextReadsBack) {
  ASSERT_TRUE(ExportReportPdf(m_doc.pages(), path("r.pdf"), QStringLiteral("r")).ok());
  const ProgramRun run = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path("r.pdf"), QStringLiteral("-")});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  // Pages are separated by form feeds.
  const QStringList pages = run.out.split(u'\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  for (const char* t : {"События; \"все\"", "Группа Альфа", "один", "Итого", "Страница 1 из 2"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(t))) << t << "\n" << pages[0].toStdString();
  for (const char* t : {"четыре", "10.00", "Страница 2 из 2"})
    EXPECT_TRUE(pages[1].contains(QString::fromUtf8(t))) << t << "\n" << pages[1].toStdString();
}

TEST_F(ReportExport, XlsxCells) {
  // The format follows the file extension; cells are read back by their A1 references.
  ASSERT_TRUE(ExportReport(m_doc.pages(), path("r.xlsx"), QStringLiteral("События")).ok());
  QFile f(path("r.xlsx"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto cells = xlsxread::cells(f.readAll());
  EXPECT_EQ(cells.value("A1"), "N");
  EXPECT_EQ(cells.value("B1"), "Имя");
  EXPECT_EQ(cells.value("A2"), "Группа Альфа");
  EXPECT_EQ(cells.value("B3"), "один");
  EXPECT_EQ(cells.value("C3").toDouble(), 1.5);  // numbers stay numbers
  // Row 5 is the Альфа footer and row 8 the Бета footer.
  EXPECT_EQ(cells.value("C5"), "4");
  EXPECT_EQ(cells.value("B8"), "Итого");
}

TEST_F(ReportExport, CsvHtmlAndText) {
  ASSERT_TRUE(ExportReport(m_doc.pages(), path("r.csv"), QStringLiteral("r")).ok());
  ASSERT_TRUE(ExportReport(m_doc.pages(), path("r.html"), QStringLiteral("<r&>")).ok());
  ASSERT_TRUE(ExportReport(m_doc.pages(), path("r.txt"), QStringLiteral("r")).ok());
  const QString csv = ReadFile(path("r.csv"));
  // The CSV starts with the UTF-8 byte order mark, uses ";" between cells and CRLF between rows.
  EXPECT_TRUE(ReadBytes(path("r.csv")).startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(csv.contains(QStringLiteral("N;Имя;Сумма\r\nГруппа Альфа;;\r\n1;один;1.50\r\n"))) << csv.toStdString();
  const QString html = ReadFile(path("r.html"));
  // The title is HTML-escaped in the output.
  EXPECT_TRUE(html.contains(QStringLiteral("<title>&lt;r&amp;&gt;</title>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>4</td><td>четыре</td><td>10.00</td></tr>"))) << html.toStdString();
  const QString text = ReadFile(path("r.txt"));
  // Plain text pads each cell to its column's width.
  EXPECT_TRUE(text.contains(QStringLiteral("1             один    1.50\n"))) << text.toStdString();
  // An extension no export handles is refused.
  EXPECT_FALSE(ExportReport(m_doc.pages(), path("r.doc"), QStringLiteral("r")).ok());
}

TEST(ReportExportCsv, QuotesSeparatorsAndQuotes) {
  TReportGrid g;
  g.columns = 2;
  g.rows = {{QStringLiteral("a;b"), QStringLiteral("say \"x\"\nnext")}};
  g.bold = {false};
  QTemporaryDir dir;
  ASSERT_TRUE(ExportReportCsv(g, dir.filePath("q.csv")).ok());
  // A cell holding the separator or a quote is quoted, inner quotes are doubled, and the newline
  // stays inside the quotes.
  EXPECT_EQ(ReadBytes(dir.filePath("q.csv")), QByteArray("\xEF\xBB\xBF") + QStringLiteral("\"a;b\";\"say \"\"x\"\"\nnext\"\r\n").toUtf8());
}

TEST(ReportExportPdf, UnwritablePathFails) {
  TReportDocument doc;
  TReportPage p;
  p.size = QSizeF(210, 297);
  doc.addPage(std::move(p));
  // A page with no items still fails when its directory does not exist, for both PDF and XLSX.
  EXPECT_FALSE(ExportReportPdf(doc.pages(), QStringLiteral("/nonexistent/dir/r.pdf"), QStringLiteral("r")).ok());
  EXPECT_FALSE(ExportReport(doc.pages(), QStringLiteral("/nonexistent/dir/r.xlsx"), QStringLiteral("r")).ok());
}

}  // namespace
