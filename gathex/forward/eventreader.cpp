/*
 * Feeds one forwarder with events in id order. A background thread calls readOnce every periodMs,
 * or at once when take() or stop() wakes it. readOnce first re-queries ids the gap watch still
 * treats as missing. When the queue has room, it reads the next events after the watch's top id,
 * from the archive and then from the live table. take() hands events out, and safePosition()
 * reports how far a restart may skip. m_lock guards the queue, the queued ids and the gap watch
 * for all of these.
 */
#include "gathex/forward/eventreader.h"

#include <algorithm>
#include <chrono>

#include "gathex/forward/forwardlimits.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {
const QString kArcAfter = QStringLiteral(
    "select id_sgn as event_id, id_obj, str1 from arc where id_sgn > :last order by id_sgn asc limit :n");
const QString kSgnAfter = QStringLiteral(
    "select id as event_id, id_obj, str1 from sgn where id > :last order by id asc limit :n");
// Bounded above by the first live event's id, so only archive rows up to that event are taken in
// the merge below.
const QString kArcUpTo = QStringLiteral(
    "select id_sgn as event_id, id_obj, str1 from arc where id_sgn > :last and id_sgn <= :upto "
    "order by id_sgn asc limit :n");
const QString kClass = QStringLiteral("TEventReader");

TACIDEvent eventOf(const TIterator& it) {
  TACIDEvent e;
  e.id = it.getInt64(QStringLiteral("event_id"));
  e.objectId = it.getInt(QStringLiteral("id_obj"));
  e.contactId = it.getString(QStringLiteral("str1"));
  return e;
}

// Drains the iterator; an empty result gives an empty vector.
QVector<TACIDEvent> eventsOf(TIterator& it) {
  QVector<TACIDEvent> out;
  for (bool row = it.next(); row; row = it.next()) out.push_back(eventOf(it));
  return out;
}

}  // namespace

TEventReader::TEventReader(TDBManager& db, TLogger& log, qint64 lastDelivered, const TStopSignal* parent)
    : TEventReader(db, log, lastDelivered, parent, Options{}) {}

TEventReader::TEventReader(TDBManager& db, TLogger& log, qint64 lastDelivered, const TStopSignal* parent,
                           Options options)
    : m_db(db), m_log(log), m_options(std::move(options)), m_stop(parent),
      m_gaps(lastDelivered, m_options.gaps, m_options.clock) {
  // A capacity of at least 1 keeps n below positive and the refill threshold defined.
  m_options.capacity = std::max(1, m_options.capacity);
}

TEventReader::~TEventReader() { stop(); }

void TEventReader::start() {
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { run(); });
}

void TEventReader::stop() {
  m_stop.raise();
  {
    std::lock_guard g(m_lock);
    m_low = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool TEventReader::take(TACIDEvent* out) {
  std::lock_guard g(m_lock);
  if (m_queue.empty()) return false;
  *out = m_queue.front();
  m_queue.pop_front();
  // One occurrence is removed from the multiset, so a repeated id stays listed while another copy
  // of it is queued.
  m_queuedIds.erase(m_queuedIds.find(out->id));
  // A fast link should not wait for the next period to get more events.
  if (static_cast<int>(m_queue.size()) == m_options.capacity / surgardfwd::kRefillBelowDivisor) {
    m_low = true;
    m_wake.notify_one();
  }
  return true;
}

bool TEventReader::waitForEvents(int ms) {
  std::unique_lock g(m_lock);
  return m_ready.wait_for(g, std::chrono::milliseconds(ms), [this] { return !m_queue.empty(); });
}

int TEventReader::queueLength() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_queue.size());
}

// Example: settled 120, queued ids {115, 118} and current 114 give min(120, 114, 113) = 113.
qint64 TEventReader::safePosition(qint64 current) const {
  std::lock_guard g(m_lock);
  qint64 p = m_gaps.settled();
  if (!m_queuedIds.empty()) p = std::min(p, *m_queuedIds.begin() - 1);
  if (current > 0) p = std::min(p, current - 1);
  return p;
}

// Rows are read before the lock is taken, so the database is not held up by the lock. Each id
// passes through the gap watch, which is what keeps an id found in both arc and sgn from being
// queued twice.
int TEventReader::queueRows(TIterator& rows) {
  const QVector<TACIDEvent> events = eventsOf(rows);
  std::lock_guard g(m_lock);
  int taken = 0;
  for (const TACIDEvent& e : events) {
    if (!m_gaps.take(e.id)) continue;  // read before
    m_queue.push_back(e);
    m_queuedIds.insert(e.id);
    ++taken;
  }
  if (taken > 0) m_ready.notify_all();
  return taken;
}

