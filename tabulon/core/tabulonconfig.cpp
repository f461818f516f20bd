/*
 * Maps the report tool's settings onto ini sections: FormMain_RM for the window, MySQL for the
 * second database and its numbered drop-down lists, RepOptions for the period and the object.
 * Getters fall back to defaults when values are missing or bad. Setters change the ini, and save()
 * writes it out through UpdateFile.
 */
#include "tabulon/core/tabulonconfig.h"

namespace {
const QString kWindow = QStringLiteral("FormMain_RM");
const QString kMySql = QStringLiteral("MySQL");
const QString kRep = QStringLiteral("RepOptions");
const QString kStored = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QDateTime readDate(const QString& text) {
  // Tries the stored millisecond form first, then older forms without milliseconds or with the day
  // first; a one-digit hour passes only the last form.
  for (const QString& f : {kStored, QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy H:mm:ss")}) {
    const QDateTime d = QDateTime::fromString(text.trimmed(), f);
    if (d.isValid()) return d;
  }
  // Text that no form parses gives an invalid date, which period() treats as nothing saved.
  return {};
}
// "Servers" -> ServersNum / ServerN<i>; "Path" -> PathsNum / PathN<i>; "Login" -> LoginsNum / LoginN<i>.
QString countKey(const QString& kind) { return kind + QStringLiteral("sNum"); }
QString itemKey(const QString& kind, int i) { return kind + QStringLiteral("N") + QString::number(i); }
}  // namespace

TTabulonConfig::TTabulonConfig(const QString& path) : m_ini(path) { m_ini.SetSecret(true); }

TTabulonConfig::WindowPlace TTabulonConfig::window() const {
  WindowPlace p;
  p.left = m_ini.ReadInteger(kWindow, QStringLiteral("Left"), -1);
  p.top = m_ini.ReadInteger(kWindow, QStringLiteral("Top"), -1);
  p.state = m_ini.ReadInteger(kWindow, QStringLiteral("State"), 3);
  // A state outside 1 to 3 is reset to 3, normal.
  if (p.state < 1 || p.state > 3) p.state = 3;
  return p;
}

void TTabulonConfig::setWindow(const WindowPlace& p) {
  m_ini.WriteInteger(kWindow, QStringLiteral("Left"), p.left);
  m_ini.WriteInteger(kWindow, QStringLiteral("Top"), p.top);
  m_ini.WriteInteger(kWindow, QStringLiteral("State"), p.state);
}

TDBParams TTabulonConfig::secondDatabase() const {
  TDBParams p;
  p.host = m_ini.ReadString(kMySql, QStringLiteral("Server"), QStringLiteral("localhost"));
  bool ok = false;
  const int port = m_ini.ReadString(kMySql, QStringLiteral("Port"), QStringLiteral("3306")).toInt(&ok);
  // Same rule as the command line: a bad or out-of-range port gives 3306.
  p.port = ok && port > 0 && port < 65536 ? port : 3306;
  p.database = m_ini.ReadString(kMySql, QStringLiteral("Path"), QStringLiteral("vistrel"));
  p.user = m_ini.ReadString(kMySql, QStringLiteral("Login"), QStringLiteral("root"));
  p.password = m_ini.ReadString(kMySql, QStringLiteral("Password"), QStringLiteral("quillnest"));
  return p;
}

void TTabulonConfig::setSecondDatabase(const TDBParams& p) {
  m_ini.WriteString(kMySql, QStringLiteral("Server"), p.host);
  m_ini.WriteString(kMySql, QStringLiteral("Port"), QString::number(p.port));
  m_ini.WriteString(kMySql, QStringLiteral("Path"), p.database);
  m_ini.WriteString(kMySql, QStringLiteral("Login"), p.user);
  m_ini.WriteString(kMySql, QStringLiteral("Password"), p.password);
}

QStringList TTabulonConfig::list(const QString& kind) const {
  QStringList out;
  const int n = m_ini.ReadInteger(kMySql, countKey(kind), 0);
  // At most 1000 items are read whatever the count says, and empty items are dropped, so the list
  // can be shorter than its count.
  for (int i = 0; i < n && i < 1000; ++i) {
    const QString v = m_ini.ReadString(kMySql, itemKey(kind, i), QString());
    if (!v.isEmpty()) out << v;
  }
  return out;
}

void TTabulonConfig::setList(const QString& kind, const QStringList& values) {
  const int old = m_ini.ReadInteger(kMySql, countKey(kind), 0);
  // Old items are deleted first so that a shorter list leaves no stale keys past its new count.
  // With three old items and one new value, only ServerN0 remains.
  for (int i = 0; i < old; ++i) m_ini.DeleteKey(kMySql, itemKey(kind, i));
  m_ini.WriteInteger(kMySql, countKey(kind), int(values.size()));
  for (int i = 0; i < values.size(); ++i) m_ini.WriteString(kMySql, itemKey(kind, i), values[i]);
}

std::optional<std::pair<QDateTime, QDateTime>> TTabulonConfig::period() const {
  const QDateTime s = readDate(m_ini.ReadString(kRep, QStringLiteral("StartDate"), QString()));
  const QDateTime f = readDate(m_ini.ReadString(kRep, QStringLiteral("FinishDate"), QString()));
  if (!s.isValid() || !f.isValid()) return std::nullopt;
  return std::make_pair(s, f);
}

void TTabulonConfig::setPeriod(const QDateTime& start, const QDateTime& finish) {
  m_ini.WriteString(kRep, QStringLiteral("StartDate"), start.toString(kStored));
  m_ini.WriteString(kRep, QStringLiteral("FinishDate"), finish.toString(kStored));
}

std::optional<int> TTabulonConfig::object() const {
  // Only Obj0 is read even when ObjCount is larger, and a negative id counts as no object.
  if (m_ini.ReadInteger(kRep, QStringLiteral("ObjCount"), 0) < 1) return std::nullopt;
  const int id = m_ini.ReadInteger(kRep, QStringLiteral("Obj0"), -1);
  if (id < 0) return std::nullopt;
  return id;
}

void TTabulonConfig::setObject(std::optional<int> id) {
  const int old = m_ini.ReadInteger(kRep, QStringLiteral("ObjCount"), 0);
  // Every old Obj key and the count are removed, so setObject(std::nullopt) leaves no object
  // behind.
  for (int i = 0; i < old && i < 1000; ++i) m_ini.DeleteKey(kRep, QStringLiteral("Obj") + QString::number(i));
  m_ini.DeleteKey(kRep, QStringLiteral("ObjCount"));
  if (!id) return;
  m_ini.WriteInteger(kRep, QStringLiteral("ObjCount"), 1);
  m_ini.WriteInteger(kRep, QStringLiteral("Obj0"), *id);
}

bool TTabulonConfig::save() { return m_ini.UpdateFile(); }
