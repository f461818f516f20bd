/*
 * Runs a TLS HTTP server on the loopback address in its own thread, for tests to post to.
 * startServing starts the thread and polls m_state until run() reports listening (1) or a failed
 * listen (-1); stopServing ends run()'s event loop and waits for the thread to finish. run()
 * buffers each connection until a full request has arrived, records it under m_lock, answers with
 * a fixed HTTP/1.0 XML reply carrying m_code or the custom body, then disconnects. requests() and
 * posts() copy the record under the same lock, so the test thread can read while the server thread
 * appends.
 */
#include "tests/bridgell/testgateway.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <chrono>

namespace {
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TTestGateway::TTestGateway(QString certFile, QString keyFile, QString clientCaFile, bool legacyTls)
    : m_cert(std::move(certFile)), m_key(std::move(keyFile)), m_ca(std::move(clientCaFile)), m_legacy(legacyTls) {}

TTestGateway::~TTestGateway() { stopServing(); }

bool TTestGateway::startServing(quint16 port) {
  // Any earlier server is stopped and m_state is reset before the new thread starts, so the poll
  // below sees only this run's result.
  stopServing();
  m_wantPort = port;
  m_state = 0;
  start();
  while (m_state == 0) QThread::msleep(5);
  return m_state == 1;
}

void TTestGateway::stopServing() {
  if (!isRunning()) return;
  quit();
  wait();
}

void TTestGateway::setReplyBody(const QByteArray& body) {
  std::lock_guard lock(m_lock);
  m_replyBody = body;
  m_customBody = true;
}

QList<TTestGateway::Request> TTestGateway::requests() const {
  std::lock_guard lock(m_lock);
  return m_requests;
}

QList<TTestGateway::Request> TTestGateway::posts() const {
  QList<Request> out;
  for (const auto& r : requests())
    if (r.head.startsWith("POST ")) out.push_back(r);
  return out;
}

void TTestGateway::run() {
  QSslServer server;
  QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
  cfg.setLocalCertificate(QSslCertificate(readAll(m_cert), QSsl::Pem));
  cfg.setPrivateKey(QSslKey(readAll(m_key), QSsl::Rsa, QSsl::Pem));
  cfg.setCaCertificates(QSslCertificate::fromData(readAll(m_ca), QSsl::Pem));
  cfg.setPeerVerifyMode(QSslSocket::VerifyPeer);  // the client certificate is required
  if (m_legacy) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    cfg.setProtocol(QSsl::TlsV1_0);
    QT_WARNING_POP
    cfg.setBackendConfigurationOption("CipherString", QByteArray("DEFAULT:@SECLEVEL=0"));
  }
  server.setSslConfiguration(cfg);
  QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
    while (auto* raw = server.nextPendingConnection()) {
      auto* sock = qobject_cast<QSslSocket*>(raw);
      auto* buffer = new QByteArray;
      QObject::connect(sock, &QSslSocket::disconnected, sock, &QObject::deleteLater);
      QObject::connect(sock, &QObject::destroyed, [buffer] { delete buffer; });
      auto onData = [this, sock, buffer] {
        *buffer += sock->readAll();
        // The headers end at the blank line, and Content-Length says how much body to wait for; it
        // is matched without regard to case and is 0 when absent. For example, headers ending at
        // offset 100 with a length of 20 need 124 buffered bytes.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        qint64 length = 0;
        for (const QByteArray& line : buffer->left(end).split('\n')) {
          if (line.trimmed().toLower().startsWith("content-length:"))
            length = line.trimmed().mid(15).trimmed().toLongLong();
        }
        if (buffer->size() < end + 4 + length) return;
        Request r{buffer->left(end), buffer->mid(end + 4, length),
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count()};
        QByteArray reply;
        {
          std::lock_guard lock(m_lock);
          m_requests.push_back(r);
          // m_code is read as each reply is built, so setReplyCode affects only later requests.
          reply = m_customBody ? m_replyBody
                               : QByteArray("<?xml version=\"1.0\"?><Response><ErrorResult>") +
                                     QByteArray::number(m_code.load()) +
                                     "</ErrorResult><ErrorComment>ok</ErrorComment></Response>";
        }
        buffer->clear();
        sock->write("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                    QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
        sock->disconnectFromHost();
      };
      QObject::connect(sock, &QSslSocket::readyRead, onData);
      // Bytes that arrived before readyRead was connected would raise no signal, so they are
      // handled at once.
      if (sock->bytesAvailable() > 0) onData();
    }
  });
  if (!server.listen(QHostAddress::LocalHost, m_wantPort)) {
    m_state = -1;
    return;
  }
  // m_port is stored before m_state becomes 1, so port() is already set when startServing returns
  // true.
  m_port = server.serverPort();
  m_state = 1;
  exec();
  server.close();
}
