#include "bridgell/core/httpsclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

namespace {

QString flat(QString s) {
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

bool readFile(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return true;
}

bool isSocketFailure(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
      return true;
    default:
      return false;
  }
}

bool isTlsFailure(QAbstractSocket::SocketError e) {
  return e == QAbstractSocket::SslHandshakeFailedError ||
         e == QAbstractSocket::SslInternalError || e == QAbstractSocket::SslInvalidUserDataError;
}

}  // namespace

THttpsClient::THttpsClient(const THttpsTarget& target, std::function<bool()> keepGoing)
    : m_target(target), m_keepGoing(std::move(keepGoing)) {}

bool THttpsClient::setup(QString* error) {
  m_ready = false;
  QByteArray certPem, keyPem, rootPem;
  if (!readFile(m_target.certFile, &certPem)) {
    *error = QStringLiteral("cannot read the client certificate file ") + m_target.certFile;
    return false;
  }
  if (!readFile(m_target.keyFile, &keyPem)) {
    *error = QStringLiteral("cannot read the private key file ") + m_target.keyFile;
    return false;
  }
  if (!readFile(m_target.rootCertFile, &rootPem)) {
    *error = QStringLiteral("cannot read the root certificate file ") + m_target.rootCertFile;
    return false;
  }
  const auto certs = QSslCertificate::fromData(certPem, QSsl::Pem);
  if (certs.isEmpty()) {
    *error = QStringLiteral("no certificate in ") + m_target.certFile;
    return false;
  }
  QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
  keyPem.fill('\0');
  if (key.isNull()) {
    *error = QStringLiteral("no usable private key in ") + m_target.keyFile;
    return false;
  }
  const auto roots = QSslCertificate::fromData(rootPem, QSsl::Pem);
  if (roots.isEmpty()) {
    *error = QStringLiteral("no certificate in ") + m_target.rootCertFile;
    return false;
  }
  m_ssl = QSslConfiguration::defaultConfiguration();
  m_ssl.setProtocol(m_target.protocol);
  m_ssl.setLocalCertificate(certs.first());
  if (certs.size() > 1) m_ssl.setLocalCertificateChain(certs);
  m_ssl.setPrivateKey(key);
  m_ssl.setCaCertificates(roots);  // only the configured root is trusted
  m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  if (m_target.protocol == QSsl::TlsV1_0OrLater || m_target.protocol == QSsl::TlsV1_1OrLater) {
    // Asked for by the installation for an old gateway: OpenSSL's security level would refuse
    // those versions even when allowed. The certificate is still verified.
    m_ssl.setBackendConfigurationOption("CipherString", QByteArray("DEFAULT:@SECLEVEL=0"));
  }
  QT_WARNING_POP
  m_ready = true;
  return true;
}

