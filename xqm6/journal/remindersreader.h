#pragma once
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "shared/db/dbparams.h"
#include "shared/thread/stopsignal.h"
#include "xqm6/journal/reminders.h"

// The reminders reader: on a connection of its own it reads the pending reminders, hands them
// to the thread that owns it (signal `read`, queued), and waits up to a minute; a wake (a new
// reminder, a cleared one, a card closed) ends the wait early. A failed read tries again after
// one second and hands nothing over, so the list keeps what it showed.
class TRemindersReader : public QThread {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 60000;
  static constexpr int kRetryMs = 1000;

  // stop: the owner's signal this reader's own stands under (none: only stopAndWait()).
  explicit TRemindersReader(const TDBParams& params, QObject* parent = nullptr, const TStopSignal* stop = nullptr,
                            int periodMs = kPeriodMs);
  ~TRemindersReader() override;

  void wake();
  void stopAndWait();
  // Reads completed (successful or not), for tests and the health of the console.
  int reads() const { return m_reads.load(); }
  QString lastError() const;

 signals:
  void read(const TReminderList& reminders);

 protected:
  void run() override;

 private:
  // Waits up to ms; false when stopped.
  bool pause(int ms);

  TDBParams m_params;
  TStopSignal m_stop;
  int m_periodMs;
  std::atomic<int> m_reads{0};
  mutable std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_woken = false;
  QString m_error;
};

// Wakes every running reminders reader of the process (after a journal record with a reminder
// or a cleared reminder).
void WakeRemindersReaders();
