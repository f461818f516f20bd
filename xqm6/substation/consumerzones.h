#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "shared/result/result.h"

class TDBConnection;

// Consumers of a substation (dts_info) and the sign-9 zones that carry their states: every
// consumer has a zone of its own, created and removed with it.

// The consumer table of the definition "Справочные данные РТП".
inline const QString kConsumerTable = QStringLiteral("dts_info");
inline const QString kConsumerDefinition = QStringLiteral("Справочные данные РТП");

// Texts of a new consumer.
inline const QString kNoInstitution = QStringLiteral("<Учреждение не указано>");
inline const QString kNoPost = QStringLiteral("<Должность не указана>");
inline const QString kNoName = QStringLiteral("<Ф.И.О. не указано>");
inline const QString kNoPhone = QStringLiteral("<Телефон не указан>");
inline const QString kConsumerZoneBusy =
    QStringLiteral("Данная зона уже используется, пожалуйста, выберите другую зону.");
// Picture of a consumer zone in the zones grid.
constexpr int kConsumerZonePicture = 22;

// Highest zone number + 1 (1 for an object without zones).
TResult NextZoneNumber(TDBConnection& conn, int objectId, int* next);
// Highest consumer number + 1.
TResult NextConsumerNumber(TDBConnection& conn, int objectId, int* next);
// Adds zone k as a consumer zone: the name, or "Зона охраны № k" when it is blank.
TResult AddConsumerZone(TDBConnection& conn, int objectId, int zone, const QString& name);
TResult RemoveZone(TDBConnection& conn, int objectId, int zone);
TResult RenameZone(TDBConnection& conn, int objectId, int zone, const QString& name);
TResult ZoneExists(TDBConnection& conn, int objectId, int zone, bool* exists);

// A consumer's zone number changed from oldZone to newZone: an existing zone newZone becomes the
// consumer's zone (old one removed), else zone newZone is created with `name`. `message` gets
// the operator's notice; `zonesChanged` says whether an existing zone was re-marked. One
// transaction: either both zone changes are stored or neither.
struct TRenumberOutcome {
  QString message;
  bool reusedExisting = false;
};
TResult RenumberConsumerZone(TDBConnection& conn, int objectId, int oldZone, int newZone, const QString& name,
                             TRenumberOutcome* out);

// Institutions already entered, for the drop-down of "Учреждение".
TResult ReadInstitutions(TDBConnection& conn, QStringList* out);
// Zone signs for the drop-down "Признак зоны" (by name; the consumer sign is not offered).
TResult ReadZoneSigns(TDBConnection& conn, QList<QPair<int, QString>>* out);
