#pragma once
#include <QByteArray>
#include <QString>

// Reading a service's status page (/health, /metrics) the way a monitoring system does.

// One GET on 127.0.0.1:port; the whole answer with its status line (empty when none).
QByteArray HttpGetLoopback(int port, const QByteArray& path);
// The value of one sample of a Prometheus text page (-1 when it is not there).
double MetricValue(const QByteArray& text, const QString& sample);
