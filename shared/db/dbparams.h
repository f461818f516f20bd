#pragma once
#include <QString>
#include <atomic>
#include <mutex>

// Where a program's connections go; each program fills these once at start-up.
struct TDBParams {
  QString database = QStringLiteral("Vistrel");
  QString host = QStringLiteral("localhost");
  int port = 3306;
  QString user = QStringLiteral("NGVRYB");
  QString password;
};

TDBParams ProcessDBParams();
void SetProcessDBParams(const TDBParams& params);

// Selects the MySQL provider; the receiving server always sets it.
extern std::atomic<bool> MySQLMode;

// Held while a shared or periodic connection logs in, so that log-ins never run in parallel.
std::mutex& DBLoginLock();
