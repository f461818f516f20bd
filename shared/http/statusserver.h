#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <thread>

// A status page of a service on 127.0.0.1 (health and metrics for monitoring): one thread, one
// request at a time, each bounded in size (8 KB) and time (2 s); only GET and HEAD of the paths
// the handler knows are answered, everything else gets 400, 404 or 405.
struct TStatusPage {
  int code = 200;  // 0: no such path (404)
  QByteArray type = "text/plain; charset=utf-8";
  QByteArray body;
};

class TStatusServer {
 public:
  // path: the request's path without its query; called on the server's thread.
  using Handler = std::function<TStatusPage(const QByteArray& path)>;
  using ErrorSink = std::function<void(const QString&)>;

  TStatusServer(Handler handler, ErrorSink onError, QByteArray notFoundText);
  ~TStatusServer();
  TStatusServer(const TStatusServer&) = delete;
  TStatusServer& operator=(const TStatusServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); false with *error when it cannot.
  bool start(int port, QString* error);
  void stop();
  int port() const { return m_port; }

  // The answer to the bytes of a request as they were read (at most 8 KB).
  QByteArray answerRequest(const QByteArray& request);
  // The answer to one request line ("GET /metrics HTTP/1.1"): status line, headers and body.
  QByteArray answer(const QByteArray& requestLine);

 private:
  void run();
  void serve(int fd);

  Handler m_handler;
  ErrorSink m_onError;
  QByteArray m_notFoundText;
  int m_listenFd = -1;
  int m_wakeFd = -1;
  int m_port = 0;
  std::thread m_thread;
};

// The reason phrase of the status codes the pages use.
const char* StatusReason(int code);
