/*
 * Passes the server's running flag and its pausing wait to the serial stations.
 */
#include "gathex/serial/running.h"

#include "gathex/core/serverstate.h"

bool SerialRunning() { return ServerRunning.load(); }

void SerialPause(int ms) { PauseWhileRunning(ms); }
