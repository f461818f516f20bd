#pragma once
#include <QString>
#include <functional>
#include <mutex>

// What the window shows: the current action and the two bars (0-100).
struct TProgress {
  QString action;
  int current = 0;
  int overall = 0;
  bool operator==(const TProgress&) const = default;
};

// The copy thread's progress, handed to the window's thread: the copy thread sets values, the
// window reads the latest when told that something changed. Notices are not queued up: one
// stays outstanding until the reader takes the values.
class TProgressState {
 public:
  // Called (from the thread that changed the values) when a change waits to be read.
  void setNotifier(std::function<void()> notifier);
  void setAction(const QString& action);
  void setCurrent(int percent);
  void setOverall(int percent);
  void set(const TProgress& progress);
  // The latest values; the next change notifies again.
  TProgress take();
  TProgress peek() const;

 private:
  void changed(std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_lock;
  TProgress m_progress;
  bool m_pending = false;
  std::function<void()> m_notifier;
};

// Percent of done out of total, rounded, 0 when there is no total.
int Percent(qint64 done, qint64 total);
