#pragma once
#include <QString>

#include "gathex/serial/modemprimitives.h"

class TDBConnection;

// Test calls of the object-control stations: a voice call to an object device's SIM card that
// it answers or rejects (both a sign of life), with every step journalled in `opr`.

// opr.id_rez
inline constexpr int kOprTestStarted = 12;
inline constexpr int kOprDialRefused = 13;
inline constexpr int kOprConnected = 3;
inline constexpr int kOprRejected = 2;
inline constexpr int kOprNoConnection = 15;
inline constexpr int kOprTestFailed = 16;
// The event stored for an object that cannot be reached (qualifier 1) or is back (3).
inline constexpr int kUnreachableEvent = 355;

// Waits of one test call (tests shorten them).
struct TTestCallTimings {
  int dialMs = 2000;
  int polls = 360;        // AT+CLCC polls while the call rings
  int pollMs = 500;
  int pollPauseMs = 100;
  int ceerMs = 2000;
};

// Calls the number once: true when the object answered or rejected the call. `verbose` logs
// every reply (type 23); type 8 polls quietly.
bool TestCall(TModemLine& line, TDBConnection& conn, const QString& number, int objectId, const QString& port,
              const TTestCallTimings& timings, bool verbose);

// The journal row of one step (opr).
bool JournalTestStep(TDBConnection& conn, TLogger& log, int result, const QString& phone, int objectId,
                     const QString& port);

// The object's result as an alarm: event 355 of the object, qualifier 1 (lost) or 3 (back).
bool StoreUnreachableEvent(TDBConnection& conn, TLogger& log, int objectId, int qualifier, const QString& port,
                           const QString& phone);
