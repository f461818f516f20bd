#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "migrato/core/copycontext.h"
#include "migrato/core/progress.h"
#include "migrato/core/settings.h"
#include "migrato/core/stopsignal.h"
#include "migrato/core/summary.h"
#include "migrato/core/tableplan.h"

class TDBConnection;
class TFirebirdProvider;

// One copy of a Firebird database into a new MySQL database. start() does the checks,
// connections and the structure on the caller's thread; the copy itself then runs on a thread of
// its own until it is done, fails, or stop() is called. Progress is read from progress().
class TMigrator {
 public:
  enum class Outcome { Idle, Running, Done, Stopped, Failed };
  // Asked when the MySQL database exists already: true overwrites it.
  using AskOverwrite = std::function<bool(const QString& question)>;
  // Called on the copy thread once it has finished (done, stopped or failed).
  using Finished = std::function<void()>;

  TMigrator();
  ~TMigrator();
  TMigrator(const TMigrator&) = delete;
  TMigrator& operator=(const TMigrator&) = delete;

  // Steps up to the structure; false with error() to show (empty when there is nothing to
  // show, such as a database that could not be created). Leaves everything closed on failure.
  bool start(const TMigratoSettings& settings, const AskOverwrite& ask);
  // Starts the copy thread.
  void launch(Finished finished);
  // Tells a running copy to stop, waits for it, and ends and closes both connections.
  void stop();
  // Only tells the copy to stop (safe from any thread; wait() or stop() still follows).
  void requestStop() { m_stop.raise(); }
  // Waits for the copy thread and closes the connections (after launch(), for a headless run).
  void wait();

  Outcome outcome() const;
  QString error() const;
  QList<TTableSummary> summaries() const;
  QStringList notes() const;   // user commands, structure completion
  TProgressState& progress() { return m_progress; }

 private:
  void fail(const QString& error);
  bool connectDatabases();
  bool createStructure();
  void copyThread();
  TCopyOutcome copyAll();
  void closeConnections();
  void addSummary(const TTableSummary& s);

  TMigratoSettings m_settings;
  TProgressState m_progress;
  TStopSignal m_stop;
  TFirebirdProvider* m_fbProvider = nullptr;  // owned by m_fb
  std::unique_ptr<TDBConnection> m_fb;
  std::unique_ptr<TDBConnection> m_my;
  QList<TTablePlan> m_plans;
  QString m_tempFolder;
  std::thread m_thread;
  Finished m_finished;

  mutable std::mutex m_lock;  // guards what the window reads while the copy runs
  Outcome m_outcome = Outcome::Idle;
  QString m_error;
  QList<TTableSummary> m_summaries;
  QStringList m_notes;
};
