#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class TDBConnection;
class TLogger;

// "12345 (0x0929)" for hexadecimal accounts above 9999, "42 (0x42)" otherwise.
QString AutotestObjectText(int objectId);

// Raises event 307 for every watched object (id_obs 1, id_avt 1) without a message for the
// period: takes it out of test control, stores the alarm (which moves d5 to now) and marks the
// object so that its terminal server stores the restore at the next log-in.
bool MyTestAutoTest(TDBConnection& conn, TLogger& log, int periodMinutes, const QDateTime& now,
                    const std::function<void(int objectId)>& markObject);
