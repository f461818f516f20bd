#pragma once
#include <QString>
#include <QStringList>

// A station instance section of Server.ini: "<kind>-<caption>", e.g. "4-COM3-B" is the instance
// "COM3-B" of kind 4. The kind is the part before the first '-', the caption all after it.
struct TStationSection {
  int kind = 0;
  QString caption;
};

// False for names without '-', with a kind that is not a whole positive number, or an empty caption.
bool ParseStationSection(const QString& section, TStationSection& out);
QString StationSectionName(int kind, const QString& caption);

// The station kinds under the COM root in tree order, and their captions.
const QList<int>& StationKindsInTreeOrder();
QString StationKindCaption(int kind);
