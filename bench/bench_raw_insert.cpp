// Raw insert rate of event rows into sgn with 1, 4 and 16 threads, on a database of its own on
// the private server (GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD).
//   bench_raw_insert [milliseconds per run]
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "bench/raw_insert_baseline.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RawInsertOptions options;
  if (argc > 1) {
    bool ok = false;
    const int ms = QString::fromLocal8Bit(argv[1]).toInt(&ok);
    if (!ok || ms <= 0 || ms > 600000) {
      std::fprintf(stderr, "usage: bench_raw_insert [milliseconds per run, 1..600000]\n");
      return 2;
    }
    options.millisecondsPerRun = ms;
  }
  QTextStream out(stdout);
  return RunRawInsertBaseline(out, options) ? 0 : 1;
}
