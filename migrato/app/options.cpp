/*
 * Turns the command line into TMigratoOptions with QCommandLineParser. Each option that takes a
 * value gets its default from a default-constructed TMigratoSettings, so help shows those defaults
 * and an option left out keeps them. Parsing stops at the first problem and returns false with a
 * message that ends in the usage text. Help also returns false, with helpShown set, so the caller
 * can treat it as a normal exit.
 */
#include "migrato/app/options.h"

#include <QCommandLineParser>
#include <QDir>

bool ParseMigratoOptions(const QStringList& arguments, TMigratoOptions* options, QString* message) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Copies a Firebird database of the monitoring station into a new MySQL database.\n"
      "Without --headless the window opens with these values filled in."));
  p.addHelpOption();
  p.addVersionOption();
  // d gives the defaults shown in help and used for options left out.
  const TMigratoSettings d;
  const QCommandLineOption headless(QStringLiteral("headless"), QStringLiteral("Copy without a window, printing progress."));
  const QCommandLineOption fbDatabase(QStringLiteral("fb-database"), QStringLiteral("Firebird database: a file path (embedded engine) or host:path."), QStringLiteral("path"), d.fbDatabase);
  const QCommandLineOption fbUser(QStringLiteral("fb-user"), QStringLiteral("Firebird user."), QStringLiteral("name"), d.fbUser);
  const QCommandLineOption fbPassword(QStringLiteral("fb-password"), QStringLiteral("Firebird password."), QStringLiteral("text"), d.fbPassword);
  const QCommandLineOption myDatabase(QStringLiteral("my-database"), QStringLiteral("New MySQL database."), QStringLiteral("name"), d.myDatabase);
  const QCommandLineOption myUser(QStringLiteral("my-user"), QStringLiteral("MySQL user."), QStringLiteral("name"), d.myUser);
  const QCommandLineOption myPassword(QStringLiteral("my-password"), QStringLiteral("MySQL password."), QStringLiteral("text"), d.myPassword);
  const QCommandLineOption myHost(QStringLiteral("my-host"), QStringLiteral("MySQL server."), QStringLiteral("host"), d.myHost);
  const QCommandLineOption myPort(QStringLiteral("my-port"), QStringLiteral("MySQL port."), QStringLiteral("port"), QString::number(d.myPort));
  const QCommandLineOption objectsOnly(QStringLiteral("objects-only"), QStringLiteral("Leave ARC, SGN and SMSOUT empty and copy no history."));
  const QCommandLineOption noHistory(QStringLiteral("no-history"), QStringLiteral("Do not copy the terminal history."));
  const QCommandLineOption fillHistory(QStringLiteral("fill-history"), QStringLiteral("Copy every history record, with zeros for missing parts."));
  const QCommandLineOption overwrite(QStringLiteral("overwrite"), QStringLiteral("Headless: replace an existing MySQL database of that name."));
  // No default: an unset --temp-dir leaves tempDir empty.
  const QCommandLineOption tempDir(QStringLiteral("temp-dir"), QStringLiteral("Folder of the data files."), QStringLiteral("folder"));
  const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("User commands run before the copy."), QStringLiteral("file"), d.scriptPath);
  const QCommandLineOption exceptLog(QStringLiteral("except-log"), QStringLiteral("File that keeps the last bulk-load error."), QStringLiteral("file"), d.exceptLogPath);
  // No default here either; the folder is decided after parsing.
  const QCommandLineOption schemaDir(QStringLiteral("schema-dir"), QStringLiteral("Schema scripts that complete the structure after the copy (default: \"schema\" beside the program when present; \"none\" to skip)."), QStringLiteral("folder"));
  // The mode is read as text and mapped to the enum after parsing, so any other word is a usage
  // fault.
  const QCommandLineOption loadMode(QStringLiteral("load"), QStringLiteral("How rows reach MySQL: auto, load-data or insert."), QStringLiteral("mode"), QStringLiteral("auto"));
  const QCommandLineOption pageRows(QStringLiteral("page-rows"), QStringLiteral("Rows per read from Firebird."), QStringLiteral("n"), QString::number(d.pageRows));
  const QCommandLineOption batchRows(QStringLiteral("batch-rows"), QStringLiteral("Rows per bulk load."), QStringLiteral("n"), QString::number(d.batchRows));
  p.addOptions({headless, fbDatabase, fbUser, fbPassword, myDatabase, myUser, myPassword, myHost, myPort, objectsOnly,
                noHistory, fillHistory, overwrite, tempDir, script, exceptLog, schemaDir, loadMode, pageRows, batchRows});
  // Unknown options or a missing value end here, with the parser's error above the usage.
  if (!p.parse(arguments)) {
    *message = p.errorText() + QLatin1Char('\n') + p.helpText();
    return false;
  }
  // Help is checked before positional arguments and values, so it takes precedence over stray
  // arguments and bad numbers.
  if (p.isSet(QStringLiteral("help"))) {
    *message = p.helpText() + QStringLiteral(
        "\nExit codes: 0 done (or help, version), 1 failed, 2 bad options, 3 stopped (Ctrl-C),\n"
        "4 done but row counts differ.");
    // helpShown tells the caller the false return is no fault; main prints the text to stdout and
    // exits 0.
    options->helpShown = true;
    return false;
  }
  // Any positional argument is refused; only the first one is named.
  if (!p.positionalArguments().isEmpty()) {
    *message = QStringLiteral("Unexpected argument: ") + p.positionalArguments().first() + QLatin1Char('\n') + p.helpText();
    return false;
  }
  TMigratoSettings& s = options->settings;
  options->headless = p.isSet(headless);
  options->overwrite = p.isSet(overwrite);
  s.fbDatabase = p.value(fbDatabase);
  s.fbUser = p.value(fbUser);
  s.fbPassword = p.value(fbPassword);
  s.myDatabase = p.value(myDatabase);
  s.myUser = p.value(myUser);
  s.myPassword = p.value(myPassword);
  s.myHost = p.value(myHost);
  s.objectsOnly = p.isSet(objectsOnly);
  // History is on unless --no-history is given; --objects-only does not clear it here.
  s.history = !p.isSet(noHistory);
  s.fillHistory = p.isSet(fillHistory);
  s.tempDir = p.value(tempDir);
  s.scriptPath = p.value(script);
  s.exceptLogPath = p.value(exceptLog);
  bool ok = false;
  // toInt gives ok false for text like "abc"; 0 and values above 65535 are refused too.
  s.myPort = p.value(myPort).toInt(&ok);
  // Each remaining error message ends with a newline and the usage.
  const QString usage = QLatin1Char('\n') + p.helpText();
  if (!ok || s.myPort <= 0 || s.myPort > 65535) {
    *message = QStringLiteral("Bad --my-port: ") + p.value(myPort) + usage;
    return false;
  }
  s.pageRows = p.value(pageRows).toInt(&ok);
  // Allows 1 to 1,000,000 rows per read, so "0" or "2000000" is refused.
  if (!ok || s.pageRows < 1 || s.pageRows > 1000000) {
    *message = QStringLiteral("Bad --page-rows (1..1000000): ") + p.value(pageRows) + usage;
    return false;
  }
  s.batchRows = p.value(batchRows).toInt(&ok);
  // Allows 1 to 10,000,000 rows per bulk load.
  if (!ok || s.batchRows < 1 || s.batchRows > 10000000) {
    *message = QStringLiteral("Bad --batch-rows (1..10000000): ") + p.value(batchRows) + usage;
    return false;
  }
  const QString mode = p.value(loadMode);
  if (mode == QLatin1String("auto")) s.loadMode = TMigratoSettings::LoadMode::Auto;
  else if (mode == QLatin1String("load-data")) s.loadMode = TMigratoSettings::LoadMode::LoadData;
  else if (mode == QLatin1String("insert")) s.loadMode = TMigratoSettings::LoadMode::Insert;
  else {
    *message = QStringLiteral("Bad --load (auto, load-data, insert): ") + mode + usage;
    return false;
  }
  if (p.isSet(schemaDir)) {
    // "none" gives an empty folder; any other value is taken as given, without checking that it
    // exists.
    s.schemaDir = p.value(schemaDir) == QLatin1String("none") ? QString() : p.value(schemaDir);
  } else {
    // With no --schema-dir, a "schema" folder beside the executable is used only when it exists;
    // otherwise schemaDir keeps its default.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("schema"));
    if (QDir(beside).exists()) s.schemaDir = beside;
  }
  // On true, options holds the parsed values and *message is left untouched.
  return true;
}
