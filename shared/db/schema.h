#pragma once
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// Creates (or brings up to date) the system's tables and dictionary rows from the schema
// scripts in the folder, in file-name order. Every script can run twice without harm.
// A failure names the script as its source.
TResult ApplySchemaFolder(TDBConnection& conn, const QString& folder);
