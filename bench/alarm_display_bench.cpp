// Alarm display time: from an alarm's commit (written as the receiving server writes it: the
// event, its archive copy and its alarms row) to its row in the feed grid's model (DBGrid1) and in
// the alarm window (its alarm objects), for alarms arriving at a steady rate. The baseline, in the
// same run with the same writer, is a bare loop that only asks for new alarms rows every 2.5 s:
// the floor any 2.5 s poll has. Prints p50, p99 and max of both and their ratio; the console's
// heartbeat runs as in the console (thread Life, work on the main thread).
//   alarm_display_bench [alarms, default 200] [alarms per second, default 10]
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <vector>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/feedui/feedpanel.h"
#include "xqm6/feedui/objcard.h"

namespace {

QTextStream out(stdout);
constexpr int kFirstObject = 1000;
constexpr int kAlarmMes = 91301;

QElapsedTimer& benchClock() {
  static QElapsedTimer c;
  return c;
}
qint64 nowMs() { return benchClock().elapsed(); }

// Commit times and event ids of one run, shared by the writer and whoever watches.
struct TRun {
  int count = 0;
  QMutex lock;
  QHash<qint64, int> bySgn;  // event id -> alarm number
  std::vector<qint64> committed, feedSeen, windowSeen;
  std::atomic<bool> writerDone{false};
  explicit TRun(int n) : count(n), committed(n, -1), feedSeen(n, -1), windowSeen(n, -1) {}
  int alarmOf(qint64 sgn) {
    QMutexLocker l(&lock);
    return bySgn.value(sgn, -1);
  }
};

// The receiving server's part: one alarm of its own object every 1/rate seconds.
QThread* startWriter(const TestDatabase& db, TRun* run, int perSecond) {
  return QThread::create([&db, run, perSecond] {
    std::unique_ptr<TDBConnection> c = db.connect();
    const qint64 start = nowMs();
    for (int i = 0; i < run->count && c; ++i) {
      const qint64 due = start + qint64(i) * 1000 / perSecond;
      if (due > nowMs()) QThread::msleep(due - nowMs());
      const int obj = kFirstObject + i;
      if (!c->exec(QStringLiteral("insert into sgn(id_mes,id_obj,sdate,id_pr,zona,razdel,prim) "
                                  "values(:m,:o,now(),1,1,1,'Тревога')"),
                   {{QStringLiteral("m"), kAlarmMes}, {QStringLiteral("o"), obj}}))
        break;
      const qint64 id = c->lastInsertId();
      {
        QMutexLocker l(&run->lock);
        run->bySgn.insert(id, i);
      }
      c->exec(QStringLiteral("insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr,zona,razdel,prim) "
                             "select id,id_mes,id_obj,sdate,id_pr,zona,razdel,prim from sgn where id=:i"),
              {{QStringLiteral("i"), id}});
      c->exec(QStringLiteral("insert into alarms(sgn_id,object_id) values(:i,:o)"),
              {{QStringLiteral("i"), id}, {QStringLiteral("o"), obj}});
      run->committed[i] = nowMs();
    }
    run->writerDone = true;
  });
}

bool allSeen(const std::vector<qint64>& seen) {
  return std::all_of(seen.begin(), seen.end(), [](qint64 t) { return t >= 0; });
}

struct TFigures {
  double p50 = -1, p99 = -1, max = -1;
  int missing = 0;
};

TFigures figures(const TRun& run, const std::vector<qint64>& seen) {
  std::vector<double> d;
  TFigures f;
  for (int i = 0; i < run.count; ++i) {
    if (seen[i] < 0 || run.committed[i] < 0) {
      ++f.missing;
      continue;
    }
    d.push_back(std::max<qint64>(0, seen[i] - run.committed[i]) / 1000.0);
  }
  if (d.empty()) return f;
  std::sort(d.begin(), d.end());
  const auto at = [&](double q) { return d[std::min<size_t>(d.size() - 1, size_t(q * (d.size() - 1) + 0.5))]; };
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  f.max = d.back();
  return f;
}

void print(const char* what, const TFigures& f, const TFigures* base) {
  out << QStringLiteral("  %1 p50 %2 s, p99 %3 s, max %4 s")
             .arg(QLatin1String(what), -34)
             .arg(f.p50, 0, 'f', 2)
             .arg(f.p99, 0, 'f', 2)
             .arg(f.max, 0, 'f', 2);
  if (base && base->p99 > 0 && f.p99 >= 0)
    out << QStringLiteral("  (p99 %1x the bare poll's)").arg(f.p99 / base->p99, 0, 'f', 2);
  if (f.missing) out << "  NOT SHOWN: " << f.missing;
  out << "\n";
  out.flush();
}

bool clearEvents(TDBConnection& c) {
  for (const char* t : {"alarms", "sgn", "arc", "zone"})
    if (!c.exec(QStringLiteral("delete from ") + QLatin1String(t))) return false;
  return true;
}

void waitUntil(const std::function<bool()>& done, qint64 limitMs) {
  const qint64 end = nowMs() + limitMs;
  while (!done() && nowMs() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The floor: a loop that asks every 2.5 s for the alarms rows it has not seen yet.
TFigures barePoll(TestDatabase& db, int n, int perSecond) {
  TRun run(n);
  std::atomic<bool> stop{false};
  QThread* poller = QThread::create([&] {
    std::unique_ptr<TDBConnection> c = db.connect();
    qint64 last = 0;
    while (!stop && c) {
      TIterator it;
      if (c->open(QStringLiteral("select id, sgn_id from alarms where id > :l order by id"), {{QStringLiteral("l"), last}}, &it)) {
        const qint64 t = nowMs();
        while (it.next()) {
          last = std::max(last, it.getInt64(0));
          const int i = run.alarmOf(it.getInt64(1));
          if (i >= 0 && run.feedSeen[i] < 0) run.feedSeen[i] = t;
        }
      }
      for (int k = 0; k < 25 && !stop; ++k) QThread::msleep(100);
    }
  });
  poller->start();
  QThread* writer = startWriter(db, &run, perSecond);
  writer->start();
  writer->wait();
  waitUntil([&] { return allSeen(run.feedSeen); }, 10000);
  stop = true;
  poller->wait();
  delete poller;
  delete writer;
  return figures(run, run.feedSeen);
}

}  // namespace

int main(int argc, char** argv) {
  benchClock().start();
  QApplication app(argc, argv);
  const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
  const int rate = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;
  TestDatabase db(QStringLiteral("alarmdisplay"));
  if (!db.ok()) {
    out << "database: " << db.error() << "\n";
    return 1;
  }
  TDBConnection& c = db.conn();
  bool ok = c.exec(QStringLiteral("insert ignore into obj(id,obj,id_obs) select seq, concat('Объект ', seq), 1 "
                                  "from seq_%1_to_%2").arg(kFirstObject).arg(kFirstObject + n));
  ok = ok && c.exec(QStringLiteral("insert into mes(id,mes,id_mesgrp,id_show,ID_GEN,i1,i2) values(:m,'Тревога',1,1,1,255,0) "
                                   "on duplicate key update id_show=1"),
                    {{QStringLiteral("m"), kAlarmMes}});
  ok = ok && c.exec(QStringLiteral("update obj set d1=current_timestamp where id=9999")) && clearEvents(c);
  if (!ok) {
    out << "seeding failed: " << c.lastError() << "\n";
    return 1;
  }
  out << "alarm display time, " << n << " alarms at " << rate << " per second\n";

  const TFigures bare = barePoll(db, n, rate);
  print("bare 2.5 s poll (floor)", bare, nullptr);
  clearEvents(c);

  // The console: its own connection, as it has one.
  std::unique_ptr<TDBConnection> console = db.connect();
  TFeedContext ctx;
  ctx.conn = console.get();
  ctx.user.id = 1;
  ctx.user.login = QStringLiteral("bench");
  ctx.user.admin = true;
  ctx.user.canSeeAllObj = true;
  ctx.queryUser.id = 1;
  ctx.queryUser.admin = true;
  ctx.optionsDir = QStringLiteral(GX_INSTALL_DIR "/options");
  ctx.message = [](QMessageBox::Icon, const QString& t) { out << "  message: " << t << "\n"; };
  ctx.question = [](const QString&) { return false; };
  TFeedPanel panel(ctx);
  if (const TResult r = panel.init(); !r) {
    out << "feed: " << r.error() << "\n";
    return 1;
  }
  (void)panel.fullRefresh();

  TRun run(n);
  QObject::connect(panel.events(), &QAbstractItemModel::modelReset, [&] {
    const qint64 t = nowMs();
    TDefTableModel* m = panel.events();
    for (int r = 0; r < m->rowCount(); ++r) {
      const int i = run.alarmOf(m->value(r, QStringLiteral("id")).toLongLong());
      if (i >= 0 && run.feedSeen[i] < 0) run.feedSeen[i] = t;
    }
  });
  // The alarm window exists from the first alarm on: watch its lists once it does.
  bool watching = false;
  auto scanWindow = [&] {
    const qint64 t = nowMs();
    TDefTableModel* m = panel.alarmWindow()->alarmObjects();
    for (int r = 0; r < m->rowCount(); ++r) {
      const int i = m->value(r, QStringLiteral("id_obj")).toInt() - kFirstObject;
      if (i >= 0 && i < n && run.windowSeen[i] < 0 && run.committed[i] >= 0) run.windowSeen[i] = t;
    }
  };
  QTimer attach;
  attach.setInterval(5);
  QObject::connect(&attach, &QTimer::timeout, [&] {
    if (watching || !panel.alarmWindow()) return;
    watching = true;
    QObject::connect(panel.alarmWindow()->alarmObjects(), &QAbstractItemModel::modelReset, scanWindow);
    scanWindow();
  });
  attach.start();

  panel.startHeartbeat();
  QThread* writer = startWriter(db, &run, rate);
  writer->start();
  waitUntil([&] { return run.writerDone && allSeen(run.feedSeen) && allSeen(run.windowSeen); },
            qint64(n) * 1000 / rate + 30000);
  panel.stopHeartbeat();
  writer->wait();
  delete writer;

  const TFigures feed = figures(run, run.feedSeen);
  const TFigures window = figures(run, run.windowSeen);
  std::vector<qint64> both(n, -1);
  for (int i = 0; i < n; ++i)
    if (run.feedSeen[i] >= 0 && run.windowSeen[i] >= 0) both[i] = std::max(run.feedSeen[i], run.windowSeen[i]);
  const TFigures shown = figures(run, both);
  print("feed grid (DBGrid1)", feed, &bare);
  print("alarm window (alarm objects)", window, &bare);
  print("both", shown, &bare);
  out << QStringLiteral("  target: p99 within 3 s: %1\n").arg(shown.p99 >= 0 && shown.p99 <= 3.0 && !shown.missing ? "met" : "MISSED");
  return 0;
}
