#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "tools/dc09-sim/dc09panel.h"

// Many simulated panels over TCP on one thread (epoll), each on a connection of its own that it
// keeps, with one message in flight at a time: for load runs. The time from sending a message to
// its answer is recorded.
class TDc09Swarm {
 public:
  TDc09Swarm(const QString& host, int port);
  ~TDc09Swarm();

  int add(const TDc09PanelSpec& spec);
  int size() const { return static_cast<int>(m_members.size()); }
  // Starts connecting members not yet connected, at most `count` of them.
  int connectSome(int count);
  // Reads answers and writes pending bytes for up to waitMs.
  void pump(int waitMs);

  // Sends a Contact ID event from a connected member with nothing in flight; false when it cannot.
  bool sendContactId(int index, int qualifier, int event, int partition, int zone);
  // Sends a supervision ("NULL") message the same way.
  bool sendSupervision(int index);
  bool connected(int index) const;
  bool busy(int index) const;
  int connectedCount() const;
  qint64 sent() const { return m_sent; }
  qint64 acked() const { return m_acked; }
  qint64 refused() const { return m_refused; }  // NAK, DUH or an answer that does not read
  int closedByServer() const { return m_closedByServer; }
  // Send-to-answer times (ms) of acknowledged messages since the last call.
  std::vector<double> takeLatencies();

 private:
  struct Member;
  void onReadable(Member& m);
  void flush(Member& m);
  void closeMember(Member& m, bool byServer);
  bool send(Member& m, const QByteArray& frame);

  QString m_host;
  int m_port;
  int m_epoll = -1;
  std::vector<std::unique_ptr<Member>> m_members;
  int m_nextToConnect = 0;
  qint64 m_sent = 0, m_acked = 0, m_refused = 0;
  int m_closedByServer = 0;
  std::vector<double> m_latencies;
};
