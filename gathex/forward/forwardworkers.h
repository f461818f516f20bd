#pragma once
#include <QString>

#include "gathex/forward/surgardtargets.h"

class TDBManager;
class TStopSignal;

// Where the forwarders of this run live: tcp_surgard.ini, the log folder, the database manager
// and the server's stop signal. Start-up sets it; the panel starts and stops forwarders through it.
struct TSurgardForwardEnv {
  QString iniPath;
  QString logDir;
  TDBManager* db = nullptr;
  const TStopSignal* stop = nullptr;
  bool detailLines = true;  // xDebug
};
void SetSurgardForwardEnv(const TSurgardForwardEnv& env);
TSurgardForwardEnv SurgardForwardEnv();

// Starts (or restarts) the target's forwarder; false when there is no database manager yet.
bool StartSurgardForwarder(const TSurgardTarget& target);
void StopSurgardForwarder(qint64 number);
void StopAllSurgardForwarders();

// Start-up step 16 (a node per target, a forwarder per enabled one) and shutdown step 8.
void RegisterSurgardForwarders();
