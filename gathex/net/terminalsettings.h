#pragma once
#include <QDateTime>
#include <atomic>
#include <functional>

#include "gathex/core/serverstate.h"
#include "shared/thread/stopsignal.h"

// Every pause and time-out of the terminal dialogues in one place, so that a test can run them
// fast. The defaults are those the terminals are built for.
struct TTerminalTimeouts {
  int readyPauseMs = 75;           // "\rREADY" is sent three times, each after 11 such pauses
  int commandReplyMs = 10000;      // reply to a command, up to its terminator
  int drainMs = 100;               // leftover input read away before a command
  int partitionReplyMs = 3000;     // reply to a partition command
  int gprsReadMs = 10000;          // one line in GPRS mode
  int silenceSec = 180;            // no message for longer ends the connection
  int loginReadMs = 5000;          // Vistrel: read time-out of every reply
  int commandPauseMs = 100;        // between two queued commands
  int replaceWaitStepMs = 200;     // waiting for an older connection of the same object
  int vistrelReplyTries = 5;       // Vistrel: reads of one reply
  // Which objects have queued commands, a transparent byte waiting or an entry delay is read once
  // for all connections at most this often; a connection asks for its own command only when its
  // object is listed.
  int dbPollMs = 1000;
  // The entry delay of an object (obj.i12) is re-read at most this often.
  int delayPollMs = 10000;
  // The object's online stamp (d_online) is refreshed at most this often by messages.
  int onlineStampSec = 30;
  // From accept to a received password; a connection that has not logged in by then is dropped
  // before it ever takes a database slot.
  int loginTimeoutSec = 60;
  // A peer that stops reading cannot hold a connection thread for longer than this per write.
  int sendTimeoutMs = 20000;
};

// The clock of the dialogues (event times, the entry delay, silence); empty means the system clock.
using TClockFn = std::function<QDateTime()>;

inline QDateTime ClockNow(const TClockFn& clock) {
  return clock ? clock() : QDateTime::currentDateTime();
}

// What keeps one loop going (a connection's own test of its stop signal and closing state).
using TRunningFn = std::function<bool()>;

// The signal that ends every loop and pause of a terminal server: the one it was handed, else
// the process's.
inline const TStopSignal& TerminalStop(const TStopSignal* handed) {
  return handed ? *handed : ServerStopSignal();
}
