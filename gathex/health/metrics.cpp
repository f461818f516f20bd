/*
 * Keeps process-wide relaxed atomic counters per channel plus a latency histogram, fed through
 * per-thread state. That state is a thread-local channel set by TChannelScope and a thread-local
 * stack of TDeferredTally objects that hold counts back until a commit. Each Event* call lands
 * either in the innermost tally or straight in the atomics; Snapshot copies the atomics out for
 * the renderers.
 */
#include "gathex/health/metrics.h"

namespace GxMetrics {
namespace {

constexpr int kChannels = static_cast<int>(Channel::Count);
struct Counters {
  std::atomic<quint64> received{0}, stored{0}, skipped{0}, refused{0};
};
std::array<Counters, kChannels> g_channels;
std::array<std::atomic<quint64>, kLatencyBounds.size() + 1> g_buckets{};
std::atomic<quint64> g_latencyMicros{0};
std::atomic<quint64> g_latencyCount{0};
// Threads that never open a scope count under Other.
thread_local Channel t_channel = Channel::Other;
thread_local TDeferredTally* t_deferred = nullptr;

}  // namespace

QString ChannelName(Channel c) {
  switch (c) {
    case Channel::Vistrel5: return QStringLiteral("vistrel5");
    case Channel::Vistrel: return QStringLiteral("vistrel");
    case Channel::Dc09: return QStringLiteral("dc09");
    case Channel::Serial: return QStringLiteral("serial");
    default: return QStringLiteral("other");
  }
}

TChannelScope::TChannelScope(Channel c) : m_previous(t_channel) { t_channel = c; }
TChannelScope::~TChannelScope() { t_channel = m_previous; }
Channel ThreadChannel() { return t_channel; }

// Uncounted sits after Count, so this is false for it, and its calls are dropped without touching
// any array.
static bool counted() { return t_channel < Channel::Count; }

namespace {

enum Kind { kReceived, kStored, kSkipped, kRefused };

// Every kind but stored only bumps its counter. Stored also picks the first bucket whose bound is
// at least seconds: 0.003 s passes 0.001 and 0.0025 and lands in bucket 2 (0.005), while 12 s
// passes all twelve bounds into the +Inf bucket. The sum is kept in whole microseconds, with
// negatives counted as 0.
void add(Channel channel, int kind, double seconds) {
  Counters& c = g_channels[static_cast<int>(channel)];
  switch (kind) {
    case kReceived: c.received.fetch_add(1, std::memory_order_relaxed); return;
    case kSkipped: c.skipped.fetch_add(1, std::memory_order_relaxed); return;
    case kRefused: c.refused.fetch_add(1, std::memory_order_relaxed); return;
    default: break;
  }
  c.stored.fetch_add(1, std::memory_order_relaxed);
  size_t i = 0;
  while (i < kLatencyBounds.size() && seconds > kLatencyBounds[i]) ++i;
  g_buckets[i].fetch_add(1, std::memory_order_relaxed);
  g_latencyMicros.fetch_add(static_cast<quint64>(seconds < 0 ? 0 : seconds * 1e6), std::memory_order_relaxed);
  g_latencyCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

struct TDeferredAccess {
  static void record(int kind, double seconds) {
    if (!counted()) return;
    if (t_deferred)
      t_deferred->m_entries.push_back({t_channel, kind, seconds});
    else
      add(t_channel, kind, seconds);
  }
};

void EventReceived() { TDeferredAccess::record(kReceived, 0); }
void EventSkipped() { TDeferredAccess::record(kSkipped, 0); }
void EventRefused() { TDeferredAccess::record(kRefused, 0); }
void EventStored(double seconds) { TDeferredAccess::record(kStored, seconds); }

// Tallies form a per-thread stack through m_previous, so they must end in reverse order of
// creation, or t_deferred would point at one already gone.
TDeferredTally::TDeferredTally() : m_previous(t_deferred) { t_deferred = this; }
TDeferredTally::~TDeferredTally() { t_deferred = m_previous; }

// An inner tally applies into the one around it, which is still waiting for its own commit.
void TDeferredTally::apply() {
  for (const TEntry& e : m_entries) {
    if (m_previous)
      m_previous->m_entries.push_back(e);
    else
      add(e.channel, e.kind, e.seconds);
  }
  m_entries.clear();
}

// Only the received entries survive, each followed by a refused one; stored and skipped entries
// are discarded, so a received-and-stored event turns into received-and-refused.
void TDeferredTally::applyAsRefused() {
  std::vector<TEntry> refused;
  for (const TEntry& e : m_entries)
    if (e.kind == kReceived) {
      refused.push_back({e.channel, kReceived, 0});
      refused.push_back({e.channel, kRefused, 0});
    }
  m_entries = std::move(refused);
  apply();
}

void TDeferredTally::drop() { m_entries.clear(); }

TSnapshot Snapshot() {
  TSnapshot s;
  for (int c = 0; c < kChannels; ++c) {
    // Each counter is loaded on its own, so the figures can differ by events counted during the
    // copy.
    s.channels[c].received = g_channels[c].received.load();
    s.channels[c].stored = g_channels[c].stored.load();
    s.channels[c].skipped = g_channels[c].skipped.load();
    s.channels[c].refused = g_channels[c].refused.load();
  }
  for (size_t i = 0; i < g_buckets.size(); ++i) s.buckets[i] = g_buckets[i].load();
  s.latencySum = g_latencyMicros.load() / 1e6;
  s.latencyCount = g_latencyCount.load();
  return s;
}

void ResetForTests() {
  for (Counters& c : g_channels) c.received = c.stored = c.skipped = c.refused = 0;
  for (auto& b : g_buckets) b = 0;
  g_latencyMicros = 0;
  g_latencyCount = 0;
}

}  // namespace GxMetrics
