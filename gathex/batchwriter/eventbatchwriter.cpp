#include "gathex/batchwriter/eventbatchwriter.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "gathex/health/metrics.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

namespace {

const QString kRoutine = QStringLiteral("TEventBatchWriter");
// After a failed connect a writer waits this long before it tries again.
constexpr int kReconnectPauseMs = 1000;

std::atomic<TEventBatchWriter*> g_writer{nullptr};

}  // namespace

int TBatchEvent::objectKey() const {
  if (kind == Kind::Unit) return routeKey < 0 ? 0 : routeKey;
  const int id = kind == Kind::Direct ? objectId : ParseContactId(contactId).objectId;
  return id < 0 ? 0 : id;
}

struct TEventBatchWriter::TWriter {
  int number = 0;
  std::unique_ptr<TLogger> ownLog;
  TLogger* log = nullptr;
  TDBConnection conn;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<TQueued> queue;
  bool closed = false;  // ended: nothing is queued any more
  std::atomic<bool> connected{false};
  // Ids of one multi-row insert are consecutive on this server (auto-increment lock mode 0 or 1,
  // step 1): the alarm rows of such an insert may then be counted from its first id.
  bool consecutiveIds = false;
  bool settingsRead = false;
  std::thread thread;
};

TEventBatchWriter::TEventBatchWriter(const TDBParams& params, int writers, TLogger& log,
                                     const TStopSignal* stop, const QString& logDir, int maxBatch)
    : m_params(params), m_log(log), m_maxBatch(std::max(1, maxBatch)),
      m_stop(std::make_unique<TStopSignal>(stop)) {
  const int n = std::max(1, writers);
  for (int i = 0; i < n; ++i) {
    auto w = std::make_unique<TWriter>();
    w->number = i + 1;
    if (!logDir.isEmpty()) {
      w->ownLog = std::make_unique<TLogger>(logDir + QStringLiteral("EventWriter %1.txt").arg(i + 1));
      w->log = w->ownLog.get();
    } else {
      w->log = &m_log;
    }
    m_writers.push_back(std::move(w));
  }
  for (auto& w : m_writers) {
    TWriter* raw = w.get();
    m_stop->addWaker(raw, [raw] {
      { std::lock_guard g(raw->lock); }
      raw->wake.notify_all();
    });
    raw->thread = std::thread([this, raw] { run(*raw); });
  }
}

TEventBatchWriter::~TEventBatchWriter() {
  stop();
  for (auto& w : m_writers) {
    if (w->thread.joinable()) w->thread.join();
    m_stop->removeWaker(w.get());
  }
}

void TEventBatchWriter::stop() { m_stop->raise(); }

bool TEventBatchWriter::stopped() const { return m_stop->isRaised(); }

int TEventBatchWriter::connections() const {
  int n = 0;
  for (const auto& w : m_writers) n += w->connected.load() ? 1 : 0;
  return n;
}

int TEventBatchWriter::defaultWriters() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 16);
}

void TEventBatchWriter::submit(TBatchEvent event, TDone done) {
  TWriter& w = *m_writers[static_cast<size_t>(event.objectKey()) % m_writers.size()];
  {
    std::lock_guard g(w.lock);
    if (!w.closed && !m_stop->isRaised()) {
      w.queue.push_back({std::move(event), std::move(done)});
      w.wake.notify_one();
      return;
    }
  }
  done(TBatchOutcome::Stopped);
}

TBatchOutcome TEventBatchWriter::store(TBatchEvent event) {
  // Counted here, on the channel's thread (which knows its channel), from hand-over to commit.
  // A unit counts the events it writes itself, once they are committed.
  std::optional<GxMetrics::TEventTally> tally;
  if (event.kind != TBatchEvent::Kind::Unit) tally.emplace();
  auto promise = std::make_shared<std::promise<TBatchOutcome>>();
  std::future<TBatchOutcome> outcome = promise->get_future();
  submit(std::move(event), [promise](TBatchOutcome o) { promise->set_value(o); });
  const TBatchOutcome o = outcome.get();
  if (tally) o == TBatchOutcome::Committed ? tally->stored() : tally->refused();
  return o;
}

void TEventBatchWriter::run(TWriter& w) {
  const GxMetrics::TChannelScope uncounted(GxMetrics::Channel::Uncounted);
  w.log->WriteLine(QStringLiteral("event writer %1 started").arg(w.number));
  for (;;) {
    std::vector<TQueued> batch;
    bool ending = false;
    {
      std::unique_lock g(w.lock);
      w.wake.wait(g, [&] { return !w.queue.empty() || m_stop->isRaised(); });
      if (m_stop->isRaised()) {
        // What is still queued was never written: nobody is told it was stored.
        ending = true;
        w.closed = true;
        batch.assign(std::make_move_iterator(w.queue.begin()), std::make_move_iterator(w.queue.end()));
        w.queue.clear();
      } else {
        const size_t n = std::min(w.queue.size(), static_cast<size_t>(m_maxBatch));
        batch.assign(std::make_move_iterator(w.queue.begin()),
                     std::make_move_iterator(w.queue.begin() + static_cast<long>(n)));
        w.queue.erase(w.queue.begin(), w.queue.begin() + static_cast<long>(n));
      }
    }
    if (ending) {
      if (!batch.empty())
        w.log->WriteLine(QStringLiteral("event writer %1 stops: %2 queued event(s) not written")
                             .arg(w.number).arg(batch.size()));
      for (TQueued& q : batch) q.done(TBatchOutcome::Stopped);
      break;
    }
    try {
      writeBatch(w, batch);
    } catch (const std::exception& e) {
      WriteRoutineError(*w.log, kRoutine, QString::fromUtf8(e.what()));
      for (TQueued& q : batch)
        if (q.done) q.done(TBatchOutcome::Refused);
    } catch (...) {
      WriteRoutineError(*w.log, kRoutine, QStringLiteral("unknown error"));
      for (TQueued& q : batch)
        if (q.done) q.done(TBatchOutcome::Refused);
    }
  }
  w.conn.close();
  w.connected = false;
  w.log->WriteLine(QStringLiteral("event writer %1 finished").arg(w.number));
}

