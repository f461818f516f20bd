#pragma once
#include <QString>
#include <QVector>

// What the main thread sees of the server, copied for the health endpoint's thread: the
// terminal listeners and the worker registry belong to the main thread and are read only there.
struct THealthListener {
  QString name;  // "vistrel5", "vistrel"
  int port = 0;
  int connections = 0;
  qint64 accepted = 0;
  qint64 refused = 0;
};
struct THealthWorker {
  QString name;
  bool alive = true;
  bool supervised = false;  // hang supervision on: only these can be found hung
};
struct THealthForwarder {
  qint64 number = 0;  // the target's node number
  QString name;
  int queueLength = 0;
  int queueCapacity = 0;
  qint64 remaining = 0;
  bool connected = false;
  qint64 delivered = 0;
  qint64 errors = 0;  // delivery and connection errors
  qint64 skipped = 0;
};
struct THealthView {
  QVector<THealthListener> listeners;
  QVector<THealthWorker> workers;
  QVector<THealthForwarder> forwarders;  // Sur-Gard forwarding targets running
  bool taken = false;  // false until the main thread has published once
};

// The latest view (a copy), and the main thread's way to replace it.
THealthView CurrentHealthView();
void PublishHealthView(const THealthView& view);
