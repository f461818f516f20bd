#pragma once
#include <QString>
#include <QStringList>

class TDBConnection;

struct TSchemaCompletion {
  QStringList tablesAdded;
  QStringList columnsAdded;   // "table.column"
  int changes = 0;            // defaults, keys and auto-increments set on copied tables
  QStringList errors;         // statements MySQL refused (the copy stands as it is)
};

// Brings a copied database up to the current structure from the system's schema scripts
// (a folder of *.sql run in name order): tables the old database lacks are created whole; a
// copied table gets the columns it lacks, the defaults, keys and auto-increment of the current
// structure; the other statements (service and dictionary rows, INSERT IGNORE) run as they are.
// Nothing copied is changed or removed. False when the folder holds no scripts.
bool CompleteSchema(TDBConnection& my, const QString& folder, TSchemaCompletion* result);

// The items of a CREATE TABLE body, split at top-level commas.
QStringList CreateTableItems(const QString& statement, QString* table);
