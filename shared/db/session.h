#pragma once
#include <memory>

#include "shared/db/dbconnection.h"

class TLogger;

// A worker thread's own connection: created by the thread, used by nobody else, freed when it
// ends. Logged as BEGIN/END and the numbered error blocks of the receiving server's logs.
bool MyCreateDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log,
                               const TDBParams& params);
// The same with the process-wide parameters, logging in under the process-wide log-in lock.
bool MyCreateDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log);
// Closes and frees the session; always true.
bool MyFreeDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log);

// Opens conn with the process-wide parameters; logs the error with the source "MyLoginDB".
bool MyLoginDB(TDBConnection& conn, TLogger& log);
