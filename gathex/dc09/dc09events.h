#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The events a DC-09 message carries, read from its data field.

// "ADM-CID" data: qualifier (1 new, 3 restore, 6 status), event code (3 digits), group or
// partition (2 digits), zone or user (3 digits), e.g. "1131 01 015" (spaces optional).
struct TDc09CidEvent {
  int qualifier = 1;
  int event = 0;
  int partition = 0;
  int zone = 0;
};
std::optional<TDc09CidEvent> ParseAdmCidData(const QByteArray& data);

// "SIA-DCS" data: "N", then blocks split by "/". A block holds lower-case modifiers with their
// values ("ri" area, "id" user, "ti" time, ...) and upper-case two-letter event codes with an
// optional number (zone or user): "Nri1/BA01", "Nri2BA3/BR3", "Nid12/OP12". An area ("ri") or user ("id")
// holds for the codes after it. Text between "^" marks (a description) is left out.
struct TDc09SiaEvent {
  QByteArray code;       // "BA"
  int partition = 0;     // the area ("ri"); 0 when none
  int zone = -1;         // the code's number, else the user ("id"); -1 when none
  QByteArray block;      // the block it came from, for an operator when the code is unknown
};
bool ParseSiaDcsData(const QByteArray& data, QList<TDc09SiaEvent>* out, QString* error = nullptr);
