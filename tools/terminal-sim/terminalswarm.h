#pragma once
#include <QDateTime>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "tools/terminal-sim/vistrel5terminal.h"

// Many simulated terminals on one thread (epoll): for load runs with thousands of connections.
// Events are single event messages; the time from sending one to its "+ACK" is recorded.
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

  // Sends one single event from a member in GPRS mode; false when it cannot.
  bool sendEvent(int index, const QString& contactId);
  // Sends a packed message of the events (one acknowledgement expected).
  bool sendPacked(int index, const QList<TV5PackedEvent>& events);
  // Sends raw bytes (a time request, garbage); no answer is counted.
  bool sendRaw(int index, const QByteArray& bytes);
  // Drops a member's connection without a word.
  void abort(int index);

  int inGprs() const;
  int open() const;
  int closedByServer() const { return m_closedByServer; }
  int outstanding(int index) const;
  qint64 acked() const { return m_acked; }
  qint64 nacked() const { return m_nacked; }
  qint64 sent() const { return m_sent; }
  // Send-to-acknowledge times in milliseconds since the last call (then forgotten).
  std::vector<double> takeLatencies();

 private:
  struct Member;
  void onReadable(Member& m);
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
  std::vector<double> m_latencies;
  int m_keepAliveMs = 60000;
  qint64 m_lastKeepAliveScan = 0;
};
