#pragma once
#include <QByteArray>
#include <QString>

#include "gathex/health/healthstate.h"
#include "gathex/health/metrics.h"

// Figures read from the database for one answer.
struct THealthDatabase {
  bool reachable = false;
  QString error;            // why not, when not
  qint64 archiveLag = -1;   // sgn rows that arc does not hold yet (-1: unknown)
  int connections = 0;      // connections the server's manager holds open
  quint64 errors = 0;       // failed statements and log-ins since start
};

// /metrics in the Prometheus text format (version 0.0.4).
QByteArray RenderMetrics(const GxMetrics::TSnapshot& events, const THealthView& view,
                         const THealthDatabase& db);

// /health: healthy when the database answers, every supervised worker is alive and the view is
// current. The body is JSON; *healthy chooses 200 or 503.
QByteArray RenderHealth(const THealthView& view, const THealthDatabase& db, bool* healthy);
