#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <functional>

// One HTTP/1.0 exchange over a fresh connection, plain or TLS, blocking, for worker threads: the
// request goes out, the reply is read until the peer closes or the announced length has come.
// Every wait is cut into 100 ms slices that ask keepGoing() whether to go on, and a reply larger
// than maxReplyBytes is refused, so a peer costs bounded time and memory.
struct THttpRequest {
  QString host;
  int port = 80;
  QByteArray path = "/";
  QByteArray method = "POST";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool tls = false;             // HTTPS with the given QSslConfiguration (peer verified by name)
  int connectTimeoutMs = 15000;
  int replyTimeoutMs = 30000;
  qint64 maxReplyBytes = 4 * 1024 * 1024;
};

struct THttpReply {
  bool ok = false;           // a well-formed reply came (any status)
  int status = 0;
  QByteArray body;
  QString location;          // of a redirect
  QString error;             // line breaks already turned into spaces
  bool socketError = false;  // the peer could not be reached (or went away mid-way)
  bool tlsError = false;     // the TLS handshake failed (certificate refused, no common version)
};

THttpReply HttpExchange(const THttpRequest& request, const QSslConfiguration& ssl,
                        const std::function<bool()>& keepGoing);
