/*
 * Exercises the substation network map panel against a real test database. Each test builds a
 * TDtsMapPanel on the shared connection with the default colours and its own QTimer, shows it, and
 * inspects the scene the panel laid out. The fixture reseeds the zone, razdel and obj tables
 * before every test, so each test starts from the same eight objects, while one database lives for
 * the whole suite. Other tests cover refresh, double-click, scaling with the window and PDF
 * export, the last checked through the external pdftotext and pdfinfo tools. The final test skips
 * the panel and feeds LayoutDtsMap a generated network directly.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substationui/dtsmappanel.h"
#include "xqm6/substationui/schemepainter.h"

namespace {

// Shared by every test in the suite; it is created once in SetUpTestSuite and deleted in
// TearDownTestSuite.
TestDatabase* db = nullptr;

class DtsMapPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dtsmappanel"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // Child rows in zone and razdel are cleared before obj, and obj rows with id 9999 or an id up to
  // 0 are left in place, so every test then sees exactly objects 11 to 18.
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"zone", "razdel"}) ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(c.exec("delete from obj where id > 0 and id <> 9999"));
    // A small network as operators see it: two РТП, three lines, seven substations.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, dts, branch, ts, error_220v) values "
                       "(11, 'a', 'РТП-14 Заречная', 'Ф-3 Луговая', 'ТП-301', 0),"
                       "(12, 'b', 'РТП-14 Заречная', 'Ф-3 Луговая', 'ТП-302', 1),"
                       "(13, 'c', 'РТП-14 Заречная', 'Ф-3 Луговая', 'ТП-303', 0),"
                       "(14, 'd', 'РТП-14 Заречная', 'Ф-7 Садовая', 'ТП-701', 0),"
                       "(15, 'e', 'РТП-14 Заречная', 'Ф-7 Садовая', 'ТП-702', 0),"
                       "(16, 'f', 'РТП-2 Центральная', 'Ф-1 Школьная', 'ТП-101', 0),"
                       "(17, 'g', 'РТП-2 Центральная', 'Ф-1 Школьная', 'ТП-102', 0),"
                       "(18, 'h', '  ', 'Ф-9', 'ТП-без РТП', 0)"));
    // Partition 1 gets state 3 on objects 11, 12, 14 and 17 and state 1 on 13 and 16; objects 15
    // and 18 get no partition row at all.
    ASSERT_TRUE(c.exec("insert into razdel (id_obj, n, state) values (11, 1, 3), (12, 1, 3), (13, 1, 1), (14, 1, 3),"
                       "(16, 1, 1), (17, 1, 3)"));
    // Object 15 has a zone but no partition, which the first test uses to show that a zone alone
    // does not colour a block.
    ASSERT_TRUE(c.exec("insert into zone (id_obj, n_razdel, n, state, alarm_id, reset_id) values "
                       "(11, 1, 1, 3, 5, 9), (14, 1, 2, 2, 30, 40), (15, 1, 1, 1, null, null)"));
  }
  // Filled by the panel's error callback in tests that install one, and checked afterwards for
  // being empty or for its count.
  QStringList errors;
};

// The substation blocks as drawn: "name c<colour>[ lock][ lightning]".
QStringList substations(const TSchemeScene& s) {
  QStringList out;
  // Each Lock or Lightning item is appended to the string of the Substation item before it, so the
  // scene must emit these marks right after their block; "ТП-302 c0 lock lightning" is one
  // substation with both marks.
  for (const TSchemeItem& i : s.items) {
    if (i.kind == TSchemeKind::Substation) out << QStringLiteral("%1 c%2").arg(i.label).arg(i.colorIndex);
    if (i.kind == TSchemeKind::Lock) out.last() += " lock";
    if (i.kind == TSchemeKind::Lightning) out.last() += " lightning";
  }
  return out;
}

TEST_F(DtsMapPanelTest, ShownMapIsTheDatabasesNetwork) {
  QTimer timer;
  timer.setInterval(3000);
  // The panel takes the timer from outside, so the test can see when showing and hiding start and
  // stop it.
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.error = [this](const QString& e) { errors << e; };
  panel.resize(1280, 600);
  panel.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(timer.isActive());  // ticking while shown
  const TSchemeScene& s = panel.scheme()->scene();
  QStringList dts;
  // Object 18's DTS is only blanks and no third DTS appears, so blank names are left out of the
  // map.
  for (const TSchemeItem& i : s.itemsOf(TSchemeKind::Dts)) dts << i.label;
  EXPECT_EQ(dts, (QStringList{"РТП-14 Заречная", "РТП-2 Центральная"}));
  // Rows with partition state 3 are expected in colour 0 with a lock, and rows with state 1 in
  // colour 2 without one; object 12's error_220v of 1 adds the lightning mark.
  EXPECT_EQ(substations(s), (QStringList{"ТП-301 c0 lock", "ТП-302 c0 lock lightning", "ТП-303 c2",
                                         "ТП-701 c1 lock",  // armed, a zone in state 2 with both ids
                                         "ТП-702 c4",       // no partition 1, whatever its zone says
                                         "ТП-101 c2", "ТП-102 c0 lock"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  CheckRendered(&panel, "dtsmap.png", {"schemeView", "btnPrintScheme", "btnSchemePdf"});
  panel.hide();
  // Hiding the panel stops the timer it started on show.
  EXPECT_FALSE(timer.isActive());
}

TEST_F(DtsMapPanelTest, RefreshFollowsTheDatabaseAndAnEmptyReadChangesNothing) {
  QTimer timer;
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.show();
  QCoreApplication::processEvents();
  // Object 11 moves from partition state 3 to 1, so after the refresh its block should change from
  // "c0 lock" to "c2" with no lock.
  ASSERT_TRUE(db->conn().exec("update razdel set state = 1 where id_obj = 11"));
  panel.refresh();
  EXPECT_EQ(substations(panel.scheme()->scene()).value(0), "ТП-301 c2");
  // Copied by value, so the comparison below is against the scene as it was before the empty read.
  const TSchemeScene before = panel.scheme()->scene();
  // Removing every seeded object makes the next read return nothing; the panel is expected to keep
  // the previous scene rather than clear the map.
  ASSERT_TRUE(db->conn().exec("delete from obj where id > 0 and id <> 9999"));
  panel.refresh();
  EXPECT_EQ(panel.scheme()->scene().items, before.items);
}

TEST_F(DtsMapPanelTest, DoubleClickOnASubstationAsksForItsCard) {
  QTimer timer;
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.resize(1000, 500);
  panel.show();
  QCoreApplication::processEvents();
  QSignalSpy opened(&panel, &TDtsMapPanel::openCard);
  TSchemeView* view = panel.scheme()->view();
  QRect target;
  for (const TSchemeItem& i : view->scene().items)
    if (i.kind == TSchemeKind::Substation && i.objectId == 14) target = i.rect;
  ASSERT_FALSE(target.isNull());
  // fromScene turns the scene coordinate of the block centre into view pixels at the view's
  // current scale.
  QTest::mouseDClick(view, Qt::LeftButton, {}, view->fromScene(target.center()));
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toInt(), 14);
  // A double click beside the blocks opens nothing.
  QTest::mouseDClick(view, Qt::LeftButton, {}, view->fromScene(QPoint(2, 2)));
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(DtsMapPanelTest, SchemeScalesWithTheWindow) {
  QTimer timer;
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.resize(800, 500);
  panel.show();
  QCoreApplication::processEvents();
  TSchemeView* view = panel.scheme()->view();
  const double small = view->scale();
  panel.resize(1600, 900);
  QCoreApplication::processEvents();
  const double large = view->scale();
  // The view picks its scale from the available size, so a bigger panel gives a larger scale.
  EXPECT_GT(large, small);
  // Too narrow for the smallest scale: the scroll area scrolls instead of shrinking further.
  panel.resize(300, 300);
  QCoreApplication::processEvents();
  // 0.75 is the floor the scale stops at; below it the content overflows and the horizontal scroll
  // bar appears.
  EXPECT_DOUBLE_EQ(view->scale(), 0.75);
  EXPECT_TRUE(panel.scheme()->scrollArea()->horizontalScrollBar()->isVisible());
}

TEST_F(DtsMapPanelTest, PdfExportCarriesTheTextsOfTheScheme) {
  QTimer timer;
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.show();
  QCoreApplication::processEvents();
  QTemporaryDir dir;
  const QString path = dir.filePath("map.pdf");
  // The chooser returns a path without an extension, and the file is expected at map.pdf, so the
  // export adds ".pdf".
  panel.scheme()->choosePdfPath = [&] { return dir.filePath("map"); };
  panel.scheme()->pdfButton()->click();
  ASSERT_TRUE(QFile::exists(path));
  // When GX_SHOTS names a folder, the produced PDF is also kept there for manual inspection.
  if (qEnvironmentVariableIsSet("GX_SHOTS")) QFile::copy(path, qEnvironmentVariable("GX_SHOTS") + "/dtsmap.pdf");
  QProcess p;
  // "-layout" keeps the text in page position, and "-" sends it to standard output, which is read
  // below.
  p.start("pdftotext", {"-layout", path, "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  // "Карта РТП" is the document title; the rest are DTS, line and substation labels from the
  // seeded data.
  for (const char* t : {"Карта РТП", "РТП-14 Заречная", "Ф-3 Луговая", "ТП-301", "ТП-702", "РТП-2 Центральная", "ТП-102"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(text.contains(QString::fromUtf8(t)));
  }
  // Object 18, whose DTS is blank, is not drawn, so its name must not appear in the PDF either.
  EXPECT_FALSE(text.contains("ТП-без РТП"));
}

TEST_F(DtsMapPanelTest, PdfIntoAFolderThatCannotBeWrittenIsReported) {
  QTimer timer;
  TDtsMapPanel panel(&db->conn(), DefaultMapColors(), &timer);
  panel.error = [this](const QString& e) { errors << e; };
  panel.show();
  QCoreApplication::processEvents();
  // The folder does not exist, so the write must fail and the panel must report it once through
  // error, naming the path.
  panel.scheme()->choosePdfPath = [] { return QStringLiteral("/nonexistent/dir/map.pdf"); };
  panel.scheme()->pdfButton()->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("/nonexistent/dir/map.pdf"));
}

// A network wider and taller than a page still prints every substation readable.
TEST_F(DtsMapPanelTest, LargeNetworkGoesOnSeveralPages) {
  // 12 DTS with 4 lines of 14 substations each, 672 blocks in all; the id d*1000 + l*100 + s is
  // unique, and d=11, l=3, s=13 gives 11313, the last one.
  QVector<TDts> map;
  for (int d = 0; d < 12; ++d) {
    TDts dts{QStringLiteral("РТП-%1").arg(d), {}};
    for (int l = 0; l < 4; ++l) {
      TDtsLine line{QStringLiteral("Ф-%1").arg(l), {}};
      for (int s = 0; s < 14; ++s) {
        TDtsSubstation sub;
        sub.id = d * 1000 + l * 100 + s;
        sub.name = QStringLiteral("ТП-%1").arg(sub.id);
        line.substations.push_back(sub);
      }
      dts.lines.push_back(line);
    }
    map.push_back(dts);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("big.pdf");
  // Calls the layout and export functions directly, without a panel or a database.
  ASSERT_TRUE(ExportSchemePdf(path, LayoutDtsMap(map, DefaultMapColors()), "Карта РТП"));
  if (qEnvironmentVariableIsSet("GX_SHOTS")) QFile::copy(path, qEnvironmentVariable("GX_SHOTS") + "/dtsmap-large.pdf");
  QProcess info;
  info.start("pdfinfo", {path});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  // pdfinfo prints a "Pages: N" line; if there is no match the capture is empty and toInt gives 0,
  // which fails the check below.
  const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(out).captured(1).toInt();
  EXPECT_GT(pages, 2);
  QProcess p;
  p.start("pdftotext", {path, "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  // ТП-11313 is the last substation and РТП-11 the last DTS, so text from the far end of the map
  // must be present as well as from the start.
  for (const char* t : {"ТП-0", "ТП-313", "ТП-11313", "РТП-11"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(text.contains(QString::fromUtf8(t)));
  }
}

}  // namespace