// The queue length, the top id and the open gaps are copied under the lock. The database is then
// read without holding it, and results are merged back under the lock. Returns false only when a
// query fails.
bool TEventReader::readOnce() {
  int length = 0;
  qint64 last = 0;
  QVector<qint64> gaps;
  {
    std::lock_guard g(m_lock);
    length = static_cast<int>(m_queue.size());
    last = m_gaps.top();
    gaps = m_gaps.openGaps(surgardfwd::kGapLookupMax);
    // Ids the gap watch has stopped waiting for are only logged here; they are not queued.
    for (qint64 id : m_gaps.takeGivenUp())
      m_log.WriteLine(kClass + QStringLiteral(": no event %1 appeared, given up").arg(id), 1);
  }
  bool ok = true;
  // Late events first: they are older than everything still to come.
  if (!gaps.isEmpty()) {
    TSqlParams p;
    const QString in = SqlIdList(gaps, &p);
    TIterator arc = MyOpenIterator(m_db, QStringLiteral("select id_sgn as event_id, id_obj, str1 from arc where id_sgn in ") +
                                             in + QStringLiteral(" order by id_sgn asc"), p, &ok);
    if (!ok) return false;
    int found = queueRows(arc);
    TIterator sgn = MyOpenIterator(m_db, QStringLiteral("select id as event_id, id_obj, str1 from sgn where id in ") + in +
                                             QStringLiteral(" order by id asc"), p, &ok);
    if (!ok) return false;
    found += queueRows(sgn);
    if (found > 0) m_log.WriteLine(kClass + QStringLiteral(": %1 late event(s) below %2").arg(found).arg(last));
  }
  // Enough is still queued, so only gaps were looked for in this pass.
  if (length > m_options.capacity / surgardfwd::kRefillBelowDivisor) return true;
  // Example: capacity 5000 with 1000 queued asks for up to 4000 rows.
  const int n = m_options.capacity - length;
  TIterator arc = MyOpenIterator(m_db, kArcAfter, {{QStringLiteral("last"), last}, {QStringLiteral("n"), n}}, &ok);
  if (!ok) return false;
  // While the archive has anything after the top id, the live table is not read.
  if (arc.Getcount() > 0) {
    m_log.WriteLine(kClass + QStringLiteral(": reading %1 event(s) starting from %2").arg(n).arg(last));
    queueRows(arc);
    return true;
  }
  TIterator sgn = MyOpenIterator(m_db, kSgnAfter, {{QStringLiteral("last"), last}, {QStringLiteral("n"), n}}, &ok);
  if (!ok) return false;
  QVector<TACIDEvent> live = eventsOf(sgn);
  if (live.isEmpty()) return true;
  m_log.WriteLine(kClass + QStringLiteral(": reading %1 event(s) starting from %2 [sgn]").arg(n).arg(last));
  // The archive may have caught up meanwhile: take what it holds below the first live event.
  TIterator arc2 = MyOpenIterator(
      m_db, kArcUpTo,
      {{QStringLiteral("last"), last}, {QStringLiteral("upto"), live.first().id}, {QStringLiteral("n"), n}}, &ok);
  if (!ok) return false;
  QVector<TACIDEvent> archived = eventsOf(arc2);
  QVector<TACIDEvent> taken;
  if (!archived.isEmpty()) {
    m_log.WriteLine(kClass + QStringLiteral(": reading %1 event(s) starting from %2 [arc]").arg(n).arg(last));
    taken = archived;
    if (taken.size() < n) {
      // Live events that continue the archived ones without a gap.
      qint64 prev = taken.last().id;
      for (const TACIDEvent& e : live) {
        if (e.id <= prev) continue;
        if (e.id != prev + 1 || taken.size() >= n) break;
        taken.push_back(e);
        prev = e.id;
      }
    }
  } else {
    // Nothing is archived below the first live event, so the live rows are taken as read.
    taken = live;
  }
  std::lock_guard g(m_lock);
  for (const TACIDEvent& e : taken) {
    if (!m_gaps.take(e.id)) continue;
    m_queue.push_back(e);
    m_queuedIds.insert(e.id);
  }
  m_ready.notify_all();
  return true;
}

// A failed or throwing pass waits kErrorPauseMs and then retries; it leaves the loop when the wait
// reports the stop. A good pass waits periodMs, or less when m_low is set, and then clears m_low.
void TEventReader::run() {
  m_log.WriteLine(kClass + QStringLiteral(": starting up..."));
  while (!m_stop.isRaised()) {
    try {
      if (!readOnce()) {
        m_log.WriteLine(kClass + QStringLiteral(" internal error: ") + QStringLiteral("database read failed"));
        if (m_stop.waitFor(surgardfwd::kErrorPauseMs)) break;
        continue;
      }
    } catch (const std::exception& e) {
      m_log.WriteLine(kClass + QStringLiteral(" internal error: ") + FlattenLines(QString::fromUtf8(e.what())));
      if (m_stop.waitFor(surgardfwd::kErrorPauseMs)) break;
      continue;
    } catch (...) {
      m_log.WriteLine(kClass + QStringLiteral(" internal error: unknown"));
      if (m_stop.waitFor(surgardfwd::kErrorPauseMs)) break;
      continue;
    }
    std::unique_lock g(m_lock);
    m_wake.wait_for(g, std::chrono::milliseconds(m_options.periodMs), [this] { return m_low; });
    m_low = false;
  }
  m_log.WriteLine(kClass + QStringLiteral(": shutting down..."));
  m_log.WriteLine(kClass + QStringLiteral(": stopped"));
}
