// The object map's refresh against 5 000 objects with 4 partitions each (2 zones a partition),
// and the search panel's search over 100 000 objects: the time of one refresh (the map read and
// the two lists redrawn) and of one search, beside the same statements run bare on the same
// connection (sent, every row fetched, nothing built). Prints medians and ratios; the map must
// stay well under its 5 s period.
//   map_search_bench [map objects, default 5000] [search objects, default 100000]
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"
#include "xqm6/core/xqmuser.h"
#include "xqm6/map/objectmap.h"
#include "xqm6/mapui/mappanel.h"
#include "xqm6/search/searchquery.h"

namespace {

QTextStream out(stdout);
// Seven timed turns follow one warm-up turn, so each median is the 4th of seven sorted times.
constexpr int kRuns = 7;

// Runs the steps in turns (so that a busy machine weighs on each alike) and gives the median of
// each; one warm-up turn is not counted. -1 for a step that failed.
std::vector<double> medianMs(const std::vector<std::function<bool()>>& steps) {
  std::vector<std::vector<double>> t(steps.size());
  std::vector<double> out(steps.size(), -1);
  // Turn 0 is the warm-up: it runs every step but keeps no time.
  for (int turn = 0; turn <= kRuns; ++turn) {
    for (size_t i = 0; i < steps.size(); ++i) {
      QElapsedTimer e;
      e.start();
      // On a failure, every step, not only this one, comes back as -1, since out is filled only
      // after the last turn.
      if (!steps[i]()) return out;
      if (turn > 0) t[i].push_back(e.nsecsElapsed() / 1e6);
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    std::sort(t[i].begin(), t[i].end());
    out[i] = t[i][t[i].size() / 2];
  }
  return out;
}

// Sends a statement and fetches every row and column, building nothing.
bool bare(TDBConnection& c, const QString& sql, const TSqlParams& params = {}) {
  TIterator it;
  if (!c.open(sql, params, &it)) return false;
  while (it.next()) {
  }
  return true;
}

// Prints the time, the bare time and ms / bareMs. For example, 30 ms against 25 ms bare gives
// 1.20, met for a target of 1.5. A bare time of 0 or -1 gives a ratio of -1 and a MISSED verdict,
// and a target of 0 or less prints no verdict.
void line(const QString& what, double ms, double bareMs, double target) {
  out << QStringLiteral("  %1 %2 ms   bare %3 ms   ratio %4")
             .arg(what, -36)
             .arg(ms, 9, 'f', 1)
             .arg(bareMs, 9, 'f', 1)
             .arg(bareMs > 0 ? ms / bareMs : -1, 0, 'f', 2);
  if (target > 0) out << ((bareMs > 0 && ms / bareMs <= target) ? "   (<= 1.5x: met)" : "   (<= 1.5x: MISSED)");
  out << "\n";
  out.flush();
}

// Each object gets 4 partitions with 2 zones each, so 5000 objects give 20000 razdel rows and
// 40000 zone rows. The modulo terms spread the states: every 40th object has zone state 1, every
// 25th an alarm_id and every 50th a reset_id.
bool seedMap(TDBConnection& c, int n) {
  const QString to = QString::number(n);
  bool ok = c.exec(QStringLiteral(
      "insert into obj(id,obj,id_obs,s30,online,error_220v,atest_state,d5,max_idle_time) "
      "select seq, concat('Объект ', seq), if(seq % 50 = 0, 2, 1), if(seq % 3 = 0, '5.12', '4.1'), seq % 2, "
      "seq % 97 = 0, seq % 3, now() - interval (seq % 300) hour, if(seq % 7 = 0, 250, 0) from seq_1_to_") + to);
  ok = ok && c.exec(QStringLiteral("insert into object_last_state(id_obj,state) select seq, if(seq % 2 = 0, 3, 1) from seq_1_to_") + to);
  ok = ok && c.exec(QStringLiteral(
      "insert into razdel(id_obj,n,razdel,state) select o.seq, p.seq, concat('Раздел ', p.seq), if((o.seq + p.seq) % 2 = 0, 3, 1) "
      "from seq_1_to_") + to + QStringLiteral(" as o, seq_1_to_4 as p"));
  ok = ok && c.exec(QStringLiteral(
      "insert into zone(id_obj,n_razdel,n,state,alarm_id,reset_id) select o.seq, p.seq, z.seq, if(o.seq % 40 = 0, 1, 0), "
      "if(o.seq % 25 = 0, o.seq * 10 + p.seq, null), if(o.seq % 50 = 0, o.seq * 10, null) "
      "from seq_1_to_") + to + QStringLiteral(" as o, seq_1_to_4 as p, seq_1_to_2 as z"));
  return ok;
}

// Empties the map's tables first but keeps obj rows with id 0 or below and id 9999, which the
// insert also skips. A count of 100000 therefore yields 99999 new objects, every 1000th with '
// Склад' appended to its name.
bool seedSearch(TDBConnection& c, int n) {
  return c.exec(QStringLiteral("delete from zone")) && c.exec(QStringLiteral("delete from razdel")) &&
         c.exec(QStringLiteral("delete from object_last_state")) && c.exec(QStringLiteral("delete from obj where id > 0 and id <> 9999")) &&
         c.exec(QStringLiteral(
             "insert into obj(id,obj,id_obs,s3,s4,s15,s17,s18) select seq, concat('Объект ', seq, if(seq % 1000 = 0, ' Склад', '')), 1, "
             "concat('ул. Улица ', seq % 500), seq % 120, concat('Район ', seq % 20), concat('+7900', lpad(seq, 7, '0')), "
             "concat('8812', lpad(seq, 7, '0')) from seq_1_to_") + QString::number(n) + QStringLiteral(" where seq <> 9999"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int mapObjects = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
  const int searchObjects = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
  TestDatabase db(QStringLiteral("mapsearch"));
  if (!db.ok()) {
    out << "database: " << db.error() << "\n";
    return 1;
  }
  TDBConnection& c = db.conn();
  if (!seedMap(c, mapObjects)) {
    out << "seeding the map failed: " << c.lastError() << "\n";
    return 1;
  }
  TXqmUser admin;
  admin.id = 1;
  admin.admin = true;
  admin.can_see_all_obj = true;
  const QDateTime now = QDateTime::currentDateTime();

  // The statements the map reads, exactly as it sends them.
  const QString objects = QStringLiteral(
      "SELECT o.id as oid, o.obj as name, o.s30 as version, ols.state as last_state, o.id_obs as service,  "
      "o.online, o.error_220v as fail220, o.atest_state as autotest,  o.d5 as last_msg_time, o.max_idle_time  "
      "FROM obj as o  left join object_last_state as ols  on ols.id_obj = o.id  where o.id > 0 and o.id <> 9999  "
      "order by o.id");
  // The left joins keep an object with no partitions or zones as a single row. With the seed, each
  // object yields 8 rows, so 5000 objects give 40000.
  const QString partitions = QStringLiteral(
      "SELECT o.id as oid, r.n as part_number, r.razdel as part_name, r.state as part_state, z.state as zone_state, "
      "z.alarm_id, z.reset_id, z.n as zone_number FROM obj as o  left join razdel as r  on r.id_obj = o.id  "
      "left join zone as z  on z.id_obj = r.id_obj and r.n = z.n_razdel  where o.id > 0 and o.id <> 9999  "
      "order by o.id, r.n");
  out << "object map: " << mapObjects << " objects, " << mapObjects * 4 << " partitions, " << mapObjects * 8 << " zones\n";
  TObjectMap map;
  TMapEnv env;
  env.conn = &c;
  env.user = admin;
  // Fixes the clock to one moment, so every load and refresh is given the same time.
  env.now = [now] { return now; };
  env.error = [](const QString& e) { out << "  map error: " << e << "\n"; };
  // Shows the panel at a fixed size, so its refresh redraws real widgets.
  TObjectMapPanel panel(env);
  panel.resize(1200, 800);
  panel.show();
  // The three steps alternate in each turn: the bare statements, the model read alone, then the
  // panel refresh. m[0] is the bare baseline that both others are compared with.
  const std::vector<double> m = medianMs({
      [&] { return bare(c, objects) && bare(c, partitions); },
      [&] { return map.load(c, admin, now).ok(); },
      [&] {
        panel.refresh();
        // Lets the updates queued by the refresh run, so the redraw falls inside the timing.
        QCoreApplication::processEvents();
        // A map that does not hold every seeded object counts as a failure, which turns all three
        // figures into -1.
        return panel.map().objects().size() == mapObjects;
      },
  });
  const double bareMap = m[0], refresh = m[2];
  line(QStringLiteral("map read (TObjectMap::load)"), m[1], bareMap, 1.5);
  line(QStringLiteral("map refresh (read and lists redrawn)"), refresh, bareMap, 1.5);
  // Gives the share of the period; for example, a 250 ms refresh is 5.0 %.
  out << QStringLiteral("  refresh against its 5 s period: %1 %\n").arg(refresh / 5000.0 * 100.0, 0, 'f', 1);
  // Hidden before the map's tables are emptied for the search seed.
  panel.hide();

  if (!seedSearch(c, searchObjects)) {
    out << "seeding the search failed: " << c.lastError() << "\n";
    return 1;
  }
  out << "search: " << searchObjects << " objects\n";
  struct Kind {
    TSearchKind kind;
    const char* text;
  };
  const Kind kinds[] = {{TSearchKind::Account, "1234"},
                        {TSearchKind::Name, "склад"},
                        {TSearchKind::Address, "улица 17, 4"},
                        {TSearchKind::Phone, "7900001"},
                        {TSearchKind::District, "район 7"}};
  for (const Kind& k : kinds) {
    // Each search kind gets its statement built once, as the admin user, and both timed steps send
    // that same statement.
    const TSearchQuery q = BuildSearchQuery(k.kind, QString::fromUtf8(k.text), admin);
    TSearchResults found;
    // found keeps the results of the last run, and its size goes into the printed caption.
    const std::vector<double> t = medianMs({[&] { return bare(c, q.sql, q.params); },
                                            [&] { return RunSearch(c, q, &found).ok(); }});
    const double bareSearch = t[0], search = t[1];
    line(QStringLiteral("%1 \"%2\" (%3 found)").arg(SearchKindCaption(k.kind), QString::fromUtf8(k.text)).arg(found.size()),
         search, bareSearch, 1.5);
  }
  return 0;
}
