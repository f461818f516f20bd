/*
 * Runs a callable on a detached pthread with a chosen stack size, handing the callable over on the
 * heap.
 */
#include "gathex/net/smallthread.h"

#include <pthread.h>

#include <memory>

namespace {
void* threadMain(void* arg) {
  // The thread owns the callable from here on, so it is freed whether the body returns or throws.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  try {
    (*body)();
  } catch (...) {
    // The body catches its own failures; nothing may leave a thread.
  }
  return nullptr;
}
}  // namespace

bool StartSmallThread(std::function<void()> body, int stackKiB) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The size is given in KiB; the default 256 gives 262144 bytes.
  pthread_attr_setstacksize(&attr, static_cast<size_t>(stackKiB) * 1024);
  auto* arg = new std::function<void()>(std::move(body));
  pthread_t id;
  const int rc = pthread_create(&id, &attr, &threadMain, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread started, so the callable is still owned here.
    delete arg;
    return false;
  }
  return true;
}
