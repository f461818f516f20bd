/*
 * Turns the counters snapshot, the published health view and the database figures into two
 * answers. RenderMetrics writes Prometheus text, each family header followed by its samples.
 * RenderHealth writes a compact JSON status and reports through *healthy whether every check
 * passed. Both only read their arguments; the caller gathers the figures and picks the HTTP
 * status.
 */
#include "gathex/health/healthreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "shared/http/prometheustext.h"

namespace {
// Every free-text label value (listener, forwarder and worker names) goes through the shared
// writer's label helper before it is placed between quotes.
QString label(const QString& v) { return TPrometheusText::label(v); }
}  // namespace

// Families come in a fixed order, each header before its samples; a family with no listeners or
// forwarders still gets its header, with no samples under it.
QByteArray RenderMetrics(const GxMetrics::TSnapshot& e, const THealthView& view, const THealthDatabase& db) {
  using namespace GxMetrics;
  TPrometheusText w;
  const auto listenerLabels = [](const THealthListener& l) {
    return QStringLiteral("listener=\"%1\",port=\"%2\"").arg(label(l.name)).arg(l.port);
  };
  w.family("gathex_terminals_connected", "gauge", "Terminal connections open, per listener.");
  for (const THealthListener& l : view.listeners) w.sample("gathex_terminals_connected", listenerLabels(l), l.connections);
  w.family("gathex_terminal_connections_accepted_total", "counter", "Terminal connections accepted since the listener started.");
  for (const THealthListener& l : view.listeners)
    w.sample("gathex_terminal_connections_accepted_total", listenerLabels(l), static_cast<double>(l.accepted));
  w.family("gathex_terminal_connections_refused_total", "counter", "Terminal connections closed at once (listener full).");
  for (const THealthListener& l : view.listeners)
    w.sample("gathex_terminal_connections_refused_total", listenerLabels(l), static_cast<double>(l.refused));

  // Field is a pointer to member, so one loop can read received, stored, skipped or refused from
  // each channel's counts.
  struct Counter {
    const char* name;
    const char* help;
    quint64 TChannelCounts::*field;
  };
  const Counter counters[] = {
      {"gathex_events_received_total", "Contact ID events handed to the intake, per channel.", &TChannelCounts::received},
      {"gathex_events_stored_total", "Events whose rows were committed, per channel.", &TChannelCounts::stored},
      {"gathex_events_skipped_total", "Events the message dictionary stores nothing for, per channel.", &TChannelCounts::skipped},
      {"gathex_events_refused_total", "Events the database refused (not acknowledged; the device repeats them).", &TChannelCounts::refused},
  };
  for (const Counter& c : counters) {
    w.family(c.name, "counter", c.help);
    // Only the channels before Count are written; Uncounted has no slot in the snapshot and never
    // appears.
    for (int i = 0; i < static_cast<int>(Channel::Count); ++i)
      w.sample(QLatin1String(c.name), QStringLiteral("channel=\"%1\"").arg(ChannelName(static_cast<Channel>(i))),
               static_cast<double>(e.channels[i].*c.field));
  }

  w.family("gathex_intake_latency_seconds", "histogram", "Time from an event's hand-over to the intake to its commit.");
  // The snapshot keeps per-bucket counts, but Prometheus buckets are cumulative: with buckets 2,
  // 0, 3 the first three samples are 2, 2 and 5. The extra last bucket, past the bounds, becomes
  // le="+Inf" and so holds the sum of all buckets.
  quint64 cumulative = 0;
  for (size_t i = 0; i < e.buckets.size(); ++i) {
    cumulative += e.buckets[i];
    // Bounds are printed with up to six significant digits, so 0.0025 stays "0.0025".
    const QString le = i < kLatencyBounds.size() ? QString::number(kLatencyBounds[i], 'g', 6) : QStringLiteral("+Inf");
    w.sample("gathex_intake_latency_seconds_bucket", QStringLiteral("le=\"%1\"").arg(le), static_cast<double>(cumulative));
  }
  // The sum is in seconds; Snapshot has already converted it from the microseconds the counters
  // keep.
  w.sample("gathex_intake_latency_seconds_sum", {}, e.latencySum);
  w.sample("gathex_intake_latency_seconds_count", {}, static_cast<double>(e.latencyCount));

  w.family("gathex_database_up", "gauge", "1 when the database answered this request.");
  w.sample("gathex_database_up", {}, db.reachable ? 1 : 0);
  w.family("gathex_database_connections", "gauge", "Database connections the server holds open.");
  w.sample("gathex_database_connections", {}, db.connections);
  w.family("gathex_database_errors_total", "counter", "Failed statements and log-ins since start.");
  w.sample("gathex_database_errors_total", {}, static_cast<double>(db.errors));
  // A lag of -1 means unknown, and then the whole family is left out rather than reported as zero.
  if (db.archiveLag >= 0) {
    w.family("gathex_archive_lag_rows", "gauge", "Events in sgn that the archive copy has not put into arc yet.");
    w.sample("gathex_archive_lag_rows", {}, static_cast<double>(db.archiveLag));
  }

  const auto forwarderLabels = [](const THealthForwarder& f) {
    return QStringLiteral("target=\"%1\",name=\"%2\"").arg(f.number).arg(label(f.name));
  };
  // The forwarder figures share one loop: each entry names its family and type and reads its value
  // through a captureless lambda held as a plain function pointer.
  struct ForwarderFigure {
    const char* name;
    const char* type;
    const char* help;
    double (*value)(const THealthForwarder&);
  };
  const ForwarderFigure forwarderFigures[] = {
      {"gathex_forward_queue_length", "gauge", "Events read and waiting to be sent, per Sur-Gard forwarding target.",
       [](const THealthForwarder& f) { return double(f.queueLength); }},
      {"gathex_forward_queue_capacity", "gauge", "Size of the forwarding target's queue.",
       [](const THealthForwarder& f) { return double(f.queueCapacity); }},
      {"gathex_forward_remaining_events", "gauge", "Stored events the forwarding target has not been sent yet.",
       [](const THealthForwarder& f) { return double(f.remaining); }},
      {"gathex_forward_connected", "gauge", "1 while the forwarding target's connection is up.",
       [](const THealthForwarder& f) { return f.connected ? 1.0 : 0.0; }},
      {"gathex_forward_delivered_total", "counter", "Events the forwarding target acknowledged since its start.",
       [](const THealthForwarder& f) { return double(f.delivered); }},
      {"gathex_forward_errors_total", "counter", "Delivery and connection errors of the forwarding target since its start.",
       [](const THealthForwarder& f) { return double(f.errors); }},
      {"gathex_forward_skipped_total", "counter", "Events skipped because their text could not be converted.",
       [](const THealthForwarder& f) { return double(f.skipped); }},
  };
  for (const ForwarderFigure& figure : forwarderFigures) {
    w.family(figure.name, figure.type, figure.help);
    for (const THealthForwarder& f : view.forwarders)
      w.sample(QLatin1String(figure.name), forwarderLabels(f), figure.value(f));
  }

  // Unsupervised workers get neither a sample nor a place in the two totals, which are counted in
  // the same pass.
  int supervised = 0, alive = 0;
  w.family("gathex_worker_alive", "gauge", "1 while a supervised worker (station, thread) reports in time.");
  for (const THealthWorker& k : view.workers) {
    if (!k.supervised) continue;
    ++supervised;
    alive += k.alive ? 1 : 0;
    w.sample("gathex_worker_alive", QStringLiteral("worker=\"%1\"").arg(label(k.name)), k.alive ? 1 : 0);
  }
  w.family("gathex_workers_alive", "gauge", "Supervised workers alive.");
  w.sample("gathex_workers_alive", {}, alive);
  w.family("gathex_workers_supervised", "gauge", "Workers under hang supervision.");
  w.sample("gathex_workers_supervised", {}, supervised);
  return w.bytes();
}

