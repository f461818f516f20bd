/*
 * Performs one blocking HTTP/1.0 request and reply over a QSslSocket that is created and torn down
 * inside the call. Connecting and reading run as loops of 100 ms waits, each preceded by a
 * keepGoing() check, so a stop is noticed within about one slice. Every error goes through the
 * fail lambda, which fills THttpReply, flattens the text to one line and aborts the socket;
 * failFromSocket sorts the socket's own error into TLS, socket or other. The status line, body and
 * Location header are parsed only after reading has stopped.
 */
#include "shared/http/httpexchange.h"

#include <QElapsedTimer>
#include <QSslSocket>

namespace {

// CRLF is replaced first, so it becomes one space rather than two.
QString flat(QString s) {
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

// Errors meaning the peer could not be reached or dropped the connection; only these set
// socketError in failFromSocket.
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

THttpReply HttpExchange(const THttpRequest& q, const QSslConfiguration& ssl,
                        const std::function<bool()>& keepGoing) {
  THttpReply r;
  QSslSocket sock;
  QString sslErrors;
  if (q.tls) {
    sock.setSslConfiguration(ssl);
    sock.setPeerVerifyName(q.host);
    // Collects every error reported during the handshake, joined by "; ", so failFromSocket can
    // append them to the socket's error text.
    QObject::connect(&sock, &QSslSocket::sslErrors, [&](const QList<QSslError>& errors) {
      for (const auto& e : errors) {
        if (!sslErrors.isEmpty()) sslErrors += QStringLiteral("; ");
        sslErrors += e.errorString();
      }
    });
  }
  auto fail = [&](const QString& text, bool socket, bool tls) {
    r.ok = false;
    r.error = flat(text);
    r.socketError = socket;
    r.tlsError = tls;
    sock.abort();
    return r;
  };
  // Order matters: any collected sslErrors make the failure a TLS one even when the socket's error
  // code is not an Ssl one, and only then is the code checked for reachability errors.
  auto failFromSocket = [&](const QString& stage) {
    const auto e = sock.error();
    QString text = sock.errorString();
    if (!sslErrors.isEmpty()) text += QStringLiteral(" (") + sslErrors + QLatin1Char(')');
    const bool tls = isTlsFailure(e) || !sslErrors.isEmpty();
    if (tls) return fail(QStringLiteral("TLS error: ") + text, false, true);
    if (isSocketFailure(e)) return fail(QStringLiteral("Socket Error: ") + stage + QStringLiteral(": ") + text, true, false);
    return fail(stage + QStringLiteral(": ") + text, false, false);
  };

  if (q.tls)
    sock.connectToHostEncrypted(q.host, static_cast<quint16>(q.port));
  else
    sock.connectToHost(q.host, static_cast<quint16>(q.port));
  QElapsedTimer clock;
  clock.start();
  // With TLS the loop waits for the handshake to finish, not only for the TCP connection.
  while (q.tls ? !sock.isEncrypted() : sock.state() != QAbstractSocket::ConnectedState) {
    if (keepGoing && !keepGoing()) return fail(QStringLiteral("stopped"), true, false);
    if (q.tls ? sock.waitForEncrypted(100) : sock.waitForConnected(100)) break;
    // Falling back to Unconnected means the connect or the handshake failed, and the socket's
    // error decides which kind is reported.
    if (sock.state() == QAbstractSocket::UnconnectedState) return failFromSocket(QStringLiteral("connect"));
    // The clock is checked only after each 100 ms wait, so the timeout can be overshot by up to
    // one slice.
    if (clock.elapsed() > q.connectTimeoutMs)
      return fail(QStringLiteral("Socket Error: connect: timed out"), true, false);
  }

  // An empty path is sent as "/": method POST with no path gives "POST / HTTP/1.0".
  QByteArray req = q.method + ' ' + (q.path.isEmpty() ? QByteArray("/") : q.path) + " HTTP/1.0\r\n";
  req += "Host: " + q.host.toUtf8() + ':' + QByteArray::number(q.port) + "\r\n";
  for (const auto& h : q.headers) req += h.first + ": " + h.second + "\r\n";
  // A POST always carries Content-Length, even with an empty body ("Content-Length: 0").
  if (!q.body.isEmpty() || q.method == "POST")
    req += "Content-Length: " + QByteArray::number(q.body.size()) + "\r\n";
  req += "\r\n";
  req += q.body;
  sock.write(req);

  QByteArray in;
  clock.restart();
  qsizetype headerEnd = -1;
  qint64 contentLength = -1;
  while (true) {
    if (keepGoing && !keepGoing()) return fail(QStringLiteral("stopped"), true, false);
    sock.waitForReadyRead(100);
    in += sock.readAll();
    // The buffer may exceed maxReplyBytes by 64 KiB for the headers before it is refused; with the
    // default 4 MiB, reading stops past 4 MiB + 65536 bytes.
    if (in.size() > q.maxReplyBytes + 65536)
      return fail(QStringLiteral("reply larger than %1 bytes").arg(q.maxReplyBytes), false, false);
    if (headerEnd < 0) {
      headerEnd = in.indexOf("\r\n\r\n");
      if (headerEnd >= 0) {
        for (const QByteArray& line : in.left(headerEnd).split('\n')) {
          const QByteArray l = line.trimmed();
          // "content-length:" is 15 characters long, so mid(15) is the value. A later header of
          // that name overwrites an earlier one, and an unparsable value gives 0.
          if (l.toLower().startsWith("content-length:")) contentLength = l.mid(15).trimmed().toLongLong();
        }
        if (contentLength > q.maxReplyBytes)
          return fail(QStringLiteral("reply larger than %1 bytes").arg(q.maxReplyBytes), false, false);
      }
    }
    // With a Content-Length, reading stops once the headers, the 4-byte blank line and that many
    // body bytes are in; headerEnd 100 and length 50 need 154 bytes. Without one, reading goes on
    // until the peer closes.
    if (headerEnd >= 0 && contentLength >= 0 && in.size() - headerEnd - 4 >= contentLength) break;
    if (sock.state() == QAbstractSocket::UnconnectedState) {
      // When the peer closed before sending any byte, a plain remote close is reported as a
      // graceful close rather than as a socket error.
      if (in.isEmpty()) {
        if (sock.error() == QAbstractSocket::RemoteHostClosedError ||
            sock.error() == QAbstractSocket::UnknownSocketError)
          return fail(QStringLiteral("Connection closed gracefully."), false, false);
        return failFromSocket(QStringLiteral("read"));
      }
      // Whatever was read before the close is kept and parsed below.
      break;
    }
    // replyTimeoutMs counts from the restart after connecting, for the whole reply, not per read.
    if (clock.elapsed() > q.replyTimeoutMs) return fail(QStringLiteral("Read timed out."), false, false);
  }
  sock.abort();

  if (headerEnd < 0) return fail(QStringLiteral("malformed HTTP reply"), false, false);
  const QList<QByteArray> headLines = in.left(headerEnd).split('\n');
  // A first line such as "HTTP/1.0 200 OK" splits on spaces, and the second field is the status.
  const QList<QByteArray> status = headLines.first().trimmed().split(' ');
  bool ok = false;
  r.status = status.size() >= 2 ? status.at(1).toInt(&ok) : 0;
  if (!ok || !status.first().startsWith("HTTP/")) return fail(QStringLiteral("malformed HTTP reply"), false, false);
  r.body = in.mid(headerEnd + 4);
  if (contentLength >= 0) {
    // A peer that closes before the announced length has come counts as a dropped connection
    // (socketError); bytes beyond the length are cut off.
    if (r.body.size() < contentLength) return fail(QStringLiteral("reply cut short"), true, false);
    r.body.truncate(contentLength);
  }
  r.ok = true;
  // Any well-formed status counts as ok here. Only Location is extracted, and the last one wins.
  for (const QByteArray& line : headLines) {
    const QByteArray l = line.trimmed();
    if (l.toLower().startsWith("location:")) r.location = QString::fromUtf8(l.mid(9).trimmed());
  }
  return r;
}
