/*
 * Runs the DC-09 supervision check. A pass lists the overdue accounts in one transaction that
 * commits nothing. It then handles each account in its own transaction: it checks the account
 * again under the row lock, stores the alarm event and sets sv_alarm. TDc09Supervision runs a pass
 * on a timer from one thread, which holds one slot for its life and fixes `since` when it starts.
 * start and stop share a TState through a shared_ptr, so a thread that outlives stop's wait still
 * finds its state.
 */
#include "gathex/dc09/dc09supervision.h"

#include <QList>

#include "gathex/core/serverstate.h"
#include "gathex/dc09/dc09store.h"
#include "gathex/net/smallthread.h"
#include "shared/db/dbconnection.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {

// Silent longer than its interval, counted from the later of its last message and `since`.
const QString kOverdue = QStringLiteral(
    "supervision > 0 and sv_alarm = 0 and "
    "greatest(coalesce(d_online, :since), :since) < date_sub(:now, interval supervision second)");

}  // namespace

bool Dc09SupervisionPass(TDBManager& manager, TLogger& log, const QDateTime& now, const QDateTime& since,
                         const QString& comment, int* raised) {
  TDc09DbSlot slot(&manager);
  return Dc09SupervisionPass(slot, log, now, since, comment, raised);
}

bool Dc09SupervisionPass(TDc09DbSlot& slot, TLogger& log, const QDateTime& now, const QDateTime& since,
                         const QString& comment, int* raised) {
  if (raised) *raised = 0;
  const TSqlParams times{{QStringLiteral("now"), now}, {QStringLiteral("since"), since}};
  QList<qint64> ids;
  // The listing sets no commit, so it stores nothing. Its ids are only candidates, because a
  // message can come between the listing and an account's own transaction.
  const bool listed = slot.transaction(log, [&](TDBConnection& conn, bool*) {
    TIterator it;
    if (!conn.open(QStringLiteral("select id from dc09_accounts where ") + kOverdue, times, &it)) return false;
    while (it.next()) ids.append(it.getInt64(QStringLiteral("id")));
    return true;
  });
  if (!listed) return false;
  bool ok = true;
  for (qint64 id : ids) {
    bool stored = false;
    const bool done = slot.transaction(log, [&](TDBConnection& conn, bool* commit) {
      TSqlParams p = times;
      p.insert(QStringLiteral("id"), id);
      TIterator it;
      // Looked at again under the row's lock: a message may have come meanwhile.
      if (!conn.open(QStringLiteral("select id_obj, account from dc09_accounts where id=:id and ") + kOverdue +
                         QStringLiteral(" for update"),
                     p, &it))
        return false;
      // No row means the account was heard or already alarmed since the listing. Returning true
      // without commit counts the account as done but not raised.
      if (!it.next()) return true;
      const int objectId = it.getInt(QStringLiteral("id_obj"));
      log.WriteLine(QStringLiteral("нет сообщений от счёта #%1 (объект %2) дольше интервала: тревога")
                        .arg(it.getString(QStringLiteral("account")))
                        .arg(objectId));
      // An object id that a Contact ID text cannot name gets no event, but the account is still
      // marked, so later passes do not try it again.
      if (Dc09ObjectUsable(objectId) && !StoreDc09Supervision(conn, log, objectId, false, now, comment)) return false;
      if (!conn.exec(QStringLiteral("update dc09_accounts set sv_alarm=1 where id=:id"), {{QStringLiteral("id"), id}}))
        return false;
      *commit = true;
      stored = true;
      return true;
    });
    // A failed account makes the pass return false, but the loop goes on with the rest. Its
    // sv_alarm stays 0, so the next pass lists it again.
    if (!done) ok = false;
    else if (stored && raised) ++*raised;
  }
  return ok;
}

struct TDc09Supervision::TState {
  TDc09Settings settings;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  bool finished = false;
};

TDc09Supervision::~TDc09Supervision() { stop(); }

bool TDc09Supervision::start(const TDc09Settings& settings) {
  stop();
  auto state = std::make_shared<TState>();
  state->settings = settings;
  // `since` is the receiver's start. With supervision 600 s and a last message 600 s before
  // `since`, greatest() picks `since`, so the alarm comes more than 600 s after start rather than
  // at the first pass.
  const QDateTime since = ClockNow(settings.clock);
  const bool started = StartSmallThread([state, since] {
    const TDc09Settings& s = state->settings;
    auto running = [&] { return !TerminalStop(s.stop).isRaised(); };
    TLogger own(s.logDir + "DC09/Supervision.txt");
    own.WriteLine(s.caption);
    TDc09DbSlot slot(s.db ? s.db : ProcessDBManager());
    for (;;) {
      {
        std::unique_lock g(state->lock);
        // Waits one check interval, or less when stop sets stopping. The predicate also catches a
        // stop that came before the wait began.
        state->wake.wait_for(g, std::chrono::milliseconds(s.timeouts.supervisionCheckMs), [&] { return state->stopping; });
        if (state->stopping) break;
      }
      // While the terminal stop is raised, the pass is skipped but the thread keeps waiting; only
      // stopping ends the loop.
      if (!running()) continue;
      try {
        Dc09SupervisionPass(slot, own, ClockNow(s.clock), since, QStringLiteral("DC-09"));
      } catch (const std::exception& e) {
        own.WriteLine(QString("##### ___Ошибка___ :") + e.what());
      } catch (...) {
        own.WriteLine("##### ___Ошибка___ :unknown");
      }
    }
    // finished is set under the lock so stop's wait sees it. stop waits at most stopMs, and the
    // shared state outlives it if the thread ends later.
    std::lock_guard g(state->lock);
    state->finished = true;
    state->wake.notify_all();
  });
  if (!started) {
    m_log.WriteLine("DC-09: no thread for the supervision check");
    return false;
  }
  m_state = state;
  return true;
}

void TDc09Supervision::stop() {
  if (!m_state) return;
  std::shared_ptr<TState> state = std::move(m_state);
  std::unique_lock g(state->lock);
  state->stopping = true;
  state->wake.notify_all();
  state->wake.wait_for(g, std::chrono::milliseconds(state->settings.timeouts.stopMs), [&] { return state->finished; });
}
