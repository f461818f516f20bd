// The engine lays templates out into pages; these cases check the page model against known rows.
#include <gtest/gtest.h>

#include "shared/report/reportengine.h"
#include "tests/shared/report/reporttestdb.h"

namespace {

// A function-local static: the table is created on first use and shared by every test here.
ReportTestDb& Db() {
  static ReportTestDb db;
  return db;
}

// Texts of every page joined with "|", pages separated by " / ".
std::string Pages(const TReportDocument& doc) {
  // E.g. two pages with texts a, b and c give "a|b / c".
  QStringList pages;
  for (const auto& p : doc.pages()) pages << p.texts().join(u'|');
  return pages.join(QStringLiteral(" / ")).toStdString();
}

struct LayoutCase {
  const char* name;
  const char* body;
  const char* expected;
};

// In the group case Альфа gives sum 7, avg 7/3 = 2.33333333333, max 3 and count 3. Бета gives sum
// 30 and avg 15, since the null is left out of avg and of the counted val, leaving count 2; the
// total is 37. In the running-total case only odd ids print, yet run adds every row: id 1 gives
// 1.5, id 3 gives 1.5+2.5+3 = 7, and id 5 gives 37. The val 1.5 formatted as #,##0.00 times 1000
// reads "1 500,00".
const LayoutCase kLayoutCases[] = {
    {"data rows",
     R"(<band type="data" query="q" height="6"><text width="30">[id]</text><text left="30" width="40">[name]</text></band>)",
     "1|один|2|два|3|три|4|четыре|5|пять|6|шесть"},
    {"title, column header, summary with a report count",
     R"(<aggregate name="n" function="count"/>
        <band type="title" height="10"><text width="100">Итоги</text></band>
        <band type="columnHeader" height="6"><text>Имя</text></band>
        <band type="data" query="q" height="6"><text>[name]</text></band>
        <band type="summary" height="6"><text>Всего: [n]</text></band>)",
     "Итоги|Имя|один|два|три|четыре|пять|шесть|Всего: 6"},
    {"groups with sums, averages and extremes per group and in all",
     R"(<group name="g" key="grp"/>
        <aggregate name="gs" function="sum" expression="val" reset="g"/>
        <aggregate name="ga" function="avg" expression="val" reset="g"/>
        <aggregate name="gmax" function="max" expression="val" reset="g"/>
        <aggregate name="all" function="sum" expression="val"/>
        <aggregate name="named" function="count" expression="val" reset="g"/>
        <band type="groupHeader" group="g" height="6"><text>[grp]</text></band>
        <band type="data" query="q" height="6"><text>[name]</text></band>
        <band type="groupFooter" group="g" height="6"><text>[gs]/[ga]/[gmax]/[named]</text></band>
        <band type="summary" height="6"><text>[all]</text></band>)",
     "Альфа|один|два|три|7/2.33333333333/3/3|Бета|четыре|пять|шесть|30/15/20/2|37"},
    {"expressions, formats and running totals",
     R"(<aggregate name="run" function="sum" expression="val"/>
        <band type="data" query="q" height="6" printIf="id % 2 == 1">
          <text format="dd.MM.yyyy HH:mm">[d]</text><text left="40" format="#,##0.00">[val * 1000]</text>
          <text left="80">[name.toUpperCase() + ' ' + (id &gt; 2 ? 'поздно' : 'рано')]</text><text left="120">[run]</text>
        </band>)",
     "01.03.2024 08:00|1 500,00|ОДИН рано|1.5|02.03.2024 10:00|3 000,00|ТРИ поздно|7|"
     "04.03.2024 12:00|20 000,00|ПЯТЬ поздно|37"},
    {"no rows prints the noData band",
     R"(<band type="data" query="q" height="6"><text>[name]</text></band>
        <band type="noData" height="6"><text>Нет данных</text></band>)",
     "Нет данных"},
    {"literal brackets and nvl of a null",
     R"(<band type="data" query="q" height="6" printIf="id == 6"><text>[[x] [nvl(val, '-')]</text></band>)",
     "[x] -"},
};

