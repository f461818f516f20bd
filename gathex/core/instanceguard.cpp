/*
 * Lets a second copy of the server tell that one is already running, through a lock file in a
 * runtime folder. Acquire creates the folder if needed and tries the lock once, without waiting.
 */
#include "gathex/core/instanceguard.h"

#include <QDir>
#include <QStandardPaths>

QString TInstanceGuard::DefaultFolder() {
  const QString env = qEnvironmentVariable("GX_RUNTIME_DIR");
  if (!env.isEmpty()) return env;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

TInstanceGuard::Result TInstanceGuard::Acquire(const QString& folder, QString* error) {
  // Releasing first means a repeated Acquire drops the earlier lock before taking the new one.
  Release();
  QDir().mkpath(folder);
  m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("Gathex.lock")));
  // Only a dead holder makes a lock stale, never its age.
  m_lock->setStaleLockTime(0);
  if (m_lock->tryLock(0)) return Result::Acquired;
  if (m_lock->error() == QLockFile::LockFailedError) return Result::HeldByOther;
  if (error)
    *error = m_lock->error() == QLockFile::PermissionError
                 ? QStringLiteral("no permission to create a lock file in %1").arg(folder)
                 : QStringLiteral("cannot create a lock file in %1").arg(folder);
  return Result::Failed;
}

void TInstanceGuard::Release() {
  if (m_lock) m_lock->unlock();
  m_lock.reset();
}
