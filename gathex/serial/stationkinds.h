#pragma once
#include <QString>

// The station kinds of the COM tree: code, panel, thread class, and whether this build has the
// protocol. A kind without its protocol is shown and configured but cannot be switched on.
struct TStationKind {
  int code = 0;
  const char* panel = "";   // the panel's designer name
  const char* thread = "";  // the thread class
  bool built = false;       // the protocol exists in this build
  bool skeleton = true;     // runs on the COM station skeleton (started when added/applied)
  bool modem = false;       // uses the modem settings
  bool altonika = false;    // speed default "2400"
};

// The kind of a code, or nullptr for a code not used.
const TStationKind* FindStationKind(int code);

// The note a kind without its protocol shows on its panel and writes to the log.
QString NotBuiltNote(int code);

// Kind codes of the stations this folder runs.
inline constexpr int kKindEmulatorSurgard = 1;
inline constexpr int kKindWriteCom = 2;
inline constexpr int kKindSurgard = 4;
inline constexpr int kKindDataBaseToSurgard = 13;
inline constexpr int kKindZorn = 7;
inline constexpr int kKindSmsOut = 9;
inline constexpr int kKindSmsIn = 14;
inline constexpr int kKindSocial = 24;
// Device stations (devicestations.h).
inline constexpr int kKindRS485 = 16;
inline constexpr int kKindEmulatorCNord = 17;
inline constexpr int kKindDataBaseToCNord = 18;
inline constexpr int kKindDataBaseToPyronix = 19;
inline constexpr int kKindKarnet = 20;
inline constexpr int kKindRS202BS = 21;
inline constexpr int kKindRS201 = 25;
inline constexpr int kKindRS200PN = 26;
inline constexpr int kKindDigitalAdemco = 5;
inline constexpr int kKindAdemcoDigital = 3;
inline constexpr int kKindObjectControl = 8;
inline constexpr int kKindObjectControl2 = 23;
inline constexpr int kKindEmulatorDigitalAdemco = 6;
inline constexpr int kKindEmulatorNg = 12;