// Healthy needs all three: the database answered, every supervised worker is alive, and the main
// thread has published at least once. With no supervised workers the worker check passes, but
// before the first publish the answer is always fail.
QByteArray RenderHealth(const THealthView& view, const THealthDatabase& db, bool* healthy) {
  QJsonArray workers;
  bool allAlive = true;
  for (const THealthWorker& k : view.workers) {
    if (!k.supervised) continue;
    allAlive = allAlive && k.alive;
    workers.append(QJsonObject{{"name", k.name}, {"alive", k.alive}});
  }
  QJsonArray listeners;
  for (const THealthListener& l : view.listeners)
    listeners.append(QJsonObject{{"name", l.name}, {"port", l.port}, {"connections", l.connections}});
  const bool ok = db.reachable && allAlive && view.taken;
  QJsonObject database{{"reachable", db.reachable}};
  // The error text is added only when the database is unreachable, and archive_lag only when it is
  // known.
  if (!db.reachable) database.insert("error", db.error);
  if (db.archiveLag >= 0) database.insert("archive_lag", db.archiveLag);
  const QJsonObject body{{"status", ok ? "ok" : "fail"},
                         {"database", database},
                         {"workers", workers},
                         {"listeners", listeners}};
  // healthy may be null when the caller wants only the body.
  if (healthy) *healthy = ok;
  // A newline follows the compact JSON, so the body is one complete line.
  return QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n';
}
