#pragma once
#include <QString>
#include <atomic>
#include <cstdint>

// What the gateway links have done since the service started, for the status page. Lives in the
// service's state, so the totals outlast the links that a refresh replaces.
struct TDeliveryTally {
  std::atomic<std::uint64_t> delivered{0};      // answered 0-3 and moved to dovuz_delivered
  std::atomic<std::uint64_t> givenUp{0};        // failed fail_count times, moved to dovuz_failed
  std::atomic<std::uint64_t> refusedAnswers{0}; // single answers that counted as a failure
  std::atomic<std::uint64_t> linkFailures{0};   // sends that found the gateway unreachable
  std::atomic<std::uint64_t> keepAliveFailures{0};
};

// One running link as the status page shows it.
struct TGatewayFigures {
  int id = 0;
  QString name;
  int waiting = 0;     // messages in the link's queue
  bool sending = false; // a message is taken and not finished
  bool linkDown = false;
};
