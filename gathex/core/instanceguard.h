#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// The single-instance guard: a lock file "Gathex.lock" in the runtime folder, held while the
// process lives. A lock left by a process that no longer runs is taken over.
class TInstanceGuard {
 public:
  // The runtime folder: $GX_RUNTIME_DIR, else the user's runtime folder, else the temp folder.
  static QString DefaultFolder();

  enum class Result { Acquired, HeldByOther, Failed };
  // HeldByOther when another running process holds the lock; Failed (with *error) when the
  // folder cannot hold a lock at all.
  Result Acquire(const QString& folder, QString* error = nullptr);
  bool Held() const { return m_lock && m_lock->isLocked(); }
  void Release();

 private:
  std::unique_ptr<QLockFile> m_lock;
};
