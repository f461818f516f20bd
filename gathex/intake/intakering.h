#pragma once
#include <QString>
#include <functional>

class TDBConnection;
class TLogger;

// An incoming modem call from the modem's ring report (comma-separated; field 4 the call type,
// field 6 the caller number). Writes the call events for object 9999; when the flag of the
// call's kind is set the call is dropped through hangUp. True when the call was dropped.
bool MyWriteRingToDataBase(TDBConnection& conn, TLogger& log, const QString& report,
                           bool dropDigital, bool dropAnalogue, const QString& port,
                           const std::function<void()>& hangUp);
