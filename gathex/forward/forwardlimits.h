#pragma once

// Figures of the Sur-Gard TCP forwarders.
namespace surgardfwd {
inline constexpr int kQueueCapacity = 5000;       // events a reader keeps ahead of its forwarder
inline constexpr int kRefillBelowDivisor = 5;     // refill when the queue holds at most 1/5
inline constexpr int kReaderPeriodMs = 500;
inline constexpr int kKeepAliveAfterMs = 30000;   // keep-alive when more than this passed quietly
inline constexpr int kIdlePauseMs = 100;
inline constexpr int kRefreshEveryMs = 60000;     // remaining and newest id
inline constexpr int kSaveEveryDeliveries = 200;  // position written after this many deliveries
inline constexpr int kSaveAfterQuietMs = 1000;    // ... or after a delivery that follows a quiet second
inline constexpr int kDetailBatch = 128;          // detail lines held before they are written ...
inline constexpr int kDetailHoldMs = 1000;        // ... or once the first of them is this old
inline constexpr int kErrorPauseMs = 1000;
inline constexpr int kMessagesKept = 100;
inline constexpr int kConnectTimeoutMs = 10000;
inline constexpr int kSendTimeoutMs = 30000;
inline constexpr int kAckSliceMs = 100;           // an ACK wait hears a stop within this
inline constexpr int kMinContactIdLength = 15;
inline constexpr int kGapLookupMax = 500;         // late ids looked for per reader pass
}  // namespace surgardfwd
