#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

// A Dovuz-Reviveda gateway played by the test: an HTTPS server (QSslServer) on 127.0.0.1 in a
// thread of its own, which demands a client certificate signed by the given CA, records every
// request and answers each POST with <errorresult>code</errorresult> (or with replyBody when set).
class TTestGateway : public QThread {
 public:
  struct Request {
    QByteArray head;  // request line and headers
    QByteArray body;
    qint64 receivedMs = 0;  // steady clock of the test process
  };

  // legacyTls: the gateway speaks TLS 1.0 only.
  TTestGateway(QString certFile, QString keyFile, QString clientCaFile, bool legacyTls = false);
  ~TTestGateway() override;

  // Listens on the port (0 = any free one); false when it cannot.
  bool startServing(quint16 port = 0);
  void stopServing();
  quint16 port() const { return m_port; }

  void setReplyCode(int code) { m_code = code; }
  void setReplyBody(const QByteArray& body);
  QList<Request> requests() const;
  QList<Request> posts() const;  // POSTs only

 protected:
  void run() override;

 private:
  QString m_cert, m_key, m_ca;
  bool m_legacy = false;
  std::atomic<quint16> m_port{0};
  std::atomic<quint16> m_wantPort{0};
  std::atomic<int> m_code{0};
  std::atomic<int> m_state{0};  // 0 starting, 1 listening, -1 failed
  mutable std::mutex m_lock;
  QByteArray m_replyBody;
  bool m_customBody = false;
  QList<Request> m_requests;
};
