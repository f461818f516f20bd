#pragma once
#include <QDateTime>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "tools/terminal-sim/ackjournal.h"
#include "tools/terminal-sim/vistrel5terminal.h"

// Many simulated terminals on one thread (epoll): for load runs with thousands of connections.
// Events are sent at once (sendEvent, sendPacked: the time from sending one to its "+ACK" is
// recorded) or queued (queueEvent, queuePacked: each terminal sends its oldest unacknowledged
// message, waits for the answer and repeats it when none comes, as terminals do). With reconnect
// on, a terminal whose connection ends connects again after a pause and carries on.
class TV5Swarm {
 public:
  TV5Swarm(const QString& host, int port);
  ~TV5Swarm();

  int add(const TV5TerminalSpec& spec);
  int size() const { return static_cast<int>(m_members.size()); }
  // Starts connecting the members not yet connected, at most `count` of them.
  int connectSome(int count);
  // Reads, answers and writes for up to waitMs; members in GPRS mode send their keep-alive "A"
  // every keepAliveMs.
  void pump(int waitMs);
  void setKeepAlive(int ms) { m_keepAliveMs = ms; }
  // A member whose connection ends (or cannot be made) tries again after a pause between minMs
  // and maxMs (doubling with each failed try); 0 turns it off (the default).
  void setReconnect(int minMs, int maxMs);
  // How long a queued message waits for its answer before it is sent again.
  void setResend(int ms) { m_resendMs = ms; }
  // Every acknowledged event of every member is written there (nullptr: nowhere).
  void setJournal(TAckJournal* journal) { m_journal = journal; }
  // Ends every connection and stops reconnecting.
  void closeAll();

  // Sends one single event from a member in GPRS mode; false when it cannot.
  bool sendEvent(int index, const QString& contactId);
  // Sends a packed message of the events (one acknowledgement expected).
  bool sendPacked(int index, const QList<TV5PackedEvent>& events);
  // Sends raw bytes (a time request, garbage); no answer is counted.
  bool sendRaw(int index, const QByteArray& bytes);
  // Queues an event or a packed message; it goes out when the member can send it.
  void queueEvent(int index, const QDateTime& time, const QString& contactId);
  void queuePacked(int index, const QList<TV5PackedEvent>& events);
  // Drops a member's connection without a word.
  void abort(int index);

  int inGprs() const;
  int open() const;
  int closedByServer() const { return m_closedByServer; }
  int outstanding(int index) const;
  qint64 acked() const { return m_acked; }
  qint64 nacked() const { return m_nacked; }
  qint64 sent() const { return m_sent; }
  qint64 reconnects() const { return m_reconnects; }
  // Events the members were told are stored, and events still waiting for that.
  qint64 acknowledgedEvents() const { return m_acknowledgedEvents; }
  qint64 unacknowledgedEvents() const;
  qint64 unacknowledgedEvents(int index) const;
  // Send-to-acknowledge times in milliseconds since the last call (then forgotten).
  std::vector<double> takeLatencies();

 private:
  struct Member;
  bool connectMember(Member& m);
  void onReadable(Member& m);
  void sendQueued(Member& m);
  void flush(Member& m);
  void closeMember(Member& m, bool byServer);

  QString m_host;
  int m_port;
  int m_epoll = -1;
  std::vector<std::unique_ptr<Member>> m_members;
  int m_nextToConnect = 0;
  int m_closedByServer = 0;
  qint64 m_acked = 0;
  qint64 m_nacked = 0;
  qint64 m_sent = 0;
  qint64 m_reconnects = 0;
  qint64 m_acknowledgedEvents = 0;
  std::vector<double> m_latencies;
  int m_keepAliveMs = 60000;
  int m_reconnectMinMs = 0;
  int m_reconnectMaxMs = 0;
  int m_resendMs = 10000;
  bool m_closing = false;
  TAckJournal* m_journal = nullptr;
  qint64 m_lastKeepAliveScan = 0;
  qint64 m_lastQueueScan = 0;
};