bool TEventBatchWriter::runUnit(TWriter& w, const TBatchEvent& e, bool inTransaction) {
  bool keep = false;
  GxMetrics::TDeferredTally counts;  // what it does not keep does not count
  const auto kept = [&] {
    keep ? counts.apply() : counts.drop();
    return true;
  };
  if (inTransaction) {
    // Inside the batch a savepoint undoes what a unit does not keep, not the others' rows.
    if (!w.conn.exec(QStringLiteral("savepoint gx_unit")) || !e.unit(w.conn, &keep)) return false;
    return (keep || w.conn.exec(QStringLiteral("rollback to savepoint gx_unit"))) && kept();
  }
  TDBTransaction tr(w.conn);
  if (!tr.started() || !e.unit(w.conn, &keep)) {
    counts.apply();  // the outer tally reports them refused
    return false;
  }
  if (keep && !tr.commit()) {
    counts.apply();
    return false;
  }
  return kept();
}

bool TEventBatchWriter::writeOne(TWriter& w, const TBatchEvent& e, bool inTransaction) {
  if (e.kind == TBatchEvent::Kind::Unit) return runUnit(w, e, inTransaction);
  TLogger& log = e.log ? *e.log : *w.log;
  if (e.kind == TBatchEvent::Kind::Direct) {
    return inTransaction
               ? WriteEventInTransaction(w.conn, log, e.comment, e.phone, e.note, e.messageId, e.objectId)
               : MyWriteEventToDataBase(w.conn, log, e.comment, e.phone, e.note, e.messageId, e.objectId);
  }
  return inTransaction
             ? AddContactIdInTransaction(w.conn, log, e.contactId, e.rawLine, e.rid, e.receiverLine,
                                         e.realDate, e.comment, e.note, e.phone)
             : MyAddConactIDToDataBase(w.conn, log, e.contactId, e.rawLine, e.rid, e.receiverLine,
                                       e.realDate, e.comment, e.note, e.phone);
}

void TEventBatchWriter::writeBatch(TWriter& w, std::vector<TQueued>& batch) {
  auto complete = [&](TQueued& q, TBatchOutcome o) {
    TDone done = std::move(q.done);
    q.done = nullptr;
    if (done) done(o);
  };
  // A link lost since the last batch fails that batch's first statement; the events are then
  // written one by one, and the next statement reconnects.
  if (!w.conn.isConnected()) {
    std::lock_guard login(DBLoginLock());
    w.conn.MyConnectDB(m_params);
    w.settingsRead = false;
  }
  if (w.conn.isConnected() && !w.settingsRead) {
    TIterator it;
    if (w.conn.open(QStringLiteral("select @@innodb_autoinc_lock_mode as m, "
                                   "@@auto_increment_increment as i"), {}, &it)) {
      w.settingsRead = true;
      w.consecutiveIds = it.next() && it.getInt(QStringLiteral("m")) <= 1 &&
                         it.getInt(QStringLiteral("i")) == 1;
    }
  }
  if (!w.conn.isConnected()) {
    w.connected = false;
    WriteRoutineError(*w.log, kRoutine,
                      QStringLiteral("Не могу подключиться к БД! ") + w.conn.lastError());
    for (TQueued& q : batch) complete(q, TBatchOutcome::Refused);
    m_stop->waitFor(kReconnectPauseMs);
    return;
  }
  w.connected = true;
  if (batch.size() > 1) {
    bool ok = false;
    // Events a unit counts (on its channel) count once their commit is through; a failed batch
    // counts nothing, its events are written and counted again one by one.
    GxMetrics::TDeferredTally counts;
    {
      TDBTransaction tr(w.conn);
      ok = tr.started();
      // Runs of Contact ID events share their statements; a direct write goes between them in
      // its place, so the rows keep the order the events came in.
      QList<TIntakeEvent> run;
      auto flush = [&] {
        const bool written = run.isEmpty() ||
                             AddContactIdsInTransaction(w.conn, *w.log, run, w.consecutiveIds);
        run.clear();
        return written;
      };
      for (size_t i = 0; ok && i < batch.size(); ++i) {
        const TBatchEvent& e = batch[i].event;
        if (e.kind == TBatchEvent::Kind::ContactId) {
          run.append({e.contactId, e.rawLine, e.rid, e.receiverLine, e.realDate, e.comment, e.note,
                      e.phone, e.log});
          continue;
        }
        ok = flush() && writeOne(w, e, true);
      }
      ok = ok && flush() && tr.commit();
    }
    if (ok) {
      counts.apply();
      for (TQueued& q : batch) complete(q, TBatchOutcome::Committed);
      return;
    }
    counts.drop();
    w.log->WriteLine(QStringLiteral("batch of %1 events not committed (%2): each is written on its own")
                         .arg(batch.size()).arg(w.conn.lastError()));
  }
  for (TQueued& q : batch) {
    GxMetrics::TDeferredTally counts;
    const bool written = writeOne(w, q.event, false);
    written ? counts.apply() : counts.applyAsRefused();
    complete(q, written ? TBatchOutcome::Committed : TBatchOutcome::Refused);
  }
}

TEventBatchWriter* ProcessEventWriter() { return g_writer.load(); }
void SetProcessEventWriter(TEventBatchWriter* writer) { g_writer.store(writer); }
