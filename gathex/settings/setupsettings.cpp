/*
 * Describes the main setup panel once, as a lazily built static, and turns its values into a
 * TSetupSettings. ReadSetupSettings reads the setup section through ReadPanel, and
 * SetupSettingsFrom converts the text values, falling back to fixed numbers where the text is not
 * a number. dbParams copies the connection fields for opening the database. ResolveLogRoot picks
 * the log folder.
 */
#include "gathex/settings/setupsettings.h"

#include <QDir>
#include <QFileInfo>

#include "gathex/settings/paneldesc.h"

const TPanelSpec& SetupPanelSpec() {
  // The immediately invoked lambda runs only on the first call; every later call returns the same
  // spec.
  static const TPanelSpec spec = [] {
    TPanelSpec s;
    s.name = QString::fromLatin1(kSetupSection);
    s.caption = QStringLiteral("Настройки");
    s.note = QStringLiteral(
        "Все изменения в настройках вступают в силу только после перезагрузки программы Gathex.");
    const QString db = QStringLiteral("База данных MySQL");
    // Each entry lists name, caption, kind, hint, design value, combo items, hidden flag and
    // group. An empty design is a null string, so initial() falls back to the hint.
    auto add = [&s](TControlSpec c) { s.controls.push_back(std::move(c)); };
    add({"etMServer", QStringLiteral("Сервер"), ControlKind::Edit, "localhost", {}, {}, false, db});
    add({"cb_MySQLPort", QStringLiteral("Порт"), ControlKind::Combo, "3306", {}, {"3306"}, false, db});
    add({"etMDB", QStringLiteral("Имя базы"), ControlKind::Edit, "Vistrel", {}, {}, false, db});
    add({"etMUser", QStringLiteral("Пользователь"), ControlKind::Edit, "root", {}, {}, false, db});
    add({"etMPswd", QStringLiteral("Пароль"), ControlKind::Password, "quillnest", {}, {}, false, db});
    add({"etLog", QStringLiteral("Путь к папке с логами:"), ControlKind::Edit, "c:\\xqm6\\log", {}, {}, false, {}});
    add({"xDebug", QStringLiteral("Записывать в файлы отладочную информацию"), ControlKind::Check, "1", {}, {}, false, {}});
    add({"refuse_shutdown", QStringLiteral("Блокировать выключение операционной системы"), ControlKind::Check, "1", {}, {}, false, {}});
    add({"xAutoTest", QStringLiteral("Контролировать авто-тесты?"), ControlKind::Check, "0", {}, {}, false, {}});
    add({"xAutoPeriod", QStringLiteral("Период авто-теста, минуты:"), ControlKind::Edit, "1440", {}, {}, false, {}});
    add({"cbGPRS", QStringLiteral("Повторять тревогу о не выходе на связь по GPRS?"), ControlKind::Check, "0", {}, {}, false, {}});
    add({"cbEnableArmControl", QStringLiteral("Включить контроль расписаний"), ControlKind::Check, "1", {}, {}, false, {}});
    // This edit's value is kept in Global/SocketsTimeOut, not in this section, by the shared rule
    // in paneldesc.cpp.
    add({"teTimeout", QStringLiteral("Таймаут соединения для GPRS-подключений, сек:"), ControlKind::Edit, "330", {}, {}, false, {}});
    // The Firebird alternative: kept and stored, never used by this server.
    add({"cb_MySQL", QStringLiteral("MySQL"), ControlKind::Radio, "1", {}, {}, true, {}});
    add({"cb_db", QStringLiteral("Firebird"), ControlKind::Radio, "0", {}, {}, true, {}});
    add({"isc_DataBaseName", QStringLiteral("База данных"), ControlKind::Edit, "localhost:c:\\xqm6\\Data\\Data.gdb", {}, {}, true, {}});
    add({"etFUser", QStringLiteral("Пользователь"), ControlKind::Edit, "NGVRYB", {}, {}, true, {}});
    add({"isc_Password", QStringLiteral("Пароль"), ControlKind::Password, "quillnest", {}, {}, true, {}});
    return s;
  }();
  return spec;
}

TDBParams TSetupSettings::dbParams() const {
  TDBParams p;
  p.host = server;
  p.port = port;
  p.database = database;
  p.user = user;
  p.password = password;
  return p;
}

TSetupSettings SetupSettingsFrom(const TPanelValues& v) {
  TSetupSettings s;
  s.server = v.text("etMServer");
  // A port text that is not a number gives 3306. Keys missing from the file already carry the
  // spec's hints, so these fallbacks matter only for stored text that does not parse.
  s.port = v.number("cb_MySQLPort", 3306);
  s.database = v.text("etMDB");
  s.user = v.text("etMUser");
  s.password = v.text("etMPswd");
  s.logDir = v.text("etLog");
  s.debug = v.checked("xDebug");
  s.refuseShutdown = v.checked("refuse_shutdown");
  s.autoTest = v.checked("xAutoTest");
  s.autoPeriod = v.number("xAutoPeriod", 1440);
  s.repeatGprsAlarm = v.checked("cbGPRS");
  s.enableArmControl = v.checked("cbEnableArmControl");
  // The timeout is read from Global/SocketsTimeOut, where a missing key reads as "330".
  s.socketsTimeout = v.number("teTimeout", 330);
  return s;
}

TSetupSettings ReadSetupSettings(const QString& iniPath) {
  return SetupSettingsFrom(ReadPanel(iniPath, QString::fromLatin1(kSetupSection), SetupPanelSpec()));
}

QString ResolveLogRoot(const QString& logDir, const QString& exeDir) {
  QString root;
  // A configured folder is used only if it exists as a directory. A blank or missing one falls
  // back to "log" beside the executable: an exeDir of "C:/app" gives "C:/app/log/".
  if (!logDir.trimmed().isEmpty() && QFileInfo(logDir).isDir())
    root = logDir;
  else
    root = QDir(exeDir).filePath(QStringLiteral("log"));
  // A trailing slash is added when missing, so callers can append file names directly; a path
  // ending in a backslash also gets one.
  if (!root.endsWith('/')) root += '/';
  return root;
}
