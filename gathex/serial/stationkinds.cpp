/*
 * Holds the fixed table of COM station kinds and answers look-ups by code. The entries are static,
 * so a pointer from FindStationKind stays valid for the whole process.
 */
#include "gathex/serial/stationkinds.h"

#include <array>

#include "gathex/settings/stationsection.h"

namespace {

// The table is not sorted by code (23 and 24 come last), and every entry here is marked built.
// Codes absent from the table, such as 10, 11, 15 and 22, are unknown kinds.
constexpr std::array<TStationKind, 22> kKinds{{
    {1, "Tform_emulatorSurgard", "TEmulatorSurgard", true, false, false, false},
    {2, "Tform_WriteCOM", "TWriteComThread", true, false, false, false},
    {3, "Tform_AdemcoMCDI", "TAdemcoDIGITAL", true, false, false, false},
    {4, "Tform_Surgard", "TSurgard", true, true, false, false},
    {5, "Tform_DigitalAdemco", "TDigitalAdemco", true, true, true, false},
    {6, "Tform_emulatorDigialAdemco", "TemulatorDigialAdemco", true, false, false, false},
    {7, "Tform_Zorn", "TZorn", true, true, true, false},
    {8, "Tform_Control", "TObjectControl", true, true, true, false},
    {9, "Tform_SMS", "TSMS", true, true, true, false},
    {12, "Tform_emulatorNAVIgard", "TemulatorNAVIgard", true, false, false, false},
    {13, "Tform_DataBaseToSurgard", "TDataBaseToSurgard", true, true, false, false},
    {14, "Tform_SMS_ALARM", "TSMS_ALARM", true, true, true, false},
    {16, "Tform_RS485", "TRS485", true, true, false, false},
    {17, "Tform_emulatorCNord", "TEmulatorCNord", true, false, false, false},
    {18, "Tform_DataBaseToCNord", "TDataBaseToCNord", true, true, false, false},
    {19, "Tform_DataBaseToPyronix", "TDataBaseToPyronix", true, true, false, false},
    {20, "Tform_Karnet", "TKarnet", true, true, false, true},
    {21, "Tform_RS202BS", "TRS202BS", true, true, false, true},
    {25, "Tform_RS201", "TRS201", true, true, false, true},
    {26, "Tform_RS200PN", "TRS200PN", true, true, false, true},
    {23, "Tform_Control2", "TObjectControl2", true, true, true, false},
    {24, "Tform_social", "TSocialThread", true, true, true, false},
}};

}  // namespace

const TStationKind* FindStationKind(int code) {
  // Linear search over the 22 entries; the first match wins.
  for (const auto& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

QString NotBuiltNote(int code) {
  // The kind's caption, from StationKindCaption, is quoted in the note.
  return QStringLiteral("Протокол \"") + StationKindCaption(code) +
         QStringLiteral("\" в этой версии Gathex не поддерживается: поток не может быть включен.");
}
