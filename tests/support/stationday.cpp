/*
 * Fills a schema-made database with a generated station day: reference rows first, then objects
 * with their contacts and schedules, then a day of archived events, the live event table, and the
 * SMS, test-call and arming tables. Every value comes from a loop index by modular arithmetic, so
 * the same TStationDay gives the same rows each run, apart from the columns computed with now().
 * Each statement goes through run, and each value list goes through insertRows. The first failing
 * statement stops the fill and its TResult is returned, and rows already inserted stay. The events
 * need the mes dictionary to hold messages of group 1, of group 2 and of some other group.
 */
#include "tests/support/stationday.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

namespace {

// On failure the error carries the connection's error and at most the first 200 characters of the
// statement, so a long multi-row insert does not flood the message. A default TResult means
// success.
TResult run(TDBConnection& conn, const QString& sql) {
  if (!conn.exec(sql)) return TResult::Fail(QStringLiteral("station day"), conn.lastError() + QStringLiteral(" in ") + sql.left(200));
  return {};
}

// Rows go in 500 at a time.
TResult insertRows(TDBConnection& conn, const QString& head, const QStringList& rows) {
  // Each chunk becomes one statement, head followed by up to 500 comma-joined tuples. So 2000
  // events take four statements, and 1201 rows take three (500, 500, 201). An empty list runs no
  // statement and succeeds.
  for (int i = 0; i < rows.size(); i += 500) {
    const TResult r = run(conn, head + rows.mid(i, 500).join(u','));
    if (!r) return r;
  }
  return {};
}

// Every text and date value below goes through the connection's literal, so the connection decides
// how it is spelled in SQL.
QString lit(TDBConnection& c, const QVariant& v) { return c.literal(v); }

}  // namespace

