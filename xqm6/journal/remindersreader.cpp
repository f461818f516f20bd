/*
 * Runs the reminders reader thread and keeps a process-wide registry of live readers, so that
 * WakeRemindersReaders can cut their waits short. Each reader sleeps on its own condition
 * variable, which is notified by a wake or, through a registered waker, by its stop signal. The
 * destructor unregisters the reader before stopping and joining it.
 */
#include "xqm6/journal/remindersreader.h"

#include <algorithm>
#include <vector>

#include "shared/db/dbconnection.h"

namespace {
std::mutex g_readersLock;
std::vector<TRemindersReader*> g_readers;
}  // namespace

void WakeRemindersReaders() {
  // The registry lock is held while each reader takes its own lock, so no reader can be destroyed
  // in the middle of this loop.
  std::lock_guard<std::mutex> g(g_readersLock);
  for (TRemindersReader* r : g_readers) r->wake();
}

TRemindersReader::TRemindersReader(const TDBParams& params, QObject* parent, const TStopSignal* stop, int periodMs)
    : QThread(parent), m_params(params), m_stop(stop), m_periodMs(periodMs) {
  setObjectName(QStringLiteral("RemindersReader"));
  // Registered so that the list can travel through the queued `read` signal.
  qRegisterMetaType<TReminderList>("TReminderList");
  m_stop.addWaker(this, [this] {
    // Notifying under m_lock keeps a stop raised between pause's check and its wait from being
    // lost.
    std::lock_guard<std::mutex> g(m_lock);
    m_cv.notify_all();
  });
  std::lock_guard<std::mutex> g(g_readersLock);
  g_readers.push_back(this);
}

TRemindersReader::~TRemindersReader() {
  {
    std::lock_guard<std::mutex> g(g_readersLock);
    g_readers.erase(std::remove(g_readers.begin(), g_readers.end(), this), g_readers.end());
  }
  stopAndWait();
  m_stop.removeWaker(this);
}

void TRemindersReader::wake() {
  std::lock_guard<std::mutex> g(m_lock);
  // The flag makes a wake that comes while the thread is reading end its next pause at once.
  m_woken = true;
  m_cv.notify_all();
}

void TRemindersReader::stopAndWait() {
  m_stop.raise();
  if (isRunning()) wait();
}

QString TRemindersReader::lastError() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_error;
}

bool TRemindersReader::pause(int ms) {
  std::unique_lock<std::mutex> g(m_lock);
  m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_woken || m_stop.isRaised(); });
  // Reset so that one wake shortens only one wait.
  m_woken = false;
  return !m_stop.isRaised();
}

void TRemindersReader::run() {
  // The connection belongs to the thread and survives between rounds; it connects again only when
  // not connected.
  TDBConnection conn;
  while (!m_stop.isRaised()) {
    int next = m_periodMs;
    try {
      TReminderList list;
      TResult r = conn.isConnected() || conn.MyConnectDB(m_params)
                      ? ReadPendingReminders(conn, &list)
                      : TResult::Fail(QStringLiteral("TRemindersReader"), conn.lastError());
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_error = r ? QString() : r.error();
      }
      if (r) emit read(list);
      else next = kRetryMs;
    } catch (...) {
      // Nothing leaves this thread; the next round tries again.
      next = kRetryMs;
    }
    // Counted on success, failure and exception alike.
    ++m_reads;
    if (!pause(next)) break;
  }
}
