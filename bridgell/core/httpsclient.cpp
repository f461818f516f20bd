/*
 * Builds a TLS configuration from the target's PEM client certificate, private key and root
 * certificate, then sends HTTPS requests through HttpExchange and follows redirects. setup() must
 * succeed before request() does anything: it fills m_ssl and sets m_ready, and request() refuses
 * to run while m_ready is false. request() starts at the target's host, port and path "/" and
 * calls exchange() once per hop. exchange() hands a redirect's Location back in Result::error so
 * request() can resolve it and try the next hop. A final status outside 2xx is turned into a
 * failure.
 */
#include "bridgell/core/httpsclient.h"

#include "shared/http/httpexchange.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

namespace {

// Returns false only when the file cannot be opened; an empty file still gives true with an empty
// out.
bool readFile(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return true;
}

}  // namespace

THttpsClient::THttpsClient(const THttpsTarget& target, std::function<bool()> keepGoing)
    : m_target(target), m_keepGoing(std::move(keepGoing)) {}

bool THttpsClient::setup(QString* error) {
  // Cleared first, so a setup that fails part way leaves request() refusing to send rather than
  // sending with an earlier configuration.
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
  // Every PEM certificate in the file is returned. The first becomes the local certificate, and
  // when there are more, the whole list becomes the chain.
  const auto certs = QSslCertificate::fromData(certPem, QSsl::Pem);
  if (certs.isEmpty()) {
    *error = QStringLiteral("no certificate in ") + m_target.certFile;
    return false;
  }
  QByteArray pass = m_target.keyPassword.toUtf8();
  // The PEM file does not say which algorithm the key uses, so RSA is tried first and then EC,
  // both with the same password.
  QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, pass);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey, pass);
  // The password and key bytes are overwritten once the key is built. The "ENCRYPTED" check reads
  // keyPem, so it comes before keyPem is wiped.
  pass.fill('\0');
  const bool encrypted = keyPem.contains("ENCRYPTED");
  keyPem.fill('\0');
  if (key.isNull()) {
    *error = QStringLiteral("no usable private key in ") + m_target.keyFile;
    // The extra hint is added only when the PEM text marks the key as encrypted. It tells an unset
    // password apart from a wrong one.
    if (encrypted)
      *error += m_target.keyPassword.isEmpty() ? QStringLiteral(" (the key is encrypted and no password is set for it)")
                                               : QStringLiteral(" (the key is encrypted and its password does not open it)");
    return false;
  }
  const auto roots = QSslCertificate::fromData(rootPem, QSsl::Pem);
  if (roots.isEmpty()) {
    *error = QStringLiteral("no certificate in ") + m_target.rootCertFile;
    return false;
  }
  // Starts from the default configuration, so settings not named below keep their defaults.
  m_ssl = QSslConfiguration::defaultConfiguration();
  m_ssl.setProtocol(m_target.protocol);
  m_ssl.setLocalCertificate(certs.first());
  if (certs.size() > 1) m_ssl.setLocalCertificateChain(certs);
  m_ssl.setPrivateKey(key);
  m_ssl.setCaCertificates(roots);  // only the configured root is trusted
  // With VerifyPeer, a gateway certificate that does not chain to the configured roots fails the
  // handshake. That failure comes back with tlsError set.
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
  // Calling request() without a successful setup() gives ok=false and status 0.
  if (!m_ready) {
    Result r;
    r.error = QStringLiteral("the link has no usable certificates");
    return r;
  }
  QString host = m_target.host;
  int port = m_target.port;
  QByteArray path = "/";
  Result r;
  // At most six exchanges: the first one plus five redirects. If the sixth answer is still a
  // redirect, its Location is checked and then "too many redirects" ends the loop.
  for (int hop = 0; hop < 6; ++hop) {
    r = exchange(host, port, path, method, body, headers);
    // Stops on a failed exchange or on any status outside 300..399. Anything else is a redirect.
    if (!r.ok || r.status < 300 || r.status >= 400) break;
    // A redirect: its Location is in r.error (see exchange).
    const QUrl next = QUrl(QStringLiteral("https://%1:%2/").arg(host).arg(port)).resolved(QUrl(r.error));
    // Only an https Location with a host is followed, so a redirect never leaves TLS. The same
    // client certificate and roots are used for the new host.
    if (next.scheme() != QLatin1String("https") || next.host().isEmpty()) {
      r.ok = false;
      r.error = QStringLiteral("redirect to an unsupported location: ") + next.toString();
      return r;
    }
    host = next.host();
    // Port 443 is used when the Location names no port.
    port = next.port(443);
    path = next.path(QUrl::FullyEncoded).toLatin1();
    if (next.hasQuery()) path += '?' + next.query(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (hop == 5) {
      r.ok = false;
      r.error = QStringLiteral("too many redirects");
    }
  }
  // A final status outside 2xx, including 1xx, becomes a failure with the body dropped. For
  // example, 404 gives the error "HTTP/1.0 404".
  if (r.ok && (r.status < 200 || r.status >= 300)) {
    r.ok = false;
    r.error = QStringLiteral("HTTP/1.0 %1").arg(r.status);
    r.body.clear();
  }
  return r;
}

// One request on a fresh connection, using TLS and the target's timeouts. m_keepGoing is passed so
// a stop can cut the waits short.
THttpsClient::Result THttpsClient::exchange(const QString& host, int port, const QByteArray& path,
                                            const QByteArray& method, const QByteArray& body,
                                            const QList<QPair<QByteArray, QByteArray>>& headers) {
  THttpRequest q;
  q.host = host;
  q.port = port;
  q.path = path;
  q.method = method;
  q.body = body;
  q.headers = headers;
  q.tls = true;
  q.connectTimeoutMs = m_target.connectTimeoutMs;
  q.replyTimeoutMs = m_target.replyTimeoutMs;
  const THttpReply x = HttpExchange(q, m_ssl, m_keepGoing);
  Result r;
  r.ok = x.ok;
  r.status = x.status;
  r.body = x.body;
  r.error = x.error;
  r.socketError = x.socketError;
  r.tlsError = x.tlsError;
  // For a 3xx status the error field carries the Location. A 3xx reply without a Location is a
  // failure.
  if (r.ok && r.status >= 300 && r.status < 400) {
    // request() follows the redirect named here.
    r.error = x.location;
    if (r.error.isEmpty()) {
      r.ok = false;
      r.error = QStringLiteral("redirect without a location");
    }
  }
  return r;
}