TResult FillStationDay(TDBConnection& conn, const TStationDay& d) {
  // Midnight of the chosen day; all event, SMS, test-call and arming times are offsets from it.
  const QDateTime start(d.day, QTime(0, 0));
  TResult r;
  // Objects below use groups 1 to 4 (1 + i % 4), but only groups 2, 3 and 4 are inserted here.
  if (!(r = run(conn, QStringLiteral("insert into objgr (id, owner, text) values (2, 1, 'Центральный район'),"
                                     " (3, 1, 'Северный район'), (4, 2, 'Торговые объекты')"))))
    return r;
  // With insert ignore, result ids that already exist are left as they are instead of failing the
  // fill.
  if (!(r = run(conn, QStringLiteral("insert ignore into alarmresult (id, alarmresult) values (1, 'Ложная тревога'),"
                                     " (2, 'Выезд группы, проникновения нет'), (3, 'Задержание')"))))
    return r;
  static const char* const kNames[] = {"Аптека", "Магазин", "Склад", "Офис", "Квартира", "Гараж", "Кафе", "Школа"};
  static const char* const kStreets[] = {"Ленина", "Мира", "Садовая", "Лесная", "Заводская"};
  QStringList objs, ppl, schedules;
  for (int i = 1; i <= d.objects; ++i) {
    const int group = 1 + i % 4;
    // Every fifth object has not reported for three days; every seventh has no SIM number.
    const QString d5 = i % 5 == 0 ? QStringLiteral("now() - interval 3 day") : QStringLiteral("now() - interval 10 minute");
    // The SIM is the index padded to seven digits after the prefix, so i = 12 gives +79000000012.
    // Objects 7, 14, 21 and so on get the text 'нет номера' instead.
    const QString sim = i % 7 == 0 ? QStringLiteral("'нет номера'") : lit(conn, QStringLiteral("+7900%1").arg(i, 7, 10, QLatin1Char('0')));
    // Example for i = 7: name "Школа №7", group 4, d5 ten minutes ago, no SIM, street kStreets[2],
    // house "21".
    objs << QStringLiteral("(%1, %2, %3, 1, %4, %5, %6, %7, %8, %9)")
                .arg(i)
                .arg(lit(conn, QStringLiteral("%1 №%2").arg(QString::fromUtf8(kNames[i % 8])).arg(i)))
                .arg(group)
                .arg(d5, sim, lit(conn, QStringLiteral("Д-%1").arg(1000 + i)), lit(conn, QStringLiteral("Город")),
                     lit(conn, QString::fromUtf8(kStreets[i % 5])), lit(conn, QString::number(i * 3)));
    // Each object gets 1 + i % 3 contacts: i = 3 gets one, i = 4 two, i = 5 three. The phone
    // appends k to the five-digit index, so i = 4, k = 2 gives +7911000042.
    for (int k = 1; k <= 1 + i % 3; ++k)
      ppl << QStringLiteral("(%1, %2, %3, %4)")
                 .arg(i)
                 .arg(k)
                 .arg(lit(conn, QStringLiteral("Ответственный %1-%2").arg(i).arg(k)),
                      lit(conn, QStringLiteral("+7911%1%2").arg(i, 5, 10, QLatin1Char('0')).arg(k)));
    // Every third object gets a schedule, so with fewer than three objects the list is empty and
    // the schedule insert is skipped.
    if (i % 3 == 0) schedules << QStringLiteral("(%1, %2, 1, 2)").arg(i).arg(lit(conn, QStringLiteral("Рабочие дни")));
  }
  if (!(r = insertRows(conn, QStringLiteral("insert into obj (id, obj, id_objgr, id_obs, d5, s17, s1, s2, s3, s4) values "), objs)))
    return r;
  if (!(r = insertRows(conn, QStringLiteral("insert into ppl (id_obj, id_key, ppl, s7) values "), ppl))) return r;
  if (!schedules.isEmpty() &&
      !(r = insertRows(conn, QStringLiteral("insert into arm_schedules (object_id, name, mode, max_disarm_time) values "), schedules)))
    return r;

  // Messages by group from the dictionary.
  QVector<int> alarms, restores, others;
  TIterator m;
  // Message ids 1 to 9999 are split by id_mesgrp: group 1 goes to alarms, group 2 to restores, any
  // other group to others. The order by id keeps the picks the same across runs.
  if (!conn.open(QStringLiteral("select id, id_mesgrp from mes where id > 0 and id < 10000 order by id"), {}, &m))
    return TResult::Fail(QStringLiteral("station day"), conn.lastError());
  while (m.next()) {
    const int g = m.getInt(QStringLiteral("id_mesgrp"));
    (g == 1 ? alarms : g == 2 ? restores : others).push_back(m.getInt(QStringLiteral("id")));
  }
  // The event loop below takes each bucket's index modulo its size, so every bucket must hold at
  // least one id.
  if (alarms.isEmpty() || restores.isEmpty() || others.isEmpty())
    return TResult::Fail(QStringLiteral("station day"), QStringLiteral("the message dictionary is empty"));

  // Some objects (the last tenth) stay silent all day.
  const int active = qMax(1, d.objects - d.objects / 10);
  QStringList events;
  // The events are spread evenly over 86,400,000 ms: 2000 events are 43,200 ms apart, so event i
  // lands i × 43.2 s after midnight. qMax keeps the divisor and the step at least 1.
  const qint64 step = qMax<qint64>(1, 86400LL * 1000 / qMax(1, d.events));
  for (int i = 0; i < d.events; ++i) {
    const QDateTime t = start.addMSecs(qint64(i) * step);
    // With 27 active objects, i = 0 gives object 1, i = 1 object 8, and i = 4 gives 29 % 27 + 1 =
    // 3. Because 7 and 27 share no factor, each active object gets events.
    const int obj = 1 + (i * 7) % active;
    const int kind = i % 10;  // 1 in 10 an alarm, 3 in 10 a restore, the rest other events
    // The alarm pick advances once per ten events (i / 10), while restores and others are picked
    // by i itself.
    const int mes = kind == 0 ? alarms[(i / 10) % alarms.size()]
                    : kind < 4 ? restores[i % restores.size()]
                               : others[i % others.size()];
    // These are the eight trailing columns xuser, comment1, areset1, areset3, comment2,
    // id_alarmres, comment3 and areset2. An event that is not an alarm has no operator and no
    // times.
    QString handled = QStringLiteral("null, '', null, null, '', null, '', null");
    if (kind == 0) {
      // For alarm n = i / 10: operator and result are 1 + n % 3, and every fourth alarm gets a
      // call comment. For i = 30 that is operator 1, result 1, no comment, areset1 at t + 220 s
      // (60 + 4×40) and areset3 at t + 840 s (600 + 2×120).
      const int operatorNo = 1 + (i / 10) % 3;
      handled = QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8")
                    .arg(lit(conn, QStringLiteral("оператор%1").arg(operatorNo)))
                    .arg(lit(conn, QStringLiteral("Принята")))
                    .arg(lit(conn, t.addSecs(60 + (i % 13) * 40)))
                    .arg(lit(conn, t.addSecs(600 + (i % 7) * 120)))
                    .arg(lit(conn, (i / 10) % 4 == 0 ? QStringLiteral("Звонок ответственному") : QString()))
                    .arg(1 + (i / 10) % 3)
                    .arg(lit(conn, QString()))
                    .arg(lit(conn, t.addSecs(900)));
    }
    events << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                  .arg(i + 1)
                  .arg(mes)
                  .arg(obj)
                  .arg(lit(conn, t))
                  .arg(lit(conn, obj % 7 == 0 ? QString() : QStringLiteral("+7900%1").arg(obj, 7, 10, QLatin1Char('0'))))
                  .arg(1 + i % 8)
                  .arg(1 + i % 2)
                  .arg(lit(conn, QStringLiteral("событие %1").arg(i + 1)))
                  .arg(0)
                  .arg(handled);
  }
  if (!(r = insertRows(conn,
                       QStringLiteral("insert into arc (id_sgn, id_mes, id_obj, sdate, phone, zona, razdel, prim, id_sended,"
                                      " xuser, comment1, areset1, areset3, comment2, id_alarmres, comment3, areset2) values "),
                       events)))
    return r;
  // The live table holds the newest events.
  if (!(r = run(conn, QStringLiteral("insert into sgn (id, id_mes, id_obj, sdate, phone, zona, razdel, prim, xuser, areset1,"
                                     " areset3, comment1, id_alarmres) select id_sgn, id_mes, id_obj, sdate, phone, zona,"
                                     " razdel, prim, xuser, areset1, areset3, comment1, id_alarmres from arc"
                                     " order by id desc limit 200"))))
    return r;

  QStringList sms, tests, arming;
  // One row per 60 events, but at least 10, so 2000 events give 33.
  for (int i = 0; i < qMax(10, d.events / 60); ++i) {
    // i * 2400 % 86000 groups as (i * 2400) % 86000, so the times wrap within the day. For
    // example, i = 36 gives 300 + 400 = 700 s.
    const QDateTime t = start.addSecs(300 + i * 2400 % 86000);
    const int obj = 1 + (i * 3) % active;
    // id_send is 0 for every ninth SMS (i % 9 == 0) and 1 otherwise, with sendcount 1 each time.
    sms << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
               .arg(lit(conn, t), lit(conn, t.addSecs(20)), lit(conn, QStringLiteral("Тревога на объекте %1").arg(obj)),
                    lit(conn, QStringLiteral("+7912%1").arg(obj, 7, 10, QLatin1Char('0'))))
               .arg(i % 9 == 0 ? 0 : 1)
               .arg(1)
               .arg(obj);
    // id_rez cycles through the six listed codes by i % 6.
    tests << QStringLiteral("(%1, %2, %3, %4, %5, %6)")
                 .arg(QVector<int>{12, 3, 3, 15, 2, 16}[i % 6])
                 .arg(lit(conn, t.addSecs(100)), lit(conn, QStringLiteral("gathex")),
                      lit(conn, QStringLiteral("+7900%1").arg(obj, 7, 10, QLatin1Char('0'))))
                 .arg(obj)
                 .arg(lit(conn, QStringLiteral("ttyUSB0")));
    // Object 1 + i % active, part 1 or 2, armed alternating 0 and 1, over a period of 3600 + 60 ×
    // i seconds from t.
    arming << QStringLiteral("(%1, %2, %3, %4, %5)")
                  .arg(1 + i % active)
                  .arg(1 + i % 2)
                  .arg(i % 2)
                  .arg(lit(conn, t), lit(conn, t.addSecs(3600 + i * 60)));
  }
  if (!(r = insertRows(conn, QStringLiteral("insert into smsout (d1, d2, sms, phone, id_send, sendcount, object_id) values "), sms)))
    return r;
  if (!(r = insertRows(conn, QStringLiteral("insert into opr (id_rez, xdate, xuser, gsm_phone, id_obj, comn) values "), tests)))
    return r;
  // The result of this last insert is the result of the whole fill.
  return insertRows(conn, QStringLiteral("insert into arming_history (object_id, part_num, armed, `from`, `to`) values "), arming);
}
