#pragma once
#include <QString>

class TDBConnection;

// Creates (or brings up to date) the system's tables and dictionary rows from the schema
// scripts in the folder, in file-name order. Every script can run twice without harm.
bool ApplySchemaFolder(TDBConnection& conn, const QString& folder, QString* error);
