/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of a callback in the event loop. The handler only
 * writes the signal number as one byte into a non-blocking pipe. A QSocketNotifier on the read end
 * then reads those bytes on the watcher's thread.
 */
#include "gathex/app/signalwatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

// Calls only write; the result is ignored, so a full pipe drops the byte instead of blocking.
void handler(int sig) {
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
}
}  // namespace

TSignalWatcher::TSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
  // The pipe is static and created once; if pipe2 fails, no notifier or handler is installed.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TSignalWatcher::readSignal);
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

TSignalWatcher::~TSignalWatcher() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void TSignalWatcher::readSignal() {
  unsigned char b = 0;
  // Reads until the empty non-blocking pipe fails the read, so signals queued together are all
  // handled in one activation.
  while (::read(g_pipe[0], &b, 1) == 1)
    if (m_onSignal) m_onSignal(b);
}
