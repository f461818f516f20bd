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
struct THealthView {
  QVector<THealthListener> listeners;
  QVector<THealthWorker> workers;
  bool taken = false;  // false until the main thread has published once
};

// The latest view (a copy), and the main thread's way to replace it.
THealthView CurrentHealthView();
void PublishHealthView(const THealthView& view);
