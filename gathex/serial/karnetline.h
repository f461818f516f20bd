#pragma once
#include <QDateTime>
#include <QString>

// The lines of the Altonika "Карнет" tracker receiver: state, tracker identifier and position
// in degrees and minutes (ddmm.hh / dddmm.hh), one tracker per line.

// The receiver's own test message, anywhere in a line.
inline const QString kKarnetTestMark = QStringLiteral("P0000T7D");

struct TKarnetPosition {
  double lat = 0;  // ddmm.hh, negative for the south
  double lon = 0;  // dddmm.hh, negative for the west
};

// Characters 3 ... 8 of the trimmed line (matched against obj.s28).
QString KarnetTrackerId(const QString& line);
// Characters 1 ... 2 as hexadecimal; false when they cannot be read.
bool KarnetState(const QString& line, int* state);
// The message of a state's low four bits (event code x 10 + qualifier); 0 for none.
int KarnetStateMessage(int state);
// The position of the trimmed line; false (and the reason) when a number cannot be read.
bool KarnetPositionOf(const QString& line, TKarnetPosition* out, QString* error);
// "$GPRMC,...*hh" for a position at a UTC time, speed in km/h.
QString KarnetRmcSentence(const QDateTime& utc, const TKarnetPosition& p, double speedKmh);
