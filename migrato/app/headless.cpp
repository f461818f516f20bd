/*
 * Runs the copy without a window. A TSignalStop turns SIGINT or SIGTERM into a stop request, and a
 * progress notifier prints each change of action or overall percent. After the copy ends, the
 * summary and notes are printed and the outcome becomes an exit code. The signal guard is built
 * before start and launch, and it is destroyed on return, after wait.
 */
#include "migrato/app/headless.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "migrato/core/migrator.h"
#include "migrato/core/texts.h"

namespace {

// SIGINT and SIGTERM are taken by a thread of their own that tells the copy to stop.
class TSignalStop {
 public:
  explicit TSignalStop(TMigrator& migrator) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    // Blocking the signals here, before the waiter starts, lets the waiter inherit the mask, and
    // so do threads created from this thread afterward; sigwait then takes a pending signal
    // instead of its default action.
    pthread_sigmask(SIG_BLOCK, &set, &m_old);
    m_thread = std::thread([set, &migrator] {
      int sig = 0;
      // sigwait returns once, so the thread ends after the first signal.
      sigwait(&set, &sig);
      if (sig != SIGUSR1) migrator.requestStop();
    });
  }
  ~TSignalStop() {
    // SIGUSR1 wakes a sigwait that no stop signal has ended, and the lambda ignores it, so the
    // join below returns.
    pthread_kill(m_thread.native_handle(), SIGUSR1);  // the copy ended: let the thread go
    m_thread.join();
    // Puts back the mask saved in the constructor.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }

 private:
  sigset_t m_old;
  std::thread m_thread;
};

}  // namespace

int RunHeadless(const TMigratoOptions& options, QTextStream& out) {
  TMigrator migrator;
  std::mutex printing;
  TProgress shown;
  // Runs from the copy's notifier and once more on this thread after wait, hence the mutex around
  // shown and out. A state equal in action and overall to the last printed one prints nothing.
  // Field width 3 right-aligns the percent, so 7 prints "[  7%] ".
  auto print = [&] {
    const TProgress p = migrator.progress().take();
    std::lock_guard lock(printing);
    if (p.action == shown.action && p.overall == shown.overall) return;
    shown = p;
    out << QStringLiteral("[%1%] ").arg(p.overall, 3) << migrato_text::kActionPrefix << p.action << Qt::endl;
  };
  migrator.progress().setNotifier(print);
  TSignalStop stopOnSignal(migrator);

  // The overwrite question is answered by --overwrite alone, and the answer is echoed after the
  // question.
  const bool started = migrator.start(options.settings, [&](const QString& question) {
    out << question << (options.overwrite ? QStringLiteral(" OK (--overwrite)") : QStringLiteral(" Отмена (нет --overwrite)"))
        << Qt::endl;
    return options.overwrite;
  });
  if (!started) {
    const QString error = migrator.error();
    if (!error.isEmpty()) out << migrato_text::kErrorTitle << QStringLiteral(": ") << error << Qt::endl;
    out << migrato_text::kActionPrefix << migrato_text::kStopped << Qt::endl;
    return kExitFailed;
  }
  // The completion callback is empty: the end is taken from wait below.
  migrator.launch({});
  migrator.wait();
  // Prints the final state if the notifier's last change was not already shown.
  print();

  out << Qt::endl;
  for (const QString& line : SummaryLines(migrator.summaries())) out << line << Qt::endl;
  for (const QString& note : migrator.notes()) out << note << Qt::endl;
  switch (migrator.outcome()) {
    case TMigrator::Outcome::Done: {
      // A finished copy with any table whose counts disagree exits with kExitMismatch (4) instead
      // of kExitDone (0).
      for (const TTableSummary& s : migrator.summaries())
        if (!s.countsAgree()) return kExitMismatch;
      return kExitDone;
    }
    case TMigrator::Outcome::Stopped:
      out << migrato_text::kActionPrefix << migrato_text::kStopped << Qt::endl;
      return kExitStopped;
    default:
      out << migrato_text::kErrorTitle << QStringLiteral(": ") << migrator.error() << Qt::endl;
      out << migrato_text::kActionPrefix << migrato_text::kStopped << Qt::endl;
      return kExitFailed;
  }
}