TEST(ReportEngine, LaysOutBandsGroupsAndTotals) {
  for (const auto& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    // Only the "no rows" case gets a query that matches nothing, so that its noData band prints.
    const QString query = QString::fromUtf8(c.name).startsWith(u"no rows") ? QStringLiteral("select * from t where id < 0")
                                                                           : QStringLiteral("select * from t order by grp, id");
    TReportDocument doc;
    const TResult r = Db().run(ReportTemplateText(QString::fromUtf8(c.body), query), &doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    // Every layout case must fit on one page.
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(Pages(doc), c.expected);
  }
}

TEST(ReportEngine, BreaksPagesAndNumbersThem) {
  // A5 has 190 mm of room with 10 mm margins; header 10 + column header 10 + footer 10 leave
  // 160 mm, so 50 mm rows fit three to the first page and three to the second.
  const QString body = QStringLiteral(
      R"(<band type="pageHeader" height="10"><text>Шапка [Page]</text></band>
         <band type="columnHeader" height="10"><text>Колонка</text></band>
         <band type="data" query="q" height="50"><text>[id]</text></band>
         <band type="pageFooter" height="10"><text>Страница [Page] из [TotalPages]</text></band>)");
  TReportDocument doc;
  const TResult r = Db().run(ReportTemplateText(body, QStringLiteral("select * from t order by id"),
                                                QStringLiteral("<page size=\"A5\" margins=\"10\"/>")),
                             &doc);
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  ASSERT_EQ(doc.pageCount(), 2);
  // [TotalPages] is already 2 on the first page, so it is known before page 1 is finished.
  EXPECT_EQ(Pages(doc), "Шапка 1|Колонка|1|2|3|Страница 1 из 2 / Шапка 2|Колонка|4|5|6|Страница 2 из 2");
  const TReportPage& p1 = doc.pages()[0];
  // A5 in millimetres, portrait.
  EXPECT_EQ(p1.size, QSizeF(148, 210));
  // The footer sits at the bottom margin, the data bands one under another.
  EXPECT_DOUBLE_EQ(p1.items.last().rect.top(), 210 - 10 - 10);
  // Items are the page header, the column header, then data rows. Data row 1 starts at margin 10 +
  // header 10 + column header 10 = 30, and row 2 50 mm lower, at 80.
  EXPECT_DOUBLE_EQ(p1.items[2].rect.top(), 10 + 10 + 10);
  EXPECT_DOUBLE_EQ(p1.items[3].rect.top(), 10 + 10 + 10 + 50);
}

TEST(ReportEngine, GroupHeaderOnANewPageAndLandscape) {
  const QString body = QStringLiteral(
      R"(<group name="g" key="grp"/>
         <band type="groupHeader" group="g" height="6" newPage="1"><text>[grp]</text></band>
         <band type="data" query="q" height="6"><text>[id]</text></band>)");
  TReportDocument doc;
  const TResult r = Db().run(ReportTemplateText(body, QStringLiteral("select * from t order by grp, id"),
                                                QStringLiteral("<page size=\"A4\" orientation=\"landscape\"/>")),
                             &doc);
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  // newPage on the group header moves Бета to a second page.
  EXPECT_EQ(Pages(doc), "Альфа|1|2|3 / Бета|4|5|6");
  // Landscape swaps A4's sides to 297 × 210.
  EXPECT_EQ(doc.pages()[0].size, QSizeF(297, 210));
}

TEST(ReportEngine, VariablesBindQueryParameters) {
  const QString text = QStringLiteral(R"(<report>
<variable name="StDate" type="datetime">2024-03-02 00:00:00</variable>
<variable name="FDate" type="datetime">2024-03-04 23:59:59</variable>
<variable name="Who" type="text">пять</variable>
<query name="q">select name from t where d between :StDate and :FDate and name &lt;&gt; :Who order by id</query>
<band type="title" height="6"><text format="dd.MM.yyyy">[StDate]-[FDate]</text></band>
<band type="data" query="q" height="6"><text>[name]</text></band>
</report>)");
  TReportDocument doc;
  TResult r = Db().run(text, &doc);
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  // Between 2 March and the end of 4 March gives ids 3 to 5, and the name filter drops пять,
  // leaving три and четыре.
  EXPECT_EQ(Pages(doc), "02.03.2024-04.03.2024|три|четыре");
  // Values given to the run replace the declared ones; a quote in a value stays a value.
  TReportRunOptions o;
  // StDate is given as text in the day-first format; FDate keeps its declared value.
  o.variables.insert(QStringLiteral("StDate"), QStringLiteral("01.03.2024 00:00:00"));
  // This value matches no name, so пять is no longer filtered out, and the quotes do not widen the
  // query beyond the date range.
  o.variables.insert(QStringLiteral("Who"), QStringLiteral("x' or '1'='1"));
  // The document is cleared so the second run's pages do not follow the first's.
  doc.clear();
  r = Db().run(text, &doc, o);
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  // 1 March to 4 March now takes ids 1 to 5.
  EXPECT_EQ(Pages(doc), "01.03.2024-04.03.2024|один|два|три|четыре|пять");
}

TEST(ReportEngine, ConditionalColours) {
  const QString body = QStringLiteral(
      R"(<band type="data" query="q" height="6"><text colorIf="val &gt; 5 ? 'red' : ''" backgroundIf="id == 1 ? '#00ff00' : ''">[id]</text></band>)");
  TReportDocument doc;
  ASSERT_TRUE(Db().run(ReportTemplateText(body, QStringLiteral("select * from t order by id")), &doc).ok());
  const auto& items = doc.pages()[0].items;
  // One text item per row, ids 1 to 6.
  ASSERT_EQ(items.size(), 6);
  // Id 1 has val 1.5, so colorIf gives '' and the default black stays; its background is green.
  EXPECT_EQ(items[0].style.color, QColor(Qt::black));
  EXPECT_EQ(items[0].style.background, QColor(0, 255, 0));
  // Id 4 has val 10 > 5, so it is red; the empty background leaves the colour invalid.
  EXPECT_EQ(items[3].style.color, QColor(Qt::red));
  EXPECT_FALSE(items[3].style.background.isValid());
}

TEST(ReportEngine, CancelStopsTheRun) {
  const QString body = QStringLiteral(R"(<band type="data" query="q" height="6"><text>[id]</text></band>)");
  TReportRunOptions o;
  int calls = 0;
  // The callback returns false on its first call (calls becomes 1, and 1 < 1 is false), so the run
  // stops there.
  o.progress = [&](int, int) { return ++calls < 1; };
  TReportDocument doc;
  const TResult r = Db().run(ReportTemplateText(body), &doc, o);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), QString::fromUtf8(kReportCancelled));
}

