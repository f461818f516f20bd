/*
 * Checks that a lock file in a directory admits one holder at a time, and that a lock left behind
 * by a process killed without cleanup is taken by the next holder.
 */
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "gathex/core/instanceguard.h"

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstReleases) {
  QTemporaryDir dir;
  TInstanceGuard first;
  TInstanceGuard second;
  ASSERT_EQ(first.Acquire(dir.path()), TInstanceGuard::Result::Acquired);
  EXPECT_EQ(second.Acquire(dir.path()), TInstanceGuard::Result::HeldByOther);
  first.Release();
  EXPECT_EQ(second.Acquire(dir.path()), TInstanceGuard::Result::Acquired);
}

TEST(InstanceGuard, LockOfAKilledProcessIsTakenOver) {
  QTemporaryDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TInstanceGuard g;
    // SIGKILL ends the child without running destructors, leaving the lock as a crash would. Exit
    // code 3 only means the lock was not taken.
    if (g.Acquire(dir.path()) == TInstanceGuard::Result::Acquired) ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";
  ASSERT_TRUE(QFile::exists(dir.filePath("Gathex.lock")));  // left behind
  TInstanceGuard next;
  EXPECT_EQ(next.Acquire(dir.path()), TInstanceGuard::Result::Acquired);
}
