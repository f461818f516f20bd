#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSsl>
#include <QSslConfiguration>
#include <QString>
#include <functional>

// Where a gateway link sends its requests and with which credentials.
struct THttpsTarget {
  QString host;
  int port = 443;
  QString certFile;      // client certificate (PEM)
  QString keyFile;       // its private key (PEM)
  QString keyPassword;   // the key's password when it is encrypted
  QString rootCertFile;  // the CA that must have signed the gateway's certificate
  QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater;
  int connectTimeoutMs = 15000;
  int replyTimeoutMs = 30000;
};

// One HTTPS exchange over a fresh connection: HTTP/1.0, the whole reply read until the gateway
// closes or the announced length has come. The gateway's certificate must chain to the
// configured root and name the host. Blocking; every wait is cut into 100 ms slices that ask
// keepGoing() whether to go on. Used inside one thread only.
class THttpsClient {
 public:
  struct Result {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString error;             // line breaks already turned into spaces
    bool socketError = false;  // the gateway could not be reached (or went away mid-way)
    bool tlsError = false;     // the TLS handshake failed (certificate refused, no common version)
  };

  THttpsClient(const THttpsTarget& target, std::function<bool()> keepGoing);

  // Loads the three files; false with the reason when one cannot be used.
  bool setup(QString* error);
  Result request(const QByteArray& method, const QByteArray& body,
                 const QList<QPair<QByteArray, QByteArray>>& headers);

 private:
  Result exchange(const QString& host, int port, const QByteArray& path, const QByteArray& method,
                  const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers);

  THttpsTarget m_target;
  std::function<bool()> m_keepGoing;
  QSslConfiguration m_ssl;
  bool m_ready = false;
};
