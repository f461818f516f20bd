#pragma once
#include <QString>
#include <QTextStream>
#include <vector>

#include "shared/db/dbparams.h"

// The baseline every database benchmark prints beside its own figures: single-row inserts of an
// event-sized row into sgn, each thread on its own connection, every insert committing by itself.

struct RawInsertFigure {
  int threads = 0;
  qint64 rows = 0;       // inserts that succeeded
  qint64 failures = 0;   // inserts that failed
  qint64 stored = 0;     // rows found in the table afterwards (must equal rows)
  double seconds = 0;
  double rowsPerSecond() const { return seconds > 0 ? rows / seconds : 0; }
};

struct RawInsertOptions {
  std::vector<int> threadCounts{1, 4, 16};
  int millisecondsPerRun = 5000;
};

// Reads the optional first argument "milliseconds per run" (1..600000) of a benchmark program;
// false after printing the usage line when it is not such a number.
bool ReadRunMilliseconds(int argc, char** argv, const char* program, RawInsertOptions* options);

// Measures on the database of params (which must hold the system's tables); the table sgn is
// emptied before each run. False with the reason when the database cannot be used.
bool MeasureRawInsert(const TDBParams& params, const RawInsertOptions& options,
                      std::vector<RawInsertFigure>* figures, QString* error);

// Lines of a small table: threads, rows, seconds, rows/s, rows/s per thread.
void PrintRawInsertFigures(QTextStream& out, const std::vector<RawInsertFigure>& figures);

// Creates a database of its own from schema/ on the private server, measures, prints the
// figures under a heading and drops the database. False when it could not measure.
bool RunRawInsertBaseline(QTextStream& out, const RawInsertOptions& options = {});
