#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Event counters of the receiving server, per channel, and the intake latency histogram. The
// intake counts; the health endpoint reads. Lock-free: every channel thread adds to atomics.
namespace GxMetrics {

// The channel an event came in on. A channel tags its calls into the intake with
// TChannelScope; the server's own Contact ID events (autotest, GPRS silence, arming
// control) count under Other.
// Uncounted: a thread that stores events other threads received (the shared writer); they are
// counted once, where they came in.
enum class Channel : int { Vistrel5, Vistrel, Dc09, Serial, Other, Count, Uncounted };
QString ChannelName(Channel c);

// Upper bounds (seconds) of the latency histogram's buckets; the last bucket is +Inf.
inline constexpr std::array<double, 12> kLatencyBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                          0.1,   0.25,   0.5,   1.0,  2.5,   10.0};

// Sets the calling thread's channel for its lifetime (restores the previous one at the end).
class TChannelScope {
 public:
  explicit TChannelScope(Channel c);
  ~TChannelScope();
  TChannelScope(const TChannelScope&) = delete;
  TChannelScope& operator=(const TChannelScope&) = delete;

 private:
  Channel m_previous;
};
Channel ThreadChannel();

// One event handed to the intake: received, then exactly one of stored (its rows committed),
// skipped (the dictionary stores nothing for it) or refused (the database failed; the channel
// does not acknowledge it and the device sends it again).
void EventReceived();
void EventStored(double seconds);  // seconds from hand-over to commit
void EventSkipped();
void EventRefused();

// One event from hand-over to its outcome: counted received at once, then exactly one of
// stored (with the time since hand-over), skipped or refused.
class TEventTally {
 public:
  TEventTally() {
    EventReceived();
    m_handedOver.start();
  }
  void stored() const { EventStored(m_handedOver.nsecsElapsed() / 1e9); }
  void skipped() const { EventSkipped(); }
  void refused() const { EventRefused(); }

 private:
  QElapsedTimer m_handedOver;
};

// Counts of events written inside a transaction that is not committed yet: while one is active
// on a thread, that thread's counting goes into it instead of the totals. The owner of the
// transaction applies it once the commit is through, reports its events refused when the
// transaction failed, or drops it when the events will be written (and counted) again.
class TDeferredTally {
 public:
  TDeferredTally();
  ~TDeferredTally();  // drops what was not applied
  TDeferredTally(const TDeferredTally&) = delete;
  TDeferredTally& operator=(const TDeferredTally&) = delete;

  void apply();            // as counted
  void applyAsRefused();   // every event received and refused
  void drop();

 private:
  friend struct TDeferredAccess;
  struct TEntry {
    Channel channel;
    int kind;  // 0 received, 1 stored, 2 skipped, 3 refused
    double seconds;
  };
  std::vector<TEntry> m_entries;
  TDeferredTally* m_previous;
};

struct TChannelCounts {
  quint64 received = 0, stored = 0, skipped = 0, refused = 0;
};
struct TSnapshot {
  std::array<TChannelCounts, static_cast<int>(Channel::Count)> channels{};
  std::array<quint64, kLatencyBounds.size() + 1> buckets{};  // per bucket, not cumulative
  double latencySum = 0;
  quint64 latencyCount = 0;
};
TSnapshot Snapshot();
void ResetForTests();

}  // namespace GxMetrics
