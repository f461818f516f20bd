/*
 * Parses a program's arguments against a list of known options, builds the usage text and prints
 * help, version or errors. ParseCommandLine walks the arguments after the first, stops at the
 * first help or version switch or at the first error, and records (name, value) pairs in the order
 * given. HandleCommandLine converts argv, prints the output, and returns -1 to go on or else the
 * exit code. values and isSet scan those pairs, so a repeated option keeps each of its values.
 */
#include "shared/cli/commandline.h"

#include <cstdio>

std::vector<TCliOption> QtWindowOptions() {
  return {{QStringLiteral("-platform"), QStringLiteral("name"), QStringLiteral("Qt platform plugin")},
          {QStringLiteral("-display"), QStringLiteral("display"), QStringLiteral("X display")},
          {QStringLiteral("-style"), QStringLiteral("style"), QStringLiteral("Qt widget style")},
          {QStringLiteral("-session"), QStringLiteral("id"), QStringLiteral("desktop session restore")}};
}

QStringList TCliResult::values(const QString& name) const {
  QStringList out;
  for (const auto& [n, v] : given)
    if (n == name) out << v;
  return out;
}

bool TCliResult::isSet(const QString& name) const {
  for (const auto& g : given)
    if (g.first == name) return true;
  return false;
}

QString UsageText(const TCliSpec& spec) {
  QString t = QStringLiteral("usage: %1 [options]\n%2\n\noptions:\n").arg(spec.program, spec.summary);
  auto line = [&](const QString& left, const QString& help) {
    // leftJustified pads to 24 without cutting, so a longer left part pushes its help further
    // right.
    t += QStringLiteral("  %1  %2\n").arg(left.leftJustified(24), help);
  };
  for (const TCliOption& o : spec.options)
    line(o.value.isEmpty() ? o.name : o.name + QLatin1Char(' ') + o.value, o.help);
  line(QStringLiteral("-h, --help"), QStringLiteral("this text"));
  line(QStringLiteral("-v, --version"), QStringLiteral("the version"));
  if (!spec.exitCodes.isEmpty()) t += QStringLiteral("\nexit codes:\n") + spec.exitCodes;
  return t;
}

TCliResult ParseCommandLine(const TCliSpec& spec, const QStringList& arguments) {
  TCliResult r;
  auto fail = [&](const QString& why) {
    r.proceed = false;
    r.exitCode = kExitUsage;
    r.output = QStringLiteral("%1: %2\n\n").arg(spec.program, why) + UsageText(spec);
    return r;
  };
  // Starts at 1, since the first argument is the program itself.
  for (int i = 1; i < arguments.size(); ++i) {
    const QString a = arguments.at(i);
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      // exitCode stays kExitOk, so HandleCommandLine prints help to stdout; options after it are
      // not checked.
      r.proceed = false;
      r.output = UsageText(spec);
      return r;
    }
    if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
      r.proceed = false;
      r.output = QStringLiteral("%1 %2\n").arg(spec.program, spec.version);
      return r;
    }
    // Only "--" options split at "=": "--db=x" gives name "--db" and value "x", while "-db=x"
    // stays whole and is unknown unless listed as such.
    const int eq = a.startsWith(QLatin1String("--")) ? a.indexOf(QLatin1Char('=')) : -1;
    const QString name = eq > 0 ? a.left(eq) : a;
    const TCliOption* option = nullptr;
    for (const TCliOption& o : spec.options)
      if (o.name == name) option = &o;
    if (!option) return fail(QStringLiteral("unknown argument \"%1\"").arg(a));
    if (option->value.isEmpty()) {
      if (eq > 0) return fail(QStringLiteral("%1 takes no value").arg(name));
      r.given.emplace_back(name, QString());
      continue;
    }
    QString value;
    if (eq > 0) {
      value = a.mid(eq + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as the value even when it starts with "-", e.g. "--log --help"
      // gives --log the value "--help".
      value = arguments.at(++i);
    } else {
      return fail(QStringLiteral("%1 needs a value (%2)").arg(name, option->value));
    }
    // "--db=" or an empty next argument fails as a missing value.
    if (value.isEmpty()) return fail(QStringLiteral("%1 needs a value (%2)").arg(name, option->value));
    r.given.emplace_back(name, value);
  }
  return r;
}

int HandleCommandLine(const TCliSpec& spec, int argc, char** argv, TCliResult* result) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  TCliResult r = ParseCommandLine(spec, args);
  if (!r.proceed) {
    // Only help and version end with kExitOk; errors go to stderr.
    std::FILE* to = r.exitCode == kExitOk ? stdout : stderr;
    std::fputs(r.output.toUtf8().constData(), to);
    std::fflush(to);
  }
  if (result) *result = r;
  return r.proceed ? -1 : r.exitCode;
}
