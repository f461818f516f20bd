/*
 * Lists, creates, re-passwords and drops MySQL server accounts read from mysql.user, through
 * TDBConnection. Statements that carry account names or passwords run inside a TFullTexts scope.
 * That scope switches the connection's cp1251 text handling off and switches it back on when the
 * scope ends, including on early returns. Error texts that may quote a password go through
 * secretFailure before they leave. The account named root, in any case, cannot be dropped.
 */
#include "xqm6/users/serveraccounts.h"

#include <algorithm>

#include "shared/db/dbconnection.h"

const char* const kRootNotDroppable =
    "Данный пользователь является системным администратором, удаление блокировано.";

namespace {

// Account names and passwords are not texts of the cp1251 tables: they keep every character.
class TFullTexts {
 public:
  explicit TFullTexts(TDBConnection& conn) : m_conn(conn) { m_conn.setCp1251Texts(false); }
  // The destructor runs on every return path of the function that holds the object. It always
  // switches cp1251 on, whatever the setting was before.
  ~TFullTexts() { m_conn.setCp1251Texts(true); }

 private:
  TDBConnection& m_conn;
};

TResult failure(const char* source, TDBConnection& conn) {
  return TResult::Fail(QString::fromLatin1(source), conn.lastError());
}

// A server error may quote the statement near the fault; the password never leaves in it.
TResult secretFailure(const char* source, TDBConnection& conn, const QString& password, const QString& error) {
  QString text = error;
  if (!password.isEmpty()) {
    // The quoted literal form is replaced first, so its quotes are masked with it. The bare
    // replacement then catches any other place the password appears.
    text.replace(conn.literal(password), QStringLiteral("'***'"));
    text.replace(password, QStringLiteral("***"));
  }
  return TResult::Fail(QString::fromLatin1(source), text);
}

}  // namespace

bool IsProtectedServerAccount(const QString& user) {
  return user.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0;
}

TResult ListServerAccounts(TDBConnection& conn, QList<TServerAccount>* out) {
  out->clear();
  TIterator it;
  if (!conn.open(QStringLiteral("SELECT user,host from mysql.user"), {}, &it)) return failure("ListServerAccounts", conn);
  if (it.next()) {
    do out->append({it.getString(0), it.getString(1)});
    while (it.next());
  }
  // Sorted by user ignoring case, then by host exactly, so all rows of one user sit together.
  std::sort(out->begin(), out->end(), [](const TServerAccount& a, const TServerAccount& b) {
    const int c = a.user.compare(b.user, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.host < b.host;
  });
  return {};
}

TResult CreateServerAccount(TDBConnection& conn, const QString& user, const QString& password) {
  TFullTexts full(conn);
  // Each account is created for both localhost and %. If the second CREATE fails, the first
  // account stays in place.
  for (const char* host : {"localhost", "%"}) {
    if (!conn.exec(QStringLiteral("CREATE USER :u@:h IDENTIFIED BY :p"),
                   {{QStringLiteral("u"), user}, {QStringLiteral("h"), QString::fromLatin1(host)},
                    {QStringLiteral("p"), password}}))
      return secretFailure("CreateServerAccount", conn, password, conn.lastError());
  }
  // Privileges are granted only after both accounts exist. A failure here leaves the accounts
  // created.
  for (const char* host : {"localhost", "%"}) {
    if (!conn.exec(QStringLiteral("GRANT ALL ON *.* TO :u@:h"),
                   {{QStringLiteral("u"), user}, {QStringLiteral("h"), QString::fromLatin1(host)}}))
      return failure("CreateServerAccount", conn);
  }
  return {};
}

TResult ChangeServerAccountPassword(TDBConnection& conn, const TServerAccount& account, const QString& password) {
  TFullTexts full(conn);
  const TSqlParams p{{QStringLiteral("u"), account.user}, {QStringLiteral("h"), account.host},
                     {QStringLiteral("p"), password}};
  if (conn.exec(QStringLiteral("ALTER USER :u@:h IDENTIFIED BY :p"), p)) return {};
  // Servers older than ALTER USER ... IDENTIFIED BY still know PASSWORD().
  const QString alterError = conn.lastError();
  if (conn.exec(QStringLiteral("SET PASSWORD FOR :u@:h = PASSWORD(:p)"), p)) return {};
  return secretFailure("ChangeServerAccountPassword", conn, password, alterError);
}

TResult DropServerAccount(TDBConnection& conn, const TServerAccount& account) {
  // Checked before any statement runs and by user name alone, so root is refused on every host.
  if (IsProtectedServerAccount(account.user))
    return TResult::Fail(QStringLiteral("DropServerAccount"), QString::fromUtf8(kRootNotDroppable));
  TFullTexts full(conn);
  if (!conn.exec(QStringLiteral("DROP USER :u@:h"), {{QStringLiteral("u"), account.user}, {QStringLiteral("h"), account.host}}))
    return failure("DropServerAccount", conn);
  return {};
}