struct ErrorCase {
  const char* name;
  QString text;
  const char* expected;  // start of the error text, "test:<line>: ..."
};

TEST(ReportEngine, ErrorsNameTheTemplateAndLine) {
  const ErrorCase cases[] = {
      {"malformed file", QStringLiteral("<report>\n<band type=\"data\" query=\"q\">\n<text>x</band>\n</report>"), "test:3: "},
      {"unknown field",
       ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"q\" height=\"6\">\n<text>[nosuch + 1]</text></band>")),
       "test:5: ReferenceError: nosuch is not defined"},
      {"unknown bare field", ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"q\" height=\"6\"><text>[nosuch]</text></band>")),
       "test:4: ReferenceError: nosuch is not defined"},
      {"failing query", ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"q\"><text>[id]</text></band>"),
                                           QStringLiteral("select * from no_such_table")),
       "test:3: "},
      {"syntax error in an expression",
       ReportTemplateText(QStringLiteral("<band type=\"title\">\n\n<text>[1 +* 2]</text></band>")), "test:6: SyntaxError"},
      {"missing parameter", ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"q\"><text>[id]</text></band>"),
                                               QStringLiteral("select * from t where id = :nope")),
       "test:3: no value for the parameter :nope"},
      {"unknown band", ReportTemplateText(QStringLiteral("<band type=\"middle\"/>")), "test:4: unknown band type"},
      {"unknown query", ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"zz\"/>")), "test:4: unknown query"},
      {"band higher than a page", ReportTemplateText(QStringLiteral("<band type=\"title\" height=\"400\"/>")),
       "test:4: the band is higher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReportDocument doc;
    const TResult r = Db().run(c.text, &doc);
    ASSERT_FALSE(r.ok());
    // Only the start of the error text is compared.
    EXPECT_TRUE(r.text().startsWith(QString::fromUtf8(c.expected))) << r.text().toStdString();
  }
}

