/*
 * Carries out the console login. MyXqmLogin reconnects, makes sure the web_users table exists
 * (creating it from a script and stopping there), reads the user by lower-cased name, checks and
 * possibly rehashes the password, then loads the user's object ids. Each failing step returns a
 * TLoginOutcome with a result code and the operator's message; only full success returns Ok with
 * the filled TXqmUser. TXqmUser::objectFilter gives the SQL condition that limits queries to the
 * user's objects.
 */
#include "xqm6/core/login.h"

#include "shared/db/dbconnection.h"
#include "xqm6/core/passwordhash.h"
#include "xqm6/core/scriptrunner.h"

const char* const kMsgDbPassword = "Ошибка ввода пароля для подключения к БД!";
const char* const kMsgDbConnect = "Ошибка подключения к базе данных! ";
const char* const kMsgTableCreated =
    "Внимание! В базе данных была создана таблица с пользователями.\r\n"
    "Для входа в систему воспользуйтесь аккаунтом по умолчанию 'root\\quillnest'\n\r"
    "Чтобы отредактировать пользователей, зайдите 'Администрировавние->Пользователи'";
const char* const kMsgBadUser = "Неверное имя пользователя или пароль!";
const char* const kMsgUserData = "Ошибка получения данных о пользователе! ";

QString TXqmUser::objectFilter() const {
  // Admins and users allowed all objects get an empty filter, which callers treat as no
  // restriction; otherwise, for example, id 7 gives a subquery condition on id_user=7.
  if (admin || can_see_all_obj) return QString();
  return QStringLiteral(" (obj.id in (select id_obj from web_users_on_objs where id_user=%1)) ")
      .arg(id);
}

namespace {

TLoginOutcome fail(TLoginResult r, const QString& message) {
  TLoginOutcome o;
  o.result = r;
  o.message = message;
  return o;
}

TLoginOutcome userDataError(const QString& error) {
  return fail(TLoginResult::UserDataError, QString::fromUtf8(kMsgUserData) + error);
}

// Scans "show tables" for web_users, comparing case-insensitively. It returns false only when the
// query itself fails, with the error in *error, so callers can tell "no table" from "could not
// look".
bool loginTableExists(TDBConnection& conn, bool* exists, QString* error) {
  TIterator it;
  if (!conn.open(QStringLiteral("show tables"), {}, &it)) {
    *error = conn.lastError();
    return false;
  }
  *exists = false;
  // An empty result leaves *exists false and still succeeds.
  if (!it.next()) return true;
  do {
    if (it.getString(0).compare(QLatin1String("web_users"), Qt::CaseInsensitive) == 0) *exists = true;
  } while (it.next());
  return true;
}

}  // namespace

TLoginOutcome MyXqmLogin(TDBConnection& conn, const TDBParams& params, const QString& login,
                         const QString& password, const QString& usersScriptPath) {
  // 2-3. A fresh connection with the values of the dialog.
  conn.close();
  if (!conn.MyConnectDB(params)) {
    const QString e = conn.lastError();
    // These two server texts mean the account was refused: that is reported as Credentials without
    // the raw error. Any other failure appends the server's text.
    if (e.contains(QLatin1String("Your user name and password are not defined")) ||
        e.contains(QLatin1String("Access denied for user"))) {
      return fail(TLoginResult::Credentials, QString::fromUtf8(kMsgDbPassword));
    }
    return fail(TLoginResult::ConnectFailed, QString::fromUtf8(kMsgDbConnect) + e);
  }

  // 4. The login table.
  bool exists = false;
  QString error;
  if (!loginTableExists(conn, &exists, &error)) return userDataError(error);
  if (!exists) {
    // Only a script that could not be loaded is reported as an error; otherwise the login stops
    // with TableCreated and the operator must press OK again to go through the user lookup.
    const TScriptResult r = RunSqlScriptFile(conn, usersScriptPath);
    if (!r.loaded) return userDataError(r.loadError);
    return fail(TLoginResult::TableCreated, QString::fromUtf8(kMsgTableCreated));
  }

  // 5. The user, by name in lower case.
  TIterator it;
  // The name is lower-cased on both sides, so "Admin" and "admin" find the same row; the typed
  // text is bound as a parameter.
  if (!conn.open(QStringLiteral("select * from web_users where lower(username) = :name"),
                 {{QStringLiteral("name"), login.toLower()}}, &it)) {
    return userDataError(conn.lastError());
  }
  if (!it.next()) return fail(TLoginResult::BadUser, QString::fromUtf8(kMsgBadUser));
  TXqmUser u;
  u.id = it.getInt(QStringLiteral("id"));
  u.username = it.getString(QStringLiteral("username"));
  u.pass = it.getString(QStringLiteral("pass"));
  u.admin = it.getInt(QStringLiteral("admin")) == 1;
  u.events = it.getInt(QStringLiteral("events")) == 1;
  u.ctrl = it.getInt(QStringLiteral("ctrl")) == 1;
  // Columns absent from older tables fall back: recover_alarm and can_see_all_obj count as false,
  // can_see_alert and can_hear_alert as true.
  u.recover_alarm = it.hasColumn(QStringLiteral("recover_alarm")) &&
                    it.getInt(QStringLiteral("recover_alarm")) != 0;
  u.can_see_alert = !it.hasColumn(QStringLiteral("can_see_alert")) ||
                    it.getInt(QStringLiteral("can_see_alert"), 1) != 0;
  u.can_see_all_obj = it.hasColumn(QStringLiteral("can_see_all_obj")) &&
                      it.getInt(QStringLiteral("can_see_all_obj")) != 0;
  u.can_hear_alert = !it.hasColumn(QStringLiteral("can_hear_alert")) ||
                     it.getInt(QStringLiteral("can_hear_alert"), 1) != 0;

  // 6. The stored form decides how the typed text is checked; an older form that opens the
  // account is replaced by the salted one (a failure to do so only keeps the old form).
  bool upgrade = false;
  // An unknown user and a wrong password give the same BadUser message.
  if (!CheckConsolePassword(password, u.pass, &upgrade)) return fail(TLoginResult::BadUser, QString::fromUtf8(kMsgBadUser));
  if (upgrade) {
    const QString hashed = HashConsolePassword(password);
    // If the update fails, u.pass keeps the old stored form and the login still succeeds.
    if (conn.exec(QStringLiteral("update web_users set pass = :p where id = :id"),
                  {{QStringLiteral("p"), hashed}, {QStringLiteral("id"), u.id}}))
      u.pass = hashed;
  }

  // 7. The user's objects.
  TIterator objs;
  if (!conn.open(QStringLiteral("select id_obj from web_users_on_objs where id_user = :id order by id_obj"),
                 {{QStringLiteral("id"), u.id}}, &objs)) {
    return userDataError(conn.lastError());
  }
  // The first next() moves to the first row; with no rows the user has an empty object list, which
  // is not an error.
  if (objs.next()) {
    do u.objects << objs.getInt(0);
    while (objs.next());
  }

  // message stays empty for Ok.
  TLoginOutcome ok;
  ok.result = TLoginResult::Ok;
  ok.user = u;
  return ok;
}
