#pragma once
#include <QString>
#include <QStringList>

class TestFirebirdDatabase;

// An old installation in miniature: the system's tables and generators in a dialect 1 Firebird
// database, with rows that carry Cyrillic, tabs, backslashes, line breaks, NULLs, dates of 1950
// and 2075, an ID 0 in OBJGR and in the generator tables SUSER and ZON, tables without an ID
// (ZONE, keyed by three columns; CALLS_LOG, without any key), a column of every type a dialect 1
// database has (TYPES), and history records with and without their GPS, INOUT and ANALOG parts.
bool FillSystemDatabase(TestFirebirdDatabase& fb, QString* error);

// The history records of the fixture: all of them, and those with all three parts.
inline const QList<int> kAllRecords{1, 2, 3, 4, 5, 6};
inline const QList<int> kCompleteRecords{1, 2, 5};
// Generator values set by the fixture.
inline constexpr int kSgnGenerator = 500;
inline constexpr int kGpsGenerator = 1000;

// A table BIG of the given number of event-like rows (ID 1..rows), made inside the engine.
bool AddBigTable(TestFirebirdDatabase& fb, const QString& table, int rows, QString* error);
// History of the given number of records (ID 1..records) with all parts; every tenth record
// lacks its GPS part, every seventh its ANALOG part.
bool AddBigHistory(TestFirebirdDatabase& fb, int records, QString* error);
