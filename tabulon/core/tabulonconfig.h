#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "shared/db/dbparams.h"
#include "shared/ini/inifile.h"

// config.ini beside the report tool: window place, the second database and its drop-down lists,
// the period and the object last chosen. It may hold a password, so it is written for its owner
// only.
class TTabulonConfig {
 public:
  explicit TTabulonConfig(const QString& path);

  struct WindowPlace {
    int left = -1, top = -1;
    int state = 3;  // 1 maximized, 2 minimized, 3 normal
  };
  WindowPlace window() const;
  void setWindow(const WindowPlace& place);

  TDBParams secondDatabase() const;
  void setSecondDatabase(const TDBParams& p);
  // Lists of the settings dialog: "Server", "Path" and "Login" (ServersNum/ServerN0...).
  QStringList list(const QString& kind) const;
  void setList(const QString& kind, const QStringList& values);

  // The period last used; nullopt when none was saved.
  std::optional<std::pair<QDateTime, QDateTime>> period() const;
  void setPeriod(const QDateTime& start, const QDateTime& finish);
  // The object last chosen in the object tree (ObjCount = 1, Obj0); nullopt when none.
  std::optional<int> object() const;
  void setObject(std::optional<int> id);

  bool save();
  QString lastError() const { return m_ini.LastError(); }

 private:
  TIniFile m_ini;
};
