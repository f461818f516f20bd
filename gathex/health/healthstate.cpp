/*
 * Keeps one process-wide view behind a mutex; readers get a copy, and each publish marks it taken.
 */
#include "gathex/health/healthstate.h"

#include <mutex>

namespace {
std::mutex g_lock;
THealthView g_view;
}  // namespace

THealthView CurrentHealthView() {
  std::lock_guard lock(g_lock);
  return g_view;
}

void PublishHealthView(const THealthView& view) {
  std::lock_guard lock(g_lock);
  g_view = view;
  g_view.taken = true;
}
