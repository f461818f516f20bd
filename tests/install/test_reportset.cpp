// Every report shipped under install/reports runs against a station's day of events and lays out
// pages with data; the console's templates run the way the console runs them.
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "shared/report/reportengine.h"
#include "shared/report/reportpainter.h"
#include "shared/report/reportpdf.h"
#include "tests/support/stationday.h"
#include "tests/support/testdb.h"
#include "xqm6/reports/consolereport.h"

namespace {

// GX_INSTALL_DIR comes from the build.
const QString kReports = QStringLiteral(GX_INSTALL_DIR "/reports");

class ReportSet : public ::testing::Test {
 protected:
  // The database is built once for all tests of the suite. FillStationDay writes the day of events
  // that every report reads.
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("reportset"));
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    const TResult r = FillStationDay(db->conn(), TStationDay());
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
  }
  static void TearDownTestSuite() { delete db; }
  static TestDatabase* db;
};
TestDatabase* ReportSet::db = nullptr;

// Counts changes of it.row between consecutive data or summary items, so several items of one row
// count once. For example, rows 0,0,1,1,0 give 3.
int DataRows(const TReportDocument& doc) {
  int rows = 0, last = -1;
  for (const auto& p : doc.pages())
    for (const auto& it : p.items)
      if ((it.band == u"data" || it.band == u"summary") && it.row != last) {
        ++rows;
        last = it.row;
      }
  return rows;
}
bool HasNoData(const TReportDocument& doc) {
  for (const auto& p : doc.pages())
    for (const auto& it : p.items)
      if (it.band == u"noData") return true;
  return false;
}

// Texts a reader must see whole: headings, and dates and times, whose width the data cannot
// change. Each cut one is named once by its band and column.
std::string CutTexts(const TReportDocument& doc) {
  // Matches texts that begin with a date in dd.mm.yyyy form.
  static const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}"));
  QStringList cut;
  for (const auto& p : doc.pages())
    for (const auto& it : p.items) {
      const bool heading = it.band == u"columnHeader" || it.band == u"title" || it.band == u"groupHeader";
      if (!(heading || date.match(it.text).hasMatch()) || !ReportTextIsCut(it)) continue;
      // The key is band, left edge and width; a text is added only when no earlier one has the
      // same key. A column cut on many rows is therefore named once, by its first text.
      const QString where = QStringLiteral("%1 at %2 mm, %3 mm wide: ").arg(it.band).arg(it.rect.left()).arg(it.rect.width());
      if (!cut.contains(where + it.text) && !std::any_of(cut.cbegin(), cut.cend(), [&](const QString& c) {
            return c.startsWith(where);
          }))
        cut << where + it.text;
    }
  // Empty when nothing is cut, so a failing EXPECT_EQ prints the whole list.
  return cut.join(QStringLiteral("; ")).toStdString();
}

TEST_F(ReportSet, EveryReportOfTheToolHasData) {
  // Only files directly under kReports, sorted by name. The templates in subdirectories belong to
  // the console and are run by the next test.
  const QStringList files = QDir(kReports).entryList({QStringLiteral("*.tbr")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 12);
  TReportDatabases data(&db->conn(), &db->conn());
  QTemporaryDir dir;
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    TReportTemplate t;
    TResult r = TReportTemplate::load(kReports + u'/' + f, &t);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    TReportRunOptions o;
    // StDate and FDate span one whole day, from midnight to its last millisecond.
    o.variables = {{QStringLiteral("StDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                   {QStringLiteral("FDate"), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999))},
                   {QStringLiteral("ObjID"), 3},
                   {QStringLiteral("ObjName"), QStringLiteral("Офис №3")},
                   {QStringLiteral("ObjFilter"), QStringLiteral("%")}};
    TReportDocument doc;
    r = TReportEngine(t, data).run(o, doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_GE(doc.pageCount(), 1);
    EXPECT_FALSE(HasNoData(doc));
    EXPECT_GE(DataRows(doc), 2);
    // Every page carries its number and the count.
    EXPECT_TRUE(doc.pages().last().texts().contains(
        QStringLiteral("Страница %1 из %1").arg(doc.pageCount())));
    // Every report is exported to the same file, overwriting the one before.
    EXPECT_TRUE(ExportReportPdf(doc.pages(), dir.filePath(QStringLiteral("r.pdf")), t.name).ok());
    EXPECT_EQ(CutTexts(doc), "");
  }
}

TEST_F(ReportSet, EveryConsoleReportHasData) {
  TXqmUser admin;
  admin.admin = true;
  int count = 0;
  QDirIterator it(kReports, {QStringLiteral("*.tbr")}, QDir::Files, QDirIterator::Subdirectories);
  TReportDatabases data(&db->conn());
  const qint64 eventId = db->scalar(QStringLiteral("select max(id) from sgn"));
  while (it.hasNext()) {
    const QString path = it.next();
    // Skips the files whose directory is kReports itself, which the test above already runs.
    if (QFileInfo(path).absolutePath() == QFileInfo(kReports).absoluteFilePath()) continue;  // the tool's own
    ++count;
    SCOPED_TRACE(path.toStdString());
    TConsoleReport rep;
    TResult r = rep.load(path);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    ASSERT_FALSE(rep.statement().isEmpty());
    rep.restrictTo(admin);
    std::optional<QString> answer;
    // A report that asks for a parameter gets its default, and one that asks for a period gets a
    // single day.
    if (rep.asksParameter()) answer = rep.parameterDefault();
    std::optional<TConsolePeriod> period;
    if (rep.asksPeriod()) period = TConsolePeriod{QDate(2024, 3, 5), QDate(2024, 3, 5)};
    // The row of the window the menu belongs to: an event of "Сигналы", an object elsewhere.
    const bool events = QFileInfo(path).dir().dirName() == u"Сигналы";
    // In the events window the row id is the newest sgn row; elsewhere it is object 3.
    const TConsoleReportParams row = {{QStringLiteral("id_obj"), 3}, {QStringLiteral("id"), events ? eventId : 3}};
    TReportDocument doc;
    r = TReportEngine(rep.tmpl(), data).run(rep.options(answer, period, row), doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_FALSE(HasNoData(doc));
    EXPECT_GE(DataRows(doc), 1);
    EXPECT_EQ(CutTexts(doc), "");
  }
  // Shows the walk found the console's templates at all, not just that those found passed.
  EXPECT_GE(count, 6);
}

}  // namespace
