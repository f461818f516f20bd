/*
 * Exercises THealthServer's request handling through answer(), without a socket. Each raw request
 * is mapped to a status line and a body. The figures come from the test database and from the view
 * last given to PublishHealthView, which is not passed to the server. So each test publishes the
 * view it needs before asking. A separate test records GxMetrics events on one thread's channel
 * and checks the cumulative latency histogram that RenderMetrics produces.
 */
#include <gtest/gtest.h>

#include "gathex/health/healthserver.h"
#include "gathex/health/healthstate.h"
#include "gathex/health/metrics.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"

// The endpoint's answers: routing, status codes, and figures that come from the database and the
// published view.
namespace {

QByteArray statusLine(const QByteArray& r) { return r.left(r.indexOf("\r\n")); }
// Everything after the first blank line; HEAD answers are expected to leave this empty.
QByteArray body(const QByteArray& r) { return r.mid(r.indexOf("\r\n\r\n") + 4); }

TEST(HealthServer, Routes) {
  TestDatabase db("health_routes");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  MySQLMode = true;
  // The third argument supplies the connection count that /metrics reports, here 3.
  THealthServer server(db.params(), DummyLogger(), [] { return 3; });
  PublishHealthView(THealthView{});
  struct Case {
    QByteArray request;
    QByteArray status;
    QByteArray inBody;
  };
  // A query string is ignored and HEAD answers like GET. Other paths, including ones with dot
  // segments, give 404; methods other than GET and HEAD give 405. A request line without an HTTP
  // version, unreadable bytes, or an empty request gives 400.
  const Case kCases[] = {
      {"GET /metrics HTTP/1.1", "HTTP/1.1 200 OK", "gathex_database_connections 3\n"},
      {"GET /metrics?x=1 HTTP/1.0", "HTTP/1.1 200 OK", "gathex_database_up 1\n"},
      {"GET /health HTTP/1.1", "HTTP/1.1 200 OK", "\"status\":\"ok\""},
      {"HEAD /health HTTP/1.1", "HTTP/1.1 200 OK", ""},
      {"GET / HTTP/1.1", "HTTP/1.1 404 Not Found", "/health or /metrics"},
      {"GET /metrics/../etc HTTP/1.1", "HTTP/1.1 404 Not Found", ""},
      {"POST /metrics HTTP/1.1", "HTTP/1.1 405 Method Not Allowed", ""},
      {"GET /metrics", "HTTP/1.1 400 Bad Request", ""},
      {"\x01\x02garbage", "HTTP/1.1 400 Bad Request", ""},
      {"", "HTTP/1.1 400 Bad Request", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request.toStdString());
    const QByteArray r = server.answer(c.request);
    EXPECT_EQ(statusLine(r), c.status);
    EXPECT_TRUE(body(r).contains(c.inBody)) << r.toStdString();
  }
  EXPECT_TRUE(body(server.answer("HEAD /metrics HTTP/1.1")).isEmpty());
}

// Unhealthy: a supervised worker that has hung, or a database that does not answer.
TEST(HealthServer, ReportsFaults) {
  TestDatabase db("health_faults");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  MySQLMode = true;
  // The two sgn rows are what gathex_archive_lag_rows is expected to report as 2.
  ASSERT_TRUE(db.conn().exec("insert into sgn (id_obj, id_mes, sdate) values (9999, 6021, now()), (9999, 6021, now())"));
  {
    THealthServer server(db.params(), DummyLogger());
    THealthView view;
    // Periodic is supervised but not alive, so health is 503. Unwatched is not supervised and
    // appears nowhere. Of the two supervised workers only COM3 is alive, which gives 1 of 2.
    view.workers = {{"COM3", true, true}, {"Periodic", false, true}, {"Unwatched", false, false}};
    // Seven terminals are connected on vistrel5:3057, and one connection was refused.
    view.listeners = {{"vistrel5", 3057, 7, 9, 1}};
    // The forwarder's name contains quotes, which the metric labels must escape with a backslash;
    // 12 queued, not connected, and 3 errors are the figures checked.
    view.forwarders = {{2, "Пульт \"Юг\"", 12, 256, 40, false, 1000, 3, 1}};
    PublishHealthView(view);
    const QByteArray health = server.answer("GET /health HTTP/1.1");
    EXPECT_EQ(statusLine(health), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(body(health).contains("{\"alive\":false,\"name\":\"Periodic\"}")) << health.toStdString();
    EXPECT_FALSE(body(health).contains("Unwatched"));
    const QByteArray metrics = body(server.answer("GET /metrics HTTP/1.1"));
    for (const char* line : {"gathex_worker_alive{worker=\"Periodic\"} 0\n", "gathex_worker_alive{worker=\"COM3\"} 1\n",
                             "gathex_workers_alive 1\n", "gathex_workers_supervised 2\n",
                             "gathex_terminals_connected{listener=\"vistrel5\",port=\"3057\"} 7\n",
                             "gathex_terminal_connections_refused_total{listener=\"vistrel5\",port=\"3057\"} 1\n",
                             "gathex_archive_lag_rows 2\n",
                             "gathex_forward_queue_length{target=\"2\",name=\"Пульт \\\"Юг\\\"\"} 12\n",
                             "gathex_forward_connected{target=\"2\",name=\"Пульт \\\"Юг\\\"\"} 0\n",
                             "gathex_forward_errors_total{target=\"2\",name=\"Пульт \\\"Юг\\\"\"} 3\n"}) {
      EXPECT_TRUE(metrics.contains(line)) << line << "\n" << metrics.toStdString();
    }
  }
  // With the database unreachable, health reports reachable false with 503, and metrics report
  // database_up 0.
  TDBParams gone = db.params();
  gone.port = 1;  // nothing listens there
  THealthServer server(gone, DummyLogger());
  PublishHealthView(THealthView{});
  const QByteArray health = server.answer("GET /health HTTP/1.1");
  EXPECT_EQ(statusLine(health), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(body(health).contains("\"reachable\":false")) << health.toStdString();
  EXPECT_TRUE(body(server.answer("GET /metrics HTTP/1.1")).contains("gathex_database_up 0\n"));
}

// The histogram is cumulative and ends with +Inf equal to the count.
TEST(HealthServer, LatencyHistogram) {
  // Counters are global, so they are reset to keep other tests' events out of the figures.
  GxMetrics::ResetForTests();
  {
    const GxMetrics::TChannelScope scope(GxMetrics::Channel::Serial);
    // Buckets count all events up to their bound: 0.0005 gives 1 at 0.001, adding the two 0.002
    // gives 3 at 0.0025, and adding 0.3 gives 4 at 0.5. That 4 stays the same at 10, because 20 s
    // only reaches +Inf, which gives 5.
    for (double s : {0.0005, 0.002, 0.002, 0.3, 20.0}) {
      GxMetrics::EventReceived();
      GxMetrics::EventStored(s);
    }
    // The refused event is received but not stored, so serial shows 6 received against 5 stored.
    GxMetrics::EventReceived();
    GxMetrics::EventRefused();
  }
  // The channel applies only inside the scope; afterwards the thread is back on Other.
  EXPECT_EQ(GxMetrics::ThreadChannel(), GxMetrics::Channel::Other);
  // The vistrel5 channel is listed with 0 even though nothing was recorded for it.
  const QByteArray text = RenderMetrics(GxMetrics::Snapshot(), THealthView{}, THealthDatabase{});
  for (const char* line : {"gathex_intake_latency_seconds_bucket{le=\"0.001\"} 1\n",
                           "gathex_intake_latency_seconds_bucket{le=\"0.0025\"} 3\n",
                           "gathex_intake_latency_seconds_bucket{le=\"0.5\"} 4\n",
                           "gathex_intake_latency_seconds_bucket{le=\"10\"} 4\n",
                           "gathex_intake_latency_seconds_bucket{le=\"+Inf\"} 5\n",
                           "gathex_intake_latency_seconds_count 5\n",
                           "gathex_events_received_total{channel=\"serial\"} 6\n",
                           "gathex_events_stored_total{channel=\"serial\"} 5\n",
                           "gathex_events_refused_total{channel=\"serial\"} 1\n",
                           "gathex_events_received_total{channel=\"vistrel5\"} 0\n"}) {
    EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
  }
}

}  // namespace
