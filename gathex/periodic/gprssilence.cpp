/*
 * Keeps the process-wide map of objects whose GPRS link went silent, and raises event 657 when one
 * stays away past its wait. fillListWAlarms seeds the list at thread start, and
 * AddGprsSilenceAfterDisconnect adds an entry each time a terminal disconnects. The periodic
 * thread's addAlarmsToDBfromList takes the inactive due entries, while the object-control station
 * works through dueActive and take on the active ones. Every list method holds one mutex just for
 * the map access. The database calls run outside it, on ids already copied out.
 */
#include "gathex/periodic/gprssilence.h"

#include <algorithm>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

void TGprsSilenceList::add(int objectId, bool active, bool lastTestPassed, const QDateTime& due) {
  std::lock_guard lock(m_lock);
  // operator[] replaces an existing entry, so a new disconnect resets the due time.
  m_entries[objectId] = TDateTimeClass{due, active, lastTestPassed};
}

void TGprsSilenceList::addIfAbsent(int objectId, bool active, bool lastTestPassed,
                                   const QDateTime& due) {
  std::lock_guard lock(m_lock);
  // emplace leaves an existing entry untouched, so a newer entry added meanwhile wins.
  m_entries.emplace(objectId, TDateTimeClass{due, active, lastTestPassed});
}

void TGprsSilenceList::remove(int objectId) {
  std::lock_guard lock(m_lock);
  m_entries.erase(objectId);
}

std::optional<TDateTimeClass> TGprsSilenceList::entry(int objectId) const {
  std::lock_guard lock(m_lock);
  auto it = m_entries.find(objectId);
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

int TGprsSilenceList::count() const {
  std::lock_guard lock(m_lock);
  return int(m_entries.size());
}

void TGprsSilenceList::clear() {
  std::lock_guard lock(m_lock);
  m_entries.clear();
}

QList<int> TGprsSilenceList::collectDueInactive(const QDateTime& now, bool repeat,
                                                int repeatSeconds) {
  std::lock_guard lock(m_lock);
  QList<int> ids;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // Active entries belong to the station. Not-yet-due entries wait. An entry due exactly at now
    // counts as due.
    if (it->second.active || it->second.due > now) {
      ++it;
      continue;
    }
    ids << it->first;
    if (repeat) {
      // With repeat, an entry due at 10:00 and a step of 120 s moves to 10:02 and stays listed, so
      // it is reported again on a later pass.
      it->second.due = it->second.due.addSecs(repeatSeconds);
      ++it;
    } else {
      // erase returns the next iterator, so the loop continues without skipping an entry.
      it = m_entries.erase(it);
    }
  }
  return ids;
}

QList<int> TGprsSilenceList::dueActive(const QDateTime& now) const {
  std::lock_guard lock(m_lock);
  std::vector<std::pair<QDateTime, int>> due;
  for (const auto& [id, e] : m_entries)
    if (e.active && e.due <= now) due.emplace_back(e.due, id);
  // The sort is stable, so entries with the same due time keep the map's ascending id order.
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<int> ids;
  for (const auto& d : due) ids << d.second;
  return ids;
}

bool TGprsSilenceList::take(int objectId, TDateTimeClass* out) {
  std::lock_guard lock(m_lock);
  auto it = m_entries.find(objectId);
  if (it == m_entries.end()) return false;
  // out may be null when the caller only wants the entry removed.
  if (out) *out = it->second;
  m_entries.erase(it);
  return true;
}

std::atomic<bool> GprsObjectControlInUse{false};

TGprsSilenceList& GprsSilenceList() {
  // A function-local static is built once, on first use, even when several threads call at the
  // same time.
  static TGprsSilenceList list;
  return list;
}

bool fillListWAlarms(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                     const QDateTime& now) {
  log.WriteLine(QStringLiteral("BEGIN: fillListWAlarms"));
  TIterator it;
  const bool ok =
      conn.open(QStringLiteral("select ID, GPRS_TTW as T from obj where GPRS_TTW > 0"), {}, &it);
  if (ok) {
    while (it.next())
      list.add(it.getInt(QStringLiteral("ID")), false, false,
               now.addSecs(60LL * it.getInt(QStringLiteral("T"))));
  } else {
    log.WriteErrorFrom(conn.lastError(), QStringLiteral("Regular"));
  }
  log.WriteLine(QStringLiteral("End: fillListWAlarms"));
  return ok;
}

bool AddGprsSilenceAfterDisconnect(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                                   int objectId, bool active, bool lastTestPassed,
                                   const QDateTime& now) {
  TIterator it;
  if (!conn.open(QStringLiteral("select GPRS_TTW as T from obj where ID=:ID"),
                 {{QStringLiteral("ID"), objectId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("AddGprsSilenceAfterDisconnect"), conn.lastError());
    return false;
  }
  // An unknown object is not an error: nothing is added and the result is true.
  if (!it.next()) return true;
  const int wait = it.getInt(QStringLiteral("T"));
  if (wait > 0) list.add(objectId, active, lastTestPassed, now.addSecs(60LL * wait));
  return true;
}

bool addAlarmsToDBfromList(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                           const QDateTime& now, bool repeat) {
  log.WriteLine(QStringLiteral("BEGIN: addAlarmsToDBfromList"));
  // repeatSeconds keeps its default of 120 here.
  const QList<int> ids = list.collectDueInactive(now, repeat);
  log.WriteLine(QStringLiteral("addAlarmsToDBfromList 100"));
  bool ok = true;
  for (int id : ids) {
    bool stored = true;
    TIterator it;
    if (!conn.open(QStringLiteral("select d_online as D, GPRS_TTW as T from obj where ID=:ID"),
                   {{QStringLiteral("ID"), id}}, &it)) {
      // A failed lookup counts as a failed store. A missing row leaves stored true, and nothing is
      // raised.
      stored = false;
    } else if (it.next()) {
      const QDateTime online = it.getDateTime(QStringLiteral("D"));
      const int wait = it.getInt(QStringLiteral("T"));
      // A terminal that never connected counts as silent for its whole wait.
      const qint64 minutes = online.isValid() ? std::abs(online.secsTo(now)) / 60 : wait;
      if (minutes >= wait) {
        const QString text = BuildContactIdText(id, 657, 1, 0, 0);
        stored = MyAddConactIDToDataBase(conn, log, text, ContactIdToSurgardLine(text), 0, false,
                                         now);
      }
    }
    if (!stored) {
      // The alarm is not given up: the entry comes back for the next pass unless the object
      // has been listed anew meanwhile.
      log.WriteErrorFrom(conn.lastError(), QStringLiteral("addAlarmsToDBfromList"));
      // Due at now, the entry is picked up again on the next pass. With repeat the entry was kept
      // with its due time moved on, so nothing is added.
      if (!repeat) list.addIfAbsent(id, false, false, now);
      ok = false;
    }
  }
  log.WriteLine(QStringLiteral("End: addAlarmsToDBfromList"));
  return ok;
}
