#pragma once
#include <QString>
#include <QVector>

#include "xqm6/map/objectmap.h"

struct TXqmUser;

// Colour index of a square (c0..c8 of [Colors] in Config.ini).
enum TMapColor : int {
  kMapArmed = 0,
  kMapAlarm = 1,
  kMapDisarmed = 2,
  kMapIdle = 3,
  kMapNoEvents = 4,
  kMapNoEventsAutotest = 5,
  kMapNotServiced = 6,
  kMapZoneQuiet = 7,
  kMapSystemNormal = 8,
};

int ObjectSquareColor(const TObjMapRec& o);
// obj: the partition's object (nullptr when the map does not know it).
int PartitionSquareColor(const TObjPartRec& p, const TObjMapRec* obj);

// "%.4d %s"; partitions " %.2d", the system partition "%.4d (0/99)".
QString ObjectCaption(const TObjMapRec& o);
QString PartitionCaption(const TObjPartRec& p);
// The hover texts; `word` is the mode's "Объект" / "Клиент" / "ТП".
QString ObjectTip(const TObjMapRec& o, const QString& word);
QString PartitionTip(const TObjPartRec& p, const TObjMapRec* obj);

// Whether the terminal's firmware (obj.s30) takes remote arm and disarm commands; `ignore` is
// the console's "-iV".
bool FirmwareTakesCommands(const QString& version, bool ignore);

// Remote commands written to cmdout.
enum class TMapCommand { Disarm = 1, Arm = 3, Restore = 5 };

// Which pop-up commands are enabled for an object or a partition.
struct TMapCommandsEnabled {
  bool arm = false;
  bool disarm = false;
  bool restore = false;
};
TMapCommandsEnabled ObjectCommandsEnabled(const TObjMapRec& o, const TXqmUser& user, bool ignoreFirmware);
TMapCommandsEnabled PartitionCommandsEnabled(const TObjPartRec& p, const TObjMapRec* obj, const TXqmUser& user,
                                             bool ignoreFirmware);

// The warning question before a command. `word` is the mode's "объекта" / "клиента" / "ТП";
// partition == nullptr: the command is for the whole object.
QString CommandQuestion(TMapCommand command, const TObjMapRec* obj, int objectId, const TObjPartRec* partition,
                        const QString& word);
