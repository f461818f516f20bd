/*
 * Keeps the process-wide connection parameters behind a mutex, handing out whole copies, plus the
 * log-in lock shared by all connections.
 */
#include "shared/db/dbparams.h"

std::atomic<bool> MySQLMode{true};

namespace {
std::mutex g_paramsLock;
TDBParams g_params;
}  // namespace

TDBParams ProcessDBParams() {
  std::lock_guard lock(g_paramsLock);
  return g_params;
}

void SetProcessDBParams(const TDBParams& params) {
  std::lock_guard lock(g_paramsLock);
  g_params = params;
}

std::mutex& DBLoginLock() {
  static std::mutex lock;
  return lock;
}
