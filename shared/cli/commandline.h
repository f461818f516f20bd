#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// Exit codes every program of the suite uses for the same reasons (the README lists them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // started, but could not run (database, log, listener)
inline constexpr int kExitUsage = 2;      // bad command line
inline constexpr int kExitSettings = 78;  // settings file unreadable or malformed (sysexits EX_CONFIG)

// One option a program takes. A name starting with "--" may carry its value as "--name=value".
struct TCliOption {
  QString name;
  QString value;  // name of the value in the usage text; empty: a plain switch
  QString help;
};

struct TCliSpec {
  QString program;              // as typed: "gathex"
  QString version;
  QString summary;              // first line of --help
  std::vector<TCliOption> options;
  QString exitCodes;            // lines of the usage text after the options
};

// Options Qt's application object reads itself (a desktop session restarts a program with
// -session); desktop programs accept them.
std::vector<TCliOption> QtWindowOptions();

struct TCliResult {
  bool proceed = true;  // false: the program ends now with exitCode (help or version shown, or an error)
  int exitCode = kExitOk;
  QString output;       // for the standard output (help, version) or error stream (errors)
  QStringList values(const QString& name) const;  // values given for an option, in order
  bool isSet(const QString& name) const;
  std::vector<std::pair<QString, QString>> given;  // (name, value) as found
};

// Reads arguments (the first is the program); --help/-h and --version/-v are always known.
TCliResult ParseCommandLine(const TCliSpec& spec, const QStringList& arguments);
// Runs ParseCommandLine on argv and prints what it has to say (help and version to stdout,
// errors with the usage to stderr). Returns -1 when the program goes on, else its exit code.
int HandleCommandLine(const TCliSpec& spec, int argc, char** argv, TCliResult* result = nullptr);
QString UsageText(const TCliSpec& spec);
