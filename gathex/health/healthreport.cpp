#include "gathex/health/healthreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A label value: backslash, double quote and line feed escaped.
QString label(QString v) {
  v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  v.replace(QLatin1Char('"'), QLatin1String("\\\""));
  v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return v;
}

class TWriter {
 public:
  void family(const char* name, const char* type, const char* help) {
    m_text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
  }
  void sample(const QString& name, const QString& labels, double value) {
    m_text += name;
    if (!labels.isEmpty()) m_text += QLatin1Char('{') + labels + QLatin1Char('}');
    m_text += QLatin1Char(' ') + QString::number(value, 'g', 15) + QLatin1Char('\n');
  }
  QByteArray bytes() const { return m_text.toUtf8(); }

 private:
  QString m_text;
};

}  // namespace

QByteArray RenderMetrics(const GxMetrics::TSnapshot& e, const THealthView& view, const THealthDatabase& db) {
  using namespace GxMetrics;
  TWriter w;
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
    for (int i = 0; i < static_cast<int>(Channel::Count); ++i)
      w.sample(QLatin1String(c.name), QStringLiteral("channel=\"%1\"").arg(ChannelName(static_cast<Channel>(i))),
               static_cast<double>(e.channels[i].*c.field));
  }

  w.family("gathex_intake_latency_seconds", "histogram", "Time from an event's hand-over to the intake to its commit.");
  quint64 cumulative = 0;
  for (size_t i = 0; i < e.buckets.size(); ++i) {
    cumulative += e.buckets[i];
    const QString le = i < kLatencyBounds.size() ? QString::number(kLatencyBounds[i], 'g', 6) : QStringLiteral("+Inf");
    w.sample("gathex_intake_latency_seconds_bucket", QStringLiteral("le=\"%1\"").arg(le), static_cast<double>(cumulative));
  }
  w.sample("gathex_intake_latency_seconds_sum", {}, e.latencySum);
  w.sample("gathex_intake_latency_seconds_count", {}, static_cast<double>(e.latencyCount));

  w.family("gathex_database_up", "gauge", "1 when the database answered this request.");
  w.sample("gathex_database_up", {}, db.reachable ? 1 : 0);
  w.family("gathex_database_connections", "gauge", "Database connections the server holds open.");
  w.sample("gathex_database_connections", {}, db.connections);
  w.family("gathex_database_errors_total", "counter", "Failed statements and log-ins since start.");
  w.sample("gathex_database_errors_total", {}, static_cast<double>(db.errors));
  if (db.archiveLag >= 0) {
    w.family("gathex_archive_lag_rows", "gauge", "Events in sgn that the archive copy has not put into arc yet.");
    w.sample("gathex_archive_lag_rows", {}, static_cast<double>(db.archiveLag));
  }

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
  if (!db.reachable) database.insert("error", db.error);
  if (db.archiveLag >= 0) database.insert("archive_lag", db.archiveLag);
  const QJsonObject body{{"status", ok ? "ok" : "fail"},
                         {"database", database},
                         {"workers", workers},
                         {"listeners", listeners}};
  if (healthy) *healthy = ok;
  return QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n';
}