THttpsClient::Result THttpsClient::request(const QByteArray& method, const QByteArray& body,
                                           const QList<QPair<QByteArray, QByteArray>>& headers) {
  if (!m_ready) {
    Result r;
    r.error = QStringLiteral("the link has no usable certificates");
    return r;
  }
  QString host = m_target.host;
  int port = m_target.port;
  QByteArray path = "/";
  Result r;
  for (int hop = 0; hop < 6; ++hop) {
    r = exchange(host, port, path, method, body, headers);
    if (!r.ok || r.status < 300 || r.status >= 400) break;
    // A redirect: its Location is in r.error (see exchange).
    const QUrl next = QUrl(QStringLiteral("https://%1:%2/").arg(host).arg(port)).resolved(QUrl(r.error));
    if (next.scheme() != QLatin1String("https") || next.host().isEmpty()) {
      r.ok = false;
      r.error = QStringLiteral("redirect to an unsupported location: ") + next.toString();
      return r;
    }
    host = next.host();
    port = next.port(443);
    path = next.path(QUrl::FullyEncoded).toLatin1();
    if (next.hasQuery()) path += '?' + next.query(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (hop == 5) {
      r.ok = false;
      r.error = QStringLiteral("too many redirects");
    }
  }
  if (r.ok && (r.status < 200 || r.status >= 300)) {
    r.ok = false;
    r.error = QStringLiteral("HTTP/1.0 %1").arg(r.status);
    r.body.clear();
  }
  return r;
}

THttpsClient::Result THttpsClient::exchange(const QString& host, int port, const QByteArray& path,
                                            const QByteArray& method, const QByteArray& body,
                                            const QList<QPair<QByteArray, QByteArray>>& headers) {
  Result r;
  QSslSocket sock;
  sock.setSslConfiguration(m_ssl);
  sock.setPeerVerifyName(host);
  QString sslErrors;
  QObject::connect(&sock, &QSslSocket::sslErrors, [&](const QList<QSslError>& errors) {
    for (const auto& e : errors) {
      if (!sslErrors.isEmpty()) sslErrors += QStringLiteral("; ");
      sslErrors += e.errorString();
    }
  });
  auto fail = [&](const QString& text, bool socket, bool tls) {
    r.ok = false;
    r.error = flat(text);
    r.socketError = socket;
    r.tlsError = tls;
    sock.abort();
    return r;
  };
  auto failFromSocket = [&](const QString& stage) {
    const auto e = sock.error();
    QString text = sock.errorString();
    if (!sslErrors.isEmpty()) text += QStringLiteral(" (") + sslErrors + QLatin1Char(')');
    const bool tls = isTlsFailure(e) || !sslErrors.isEmpty();
    if (tls) return fail(QStringLiteral("TLS error: ") + text, false, true);
    if (isSocketFailure(e)) return fail(QStringLiteral("Socket Error: ") + stage + QStringLiteral(": ") + text, true, false);
    return fail(stage + QStringLiteral(": ") + text, false, false);
  };

  sock.connectToHostEncrypted(host, static_cast<quint16>(port));
  QElapsedTimer clock;
  clock.start();
  while (!sock.isEncrypted()) {
    if (m_keepGoing && !m_keepGoing()) return fail(QStringLiteral("stopped"), true, false);
    if (sock.waitForEncrypted(100)) break;
    if (sock.state() == QAbstractSocket::UnconnectedState) return failFromSocket(QStringLiteral("connect"));
    if (clock.elapsed() > m_target.connectTimeoutMs)
      return fail(QStringLiteral("Socket Error: connect: timed out"), true, false);
  }

  QByteArray req = method + ' ' + path + " HTTP/1.0\r\n";
  req += "Host: " + host.toUtf8() + ':' + QByteArray::number(port) + "\r\n";
  for (const auto& h : headers) req += h.first + ": " + h.second + "\r\n";
  if (!body.isEmpty() || method == "POST")
    req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  req += "\r\n";
  req += body;
  sock.write(req);

  QByteArray in;
  clock.restart();
  qsizetype headerEnd = -1;
  qint64 contentLength = -1;
  while (true) {
    if (m_keepGoing && !m_keepGoing()) return fail(QStringLiteral("stopped"), true, false);
    sock.waitForReadyRead(100);
    in += sock.readAll();
    if (headerEnd < 0) {
      headerEnd = in.indexOf("\r\n\r\n");
      if (headerEnd >= 0) {
        for (const QByteArray& line : in.left(headerEnd).split('\n')) {
          const QByteArray l = line.trimmed();
          if (l.toLower().startsWith("content-length:")) contentLength = l.mid(15).trimmed().toLongLong();
        }
      }
    }
    if (headerEnd >= 0 && contentLength >= 0 && in.size() - headerEnd - 4 >= contentLength) break;
    if (sock.state() == QAbstractSocket::UnconnectedState) {
      if (in.isEmpty()) {
        if (sock.error() == QAbstractSocket::RemoteHostClosedError ||
            sock.error() == QAbstractSocket::UnknownSocketError)
          return fail(QStringLiteral("Connection closed gracefully."), false, false);
        return failFromSocket(QStringLiteral("read"));
      }
      break;
    }
    if (clock.elapsed() > m_target.replyTimeoutMs)
      return fail(QStringLiteral("Read timed out."), false, false);
  }
  sock.abort();

  if (headerEnd < 0) return fail(QStringLiteral("malformed HTTP reply"), false, false);
  const QList<QByteArray> headLines = in.left(headerEnd).split('\n');
  const QList<QByteArray> status = headLines.first().trimmed().split(' ');
  bool ok = false;
  r.status = status.size() >= 2 ? status.at(1).toInt(&ok) : 0;
  if (!ok || !status.first().startsWith("HTTP/")) return fail(QStringLiteral("malformed HTTP reply"), false, false);
  r.body = in.mid(headerEnd + 4);
  if (contentLength >= 0) r.body.truncate(contentLength);
  r.ok = true;
  if (r.status >= 300 && r.status < 400) {
    r.error.clear();
    for (const QByteArray& line : headLines) {
      const QByteArray l = line.trimmed();
      if (l.toLower().startsWith("location:")) r.error = QString::fromUtf8(l.mid(9).trimmed());
    }
    if (r.error.isEmpty()) {
      r.ok = false;
      r.error = QStringLiteral("redirect without a location");
    }
  }
  return r;
}
