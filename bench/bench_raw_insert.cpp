// Raw insert rate of event rows into sgn with 1, 4 and 16 threads, on a database of its own on
// the private server (GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD).
//   bench_raw_insert [milliseconds per run]
#include <QCoreApplication>
#include <QTextStream>

#include "bench/raw_insert_baseline.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RawInsertOptions options;
  if (!ReadRunMilliseconds(argc, argv, "bench_raw_insert", &options)) return 2;
  QTextStream out(stdout);
  return RunRawInsertBaseline(out, options) ? 0 : 1;
}
