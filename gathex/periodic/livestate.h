#pragma once
#include <QDateTime>

class TDBConnection;
class TLogger;

// One archived event as the live-state derivation reads it.
struct TArcEvent {
  int sgnId = 0;
  int messageId = 0;
  int objectId = 0;
  int partition = 0;
  int zone = 0;
};

// New partition state from a message id (qualifier digit and message group) and the current
// state: a disarm (qualifier 1, group 3) gives 1, an alarm (1, group 1) arms an unknown
// partition (3) but leaves a disarmed one disarmed, an arm (3, group 3) gives 3.
int NextPartitionState(int messageId, int messageGroup, int state);

// Derives the object's live state from one copied event: autotest state, mains fault,
// partition and zone state, arming history, last state. Each step logs its own failure; false
// when any failed.
bool DeriveLiveState(TDBConnection& conn, TLogger& log, const TArcEvent& event,
                     const QDateTime& now);
