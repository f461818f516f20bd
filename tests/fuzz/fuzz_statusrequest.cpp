// The status page's request reader: whatever a local client sends, the answer is one whole HTTP
// response with a status the page uses, a length that matches its body, and the handler only
// ever sees a path without its query.
#include <algorithm>

#include "shared/http/statusserver.h"
#include "tests/fuzz/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray request(reinterpret_cast<const char*>(data), static_cast<qsizetype>(std::min<size_t>(size, 8192)));
  bool handlerSawQuery = false;
  TStatusServer server(
      [&](const QByteArray& path) {
        if (path.contains('?')) handlerSawQuery = true;
        TStatusPage page;
        if (path == "/health") page.body = "ok\n";
        else if (path == "/metrics") page.body = "gx_up 1\n";
        else page.code = 0;
        return page;
      },
      nullptr, "no such page\n");
  const QByteArray answer = server.answerRequest(request);
  FUZZ_CHECK(!handlerSawQuery);
  FUZZ_CHECK(answer.startsWith("HTTP/1.1 "));
  const int code = answer.mid(9, 3).toInt();
  FUZZ_CHECK(code == 200 || code == 400 || code == 404 || code == 405 || code == 431);
  const int end = answer.indexOf("\r\n\r\n");
  FUZZ_CHECK(end > 0);
  const int lengthAt = answer.indexOf("Content-Length: ");
  FUZZ_CHECK(lengthAt > 0 && lengthAt < end);
  const int length = answer.mid(lengthAt + 16, answer.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
  const qsizetype body = answer.size() - end - 4;
  // HEAD answers the headers of what GET would have sent.
  FUZZ_CHECK(body == length || body == 0);
  if (body == 0 && length > 0) FUZZ_CHECK(request.trimmed().startsWith("HEAD"));
  return 0;
}
