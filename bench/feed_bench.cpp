// Cost of the console's feed poll, its full refresh and the alarm window's queries as the
// archive grows: 1 000, 100 000 and 1 000 000 rows in arc, on a database of its own on the
// private server (GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD). Also prints the access
// path of every statement; a full scan of arc or sgn is flagged.
//   feed_bench [largest arc size, default 1000000]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/feed/alarmwindowdata.h"
#include "xqm6/feed/feedpoll.h"
#include "xqm6/feedui/feedpanel.h"
#include "xqm6/feedui/objcard.h"

namespace {

QTextStream out(stdout);

// Runs step once untimed, then runs it the given number of times more and times each run. Any
// failing call, the warm-up included, returns -1 at once. The median is the element at size/2 of
// the sorted times, so 21 runs give the 11th fastest and 5 runs give the 3rd.
double medianMs(int runs, const std::function<bool()>& step) {
  std::vector<double> t;
  if (!step()) return -1;  // warm-up, not counted
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer e;
    e.start();
    if (!step()) return -1;
    t.push_back(e.nsecsElapsed() / 1e6);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

bool seed(TDBConnection& c) {
  // 200 objects, a shown alarm and restore, 400 live events in sgn (the periodic thread keeps
  // sgn short), 20 pending alarms, and 1000 archive rows over the last two days.
  bool ok = c.exec(QStringLiteral(
      "insert ignore into obj(id,obj,id_obs) select seq, concat('Объект ', seq), 1 from seq_1_to_200"));
  // The on duplicate key clause sets id_show to 1 even when both mes rows already exist, because
  // the poll and grid statements keep only mes rows with id_show=1.
  ok = ok && c.exec(QStringLiteral("insert into mes(id,mes,id_mesgrp,id_show,ID_GEN) values(91301,'Тревога',1,1,1),"
                                   "(91303,'Восстановление',2,1,1) on duplicate key update id_show=1"));
  // User 7, the scoped user below, is given objects 1 to 50 of the 200.
  ok = ok && c.exec(QStringLiteral("insert into web_users_on_objs(id_user,id_obj) select 7, seq from seq_1_to_50"));
  // Row seq lies seq minutes back, on object 1 + seq % 200. Every 20th row gets id_mes 91301 and
  // id_pr 1, and the rest get 91303 and id_pr 2, so 20 of the 400 rows have id_pr 1.
  ok = ok && c.exec(QStringLiteral(
      "insert into sgn(id_mes,id_obj,sdate,id_pr,zona,razdel) select if(seq % 20 = 0, 91301, 91303), 1 + seq % 200, "
      "now() - interval seq minute, if(seq % 20 = 0, 1, 2), seq % 8, 1 from seq_1_to_400"));
  // Copies each sgn row into arc and keeps its id in id_sgn, which the reset and pending-alarm
  // statements explained at the end join on.
  ok = ok && c.exec(QStringLiteral(
      "insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr,zona,razdel) select id,id_mes,id_obj,sdate,id_pr,zona,razdel from sgn"));
  // Adds one alarm per id_pr 1 row of sgn, which gives the 20 pending alarms.
  ok = ok && c.exec(QStringLiteral("insert into alarms(sgn_id,object_id) select id, id_obj from sgn where id_pr = 1"));
  // Adds 600 more archive rows two minutes apart, the oldest 1200 minutes back, with no id_sgn.
  // With the 400 copies, arc starts at 1000 rows, the first measured size.
  ok = ok && c.exec(QStringLiteral(
      "insert into arc(id_mes,id_obj,sdate,id_pr,zona,razdel) select if(seq % 20 = 0, 91301, 91303), 1 + seq % 200, "
      "now() - interval (seq * 2) minute, 2, seq % 8, 1 from seq_1_to_600"));
  ok = ok && c.exec(QStringLiteral("update obj set d1=current_timestamp where id=9999"));
  return ok;
}

// Doubles arc until it holds at least target rows; the copies are older than everything there,
// as an archive grows into the past while the last day stays the same size.
bool growArc(TDBConnection& c, qint64 target) {
  // Each pass adds take = min(n, target - n) rows. From 1000 toward 100000 the count goes 2000,
  // 4000, and so on up to 64000; the last pass then adds 36000 and lands on 100000 exactly.
  for (;;) {
    TIterator it;
    if (!c.open(QStringLiteral("select count(*) as n, datediff(now(), min(sdate)) + 1 as span from arc"), {}, &it) || !it.next())
      return false;
    const qint64 n = it.getInt64(QStringLiteral("n"));
    if (n >= target) return true;
    const qint64 take = qMin(n, target - n);
    // Each copy is shifted back by span days, the age of the oldest row plus one, so every copy
    // falls before the current oldest row; every copy gets id_pr 2.
    if (!c.exec(QStringLiteral("insert into arc(id_mes,id_obj,sdate,id_pr,zona,razdel,prim) "
                               "select id_mes,id_obj,sdate - interval :span day,2,zona,razdel,prim from arc order by id limit :take"),
                {{QStringLiteral("span"), it.getInt64(QStringLiteral("span"))}, {QStringLiteral("take"), take}}))
      return false;
  }
}

// Runs EXPLAIN on the statement with its parameters and prints one table:type(key) entry per plan
// row, for example arc:ALL. The key part is left out when the row names no key.
void explain(TDBConnection& c, const QString& what, const QString& sql, const TSqlParams& p) {
  TIterator it;
  if (!c.open(QStringLiteral("explain ") + sql, p, &it)) {
    out << "  " << what << ": EXPLAIN failed: " << c.lastError() << "\n";
    return;
  }
  QStringList parts;
  bool full = false;
  while (it.next()) {
    const QString table = it.getString(QStringLiteral("table"));
    const QString type = it.getString(QStringLiteral("type"));
    const QString key = it.getString(QStringLiteral("key"));
    parts << table + QLatin1Char(':') + type + (key.isEmpty() ? QString() : QLatin1Char('(') + key + QLatin1Char(')'));
    // Only a type of ALL on arc or sgn is flagged; a full scan of any other table is printed
    // without the mark.
    if (type == QLatin1String("ALL") && (table == QLatin1String("arc") || table == QLatin1String("sgn"))) full = true;
  }
  out << "  " << (full ? "FULL SCAN " : "") << what << ": " << parts.join(QStringLiteral(" ")) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A QT_QPA_PLATFORM that is already set is left as it is; otherwise the offscreen platform lets
  // the widgets below be built without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Text that is not a number yields 0, and the size loop then stops before its first size.
  const qint64 largest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
  TestDatabase db(QStringLiteral("feedbench"));
  if (!db.ok()) {
    out << db.error() << "\n";
    return 1;
  }
  TDBConnection& c = db.conn();
  if (!seed(c)) {
    out << "seeding failed: " << c.lastError() << "\n";
    return 1;
  }

  TFeedUser admin;
  admin.id = 1;
  admin.login = QStringLiteral("bench");
  admin.admin = admin.canSeeAllObj = admin.events = true;
  admin.canSeeAlert = false;  // no pop-up while measuring
  TFeedUser scoped;
  scoped.id = 7;
  scoped.canSeeAlert = false;

  auto contextFor = [&](const TFeedUser& u) {
    TFeedContext ctx;
    ctx.conn = &c;
    ctx.user = u;
    ctx.queryUser.id = u.id;
    ctx.queryUser.admin = u.admin;
    ctx.queryUser.events = u.events;
    if (!u.admin && !u.canSeeAllObj)
      ctx.queryUser.objectFilter = QStringLiteral(" (obj.id in (select id_obj from web_users_on_objs where id_user=%1)) ").arg(u.id);
    ctx.optionsDir = QStringLiteral(GX_INSTALL_DIR "/options");
    ctx.message = [](QMessageBox::Icon, const QString& t) { out << "  message: " << t << "\n"; };
    return ctx;
  };

  out << "arc rows | poll admin ms | poll scoped ms | full refresh admin ms | full refresh scoped ms | alarm window load ms\n";
  // Sizes run in rising order because growArc only ever adds rows. A largest of 100000 measures
  // 1000 and 100000 and skips the million.
  for (qint64 size : {qint64(1000), qint64(100000), qint64(1000000)}) {
    if (size > largest) break;
    if (!growArc(c, size)) {
      out << "growing arc failed: " << c.lastError() << "\n";
      return 1;
    }
    // Refreshes the table statistics after the growth, so the plans that are timed and explained
    // match the new size.
    c.exec(QStringLiteral("analyze table arc, sgn, alarms"));
    // The server flushes the bulk insert for a while; measuring then would time its disk.
    QThread::sleep(5);
    // Prints the count actually present, not the target size.
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from arc"));
    // Both panels are built anew for each size and need their definitions loaded before a full
    // refresh. The scoped one is initialised only when the admin one succeeded.
    TFeedPanel adminPanel(contextFor(admin)), scopedPanel(contextFor(scoped));
    TResult loaded = adminPanel.init();
    if (loaded) loaded = scopedPanel.init();
    if (!loaded) {
      out << "definitions: " << loaded.text() << "\n";
      return 1;
    }
    // Uses one poller per user, and each is always ticked with the same user.
    TFeedPoller pa, ps;
    // A step that fails makes its column -1 for this size.
    const double pollA = medianMs(21, [&] { return pa.tick(c, admin).ok; });
    const double pollS = medianMs(21, [&] { return ps.tick(c, scoped).ok; });
    const double fullA = medianMs(5, [&] { return adminPanel.fullRefresh().ok(); });
    const double fullS = medianMs(5, [&] { return scopedPanel.fullRefresh().ok(); });
    TFeedContext wctx = contextFor(admin);
    Tform_obj window(&wctx, true, true);
    // The object of the newest alarm is loaded into the alarm window on every timed run.
    const int obj = int(db.scalar(QStringLiteral("select object_id from alarms order by id desc limit 1")));
    const double win = medianMs(5, [&] {
      window.setCurrent(obj, -1);
      return window.load();
    });
    out << rows << " | " << pollA << " | " << pollS << " | " << fullA << " | " << fullS << " | " << win << "\n";
    out.flush();
  }

  // The plans below are taken once, at the final archive size.
  out << "access paths at " << db.scalar(QStringLiteral("select count(*) from arc")) << " archive rows:\n";
  const TSqlParams user{{QStringLiteral("user"), 7}};
  // Sample values taken from alarms serve as the parameters of the reset, pending-alarm and
  // journal statements.
  const qint64 sgnId = db.scalar(QStringLiteral("select sgn_id from alarms limit 1"));
  const int obj = int(db.scalar(QStringLiteral("select object_id from alarms limit 1")));
  explain(c, "poll summary (scoped, critical)",
          QStringLiteral("select max(sgn.id) as MaxSDateID, count(*) as SBRCount from sgn,mes where ((sgn.id_mes=mes.id)and"
                         "(sgn.id_pr=1 or sgn.id_pr=111000)and(mes.id_show=1)) and (sgn.id_obj in (select id_obj from "
                         "web_users_on_objs where id_user=:user)) and ((mes.id_mesGRP = 1) or (mes.id_mesGRP = 3))"),
          user);
  explain(c, "poll newest alarm (scoped)",
          QStringLiteral("select a.id as last from alarms as a where 1=1 and (a.object_id in (select id_obj from "
                         "web_users_on_objs where id_user=:user)) order by a.id desc limit 1"),
          user);
  explain(c, "k1 alarms per day (scoped)",
          QStringLiteral("select count(*) as x from arc,mes where (arc.sdate>=now() - interval 1 day)and(arc.id_mes=mes.id)"
                         "and(mes.id_show=1) and (arc.id_obj in (select id_obj from web_users_on_objs where id_user=:user))"),
          user);
  explain(c, "k2 alarm objects", QStringLiteral("select count(distinct alarms.object_id) from alarms"), {});
  explain(c, "single reset, archive copy",
          QStringLiteral("update arc set id_pr=2 where id_sgn=:id and id_obj=:obj and sdate=now()"),
          {{QStringLiteral("id"), sgnId}, {QStringLiteral("obj"), obj}});
  explain(c, "reset all, pending alarms",
          QStringLiteral("select a.id as alarm_id, a.sgn_id, coalesce(s.sdate, r.sdate) as sdate from alarms as a left join sgn as s "
                         "on s.id = a.sgn_id left join arc as r on r.id_sgn = a.sgn_id where a.object_id = :obj order by a.id"),
          {{QStringLiteral("obj"), obj}});
  explain(c, "journal record check", QStringLiteral("select id from object_journal where arc_id = :id limit 1"),
          {{QStringLiteral("id"), sgnId}});
  // The grids' own statements, as the console assembles them for the scoped user.
  struct Grid { const char* def; TSqlParams params; };
  // Each entry names a grid definition and the parameters its select needs. x is the moment one
  // day back, written as a yyyyMMddHHmmss number, and user 7 is the scoped user.
  const Grid grids[] = {
      {"Сигналы", {}},
      {"Тревоги", {{QStringLiteral("x"), QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyyMMddHHmmss")).toLongLong()},
                   {QStringLiteral("user"), 7}}},
      {"Сброс", {{QStringLiteral("user"), 7}}},
      {"Список тревог в окне тревоги", {{QStringLiteral("id_obj"), obj}}},
      {"Список тревог и событий в окне тревоги", {{QStringLiteral("id_obj"), obj}}},
      {"Список тревожных объектов в окне тревоги_mysql", {}},
  };
  // Sets the same scope that contextFor builds for the scoped user, with the id written straight
  // into the filter.
  TQueryUser qu;
  qu.id = 7;
  qu.admin = qu.events = false;
  qu.objectFilter = QStringLiteral(" (obj.id in (select id_obj from web_users_on_objs where id_user=7)) ");
  for (const Grid& g : grids) {
    TDefTableModel m(&c);
    // A definition that fails to load is reported and skipped; the remaining ones are still
    // explained.
    if (const TResult r = m.load(QStringLiteral(GX_INSTALL_DIR "/options"), QString::fromUtf8(g.def), qu); !r) {
      out << "  " << g.def << ": " << r.text() << "\n";
      continue;
    }
    explain(c, QString::fromUtf8(g.def), m.statements().select, g.params);
  }
  return 0;
}
