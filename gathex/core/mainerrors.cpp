/*
 * Appends unhandled main-thread errors to exceptions.txt. The file is in the run log folder once
 * that folder is set, and in the executable's folder before then. The static logger is reopened
 * whenever that path changes, under a mutex.
 */
#include "gathex/core/mainerrors.h"

#include <memory>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "shared/log/logger.h"

void WriteMainThreadError(const QString& message) {
  static std::mutex lock;
  static std::unique_ptr<TLogger> log;
  static QString path;
  std::lock_guard<std::mutex> g(lock);
  const QString dir = RunLogDir().isEmpty() ? ExeDir() : RunLogDir();
  const QString wanted = dir + QStringLiteral("exceptions.txt");
  if (!log || path != wanted) {
    log = std::make_unique<TLogger>(wanted);
    path = wanted;
  }
  log->WriteLine(FlattenLines(message));
}