TEST(ReportEngine, ChartTakesItsQuery) {
  const QString text = QStringLiteral(R"(<report>
<query name="q">select grp, sum(val) s, count(*) n from t group by grp order by grp</query>
<band type="title" height="60"><chart width="100" height="60" query="q" type="bar" category="grp" values="s,n" title="По группам"/></band>
</report>)");
  TReportDocument doc;
  const TResult r = Db().run(text, &doc);
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  // The chart is the first item of the title band.
  const auto& item = doc.pages()[0].items[0];
  ASSERT_TRUE(item.chart);
  EXPECT_EQ(item.chart->categories, QStringList({QStringLiteral("Альфа"), QStringLiteral("Бета")}));
  // One series per column named in values: s gives 7 and 30, n gives 3 and 3, the null row still
  // counted by count(*).
  EXPECT_EQ(item.chart->values, QVector<QVector<double>>({{7, 30}, {3, 3}}));
}

// Rows come from the database one at a time (and, for a report that counts its pages, a second
// time from the rows the first pass kept): group footers still read the last row of their group,
// the summary the last row, and a chart inside the flow reads its query while the rows stream.
TEST(ReportEngine, StreamedRowsInOneAndTwoPasses) {
  // %1 takes the case's page footer; query c is added after the body.
  const char* const kBody =
      R"(<group name="g" key="grp"/>
         <aggregate name="n" function="count" reset="g"/>
         <band type="groupHeader" group="g" height="6"><text>[grp]</text></band>
         <band type="data" query="q" height="6"><text>[id]</text></band>
         <band type="groupFooter" group="g" height="40"><text>[n] до [name]</text>
           <chart top="6" width="100" height="30" query="c" type="bar" category="grp" values="s"/></band>
         <band type="summary" height="6"><text>последняя [name]</text></band>%1)";
  struct Case {
    const char* footer;
    const char* expected;
  };
  const Case kCases[] = {
      {"", "Альфа|1|2|3|3 до три|Бета|4|5|6|3 до шесть|последняя шесть"},
      {R"(<band type="pageFooter" height="6"><text>[Page]/[TotalPages]</text></band>)",
       "Альфа|1|2|3|3 до три|Бета|4|5|6|3 до шесть|последняя шесть|1/1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.footer);
    const QString body = QString::fromUtf8(kBody).arg(QString::fromUtf8(c.footer)) +
                         QStringLiteral("<query name=\"c\">select grp, sum(val) s from t group by grp order by grp</query>");
    TReportDocument doc;
    const TResult r = Db().run(ReportTemplateText(body), &doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(Pages(doc), c.expected);
    int charts = 0;
    for (const auto& item : doc.pages()[0].items)
      if (item.chart) {
        ++charts;
        EXPECT_EQ(item.chart->categories, QStringList({QStringLiteral("Альфа"), QStringLiteral("Бета")}));
      }
    // One chart per group footer, both on the single page.
    EXPECT_EQ(charts, 2);
  }
}

// Progress: rows done as they come (the total unknown while streaming), the total known in the
// second pass of a report that counts its pages; the last call is done == total.
TEST(ReportEngine, ProgressWhileStreaming) {
  struct Case {
    const char* footer;
    std::vector<std::pair<int, int>> calls;
  };
  const Case kCases[] = {
      {"", {{0, 0}, {6, 6}}},
      {R"(<band type="pageFooter" height="6"><text>[TotalPages]</text></band>)", {{0, 0}, {0, 6}, {6, 6}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.footer);
    TReportRunOptions o;
    std::vector<std::pair<int, int>> calls;
    o.progress = [&](int done, int total) {
      calls.emplace_back(done, total);
      return true;
    };
    TReportDocument doc;
    const QString body = QStringLiteral(R"(<band type="data" query="q" height="6"><text>[id]</text></band>)") +
                         QString::fromUtf8(c.footer);
    ASSERT_TRUE(Db().run(ReportTemplateText(body), &doc, o).ok());
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
