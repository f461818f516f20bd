#pragma once
#include <QString>

#include "shared/db/dbparams.h"
#include "xqm6/core/xqmuser.h"

class TDBConnection;

enum class TLoginResult {
  Ok,
  Credentials,     // the database refused the user or password
  ConnectFailed,   // any other connection error
  TableCreated,    // the login table was missing and has been created; press OK again
  BadUser,         // unknown user or wrong password
  UserDataError,   // a database error while reading the user
};

struct TLoginOutcome {
  TLoginResult result = TLoginResult::UserDataError;
  QString message;  // what the operator is shown (empty for Ok)
  TXqmUser user;
};

// Login steps 2-8: (re)connects with the given values, creates the login table from
// usersScriptPath when it is missing, looks the user up and checks the password. All outside
// values travel as bound parameters.
TLoginOutcome MyXqmLogin(TDBConnection& conn, const TDBParams& params, const QString& login,
                         const QString& password, const QString& usersScriptPath);

// The message texts of the login dialog.
extern const char* const kMsgDbPassword;
extern const char* const kMsgDbConnect;
extern const char* const kMsgTableCreated;
extern const char* const kMsgBadUser;
extern const char* const kMsgUserData;
