#pragma once
#include <QString>

#include "gathex/net/terminalsettings.h"

class TDBManager;
class TEventBatchWriter;

// Every pause and time-out of the DC-09 receiver, so that a test can run them fast.
struct TDc09Timeouts {
  int frameMs = 10000;             // a frame once begun must end (CR) within this
  int idleSec = 180;               // a TCP connection silent this long is closed
  int sendMs = 20000;              // a peer that stops reading cannot hold a thread longer per answer
  int supervisionCheckMs = 10000;  // how often the accounts' supervision is checked
  int repeatWindowSec = 600;       // a repeat of the last stored message within this is not stored again
  int stopMs = 30000;              // stopping waits for busy connections at most this long
};

// Settings of the DC-09 receiver, as its panel ("DC09" in Server.ini) and the Global section give them.
struct TDc09Settings {
  bool tcp = true;
  int tcpPort = 3061;          // 0: any free port (tests)
  bool udp = true;
  int udpPort = 3061;
  int maxConnections = 2000;   // TCP connections at once
  int maxPerAddress = 200;     // TCP connections, and UDP datagrams waiting, of one address
  int udpQueue = 1024;         // UDP datagrams waiting in all
  int udpWorkers = 4;          // threads that store UDP messages
  int keepAliveSec = 30;       // 0: keep-alive off
  QString logDir;              // the run's log folder (with a trailing '/')
  QString caption;             // written at the top of each log
  TDc09Timeouts timeouts;
  TClockFn clock;              // empty: the system clock
  const TStopSignal* stop = nullptr;  // null: the process's stop signal
  TDBManager* db = nullptr;    // empty: the process-wide manager
  // The shared event writer the messages are stored through (empty: each connection thread
  // stores on a slot of `db`). The supervision check keeps a slot of its own.
  TEventBatchWriter* writer = nullptr;
};
