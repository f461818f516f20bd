#pragma once
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <iostream>
#include <memory>

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/stationsettings.h"
#include "tests/gathex/serial/serialtesting.h"
#include "tests/support/testdb.h"
#include "tools/simline/simline.h"

// What a device station test needs: the server running with its run folder in a temporary
// directory, a pseudo-terminal whose device side a simulator plays, a database of the suite's
// own with the objects the devices report, and the station under test.
template <class Station>
class DeviceStationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetRunLogDir(m_dir.path() + QStringLiteral("/run/"));
    ASSERT_TRUE(m_line.createPty()) << m_line.error().toStdString();
    // The station's supervision reports run in this (main) thread while the test reads.
    m_line.setIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    for (const char* sql : {"delete from sgn", "delete from arc", "delete from alarms",
                            "delete from object_signal_level", "update mes set ID_GEN=1, ID_CONVERT=1"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  }
  void TearDown() override {
    if (m_station && HasFailure())
      std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    stopStation();
  }

  // The path the station opens: the pseudo-terminal, or a link to it named like a port.
  QString portPath() const { return m_portLink.isEmpty() ? m_line.slavePath() : m_portLink; }
  void linkPortAs(const QString& name) {
    m_portLink = m_dir.path() + QLatin1Char('/') + name;
    ASSERT_TRUE(QFile::link(m_line.slavePath(), m_portLink));
  }
  TStationSettings settingsFor(int kind) {
    TPanelValues values = NewStationValues(kind, portPath());
    values.setChecked(QStringLiteral("EnableCOM"), true);
    return StationSettingsFrom(kind, portPath(), values);
  }
  // Starts the station (prepared by `prepare`) and waits until its port is open.
  void startStation(int kind, const std::function<void(Station&)>& prepare = {}) {
    m_station = std::make_unique<Station>(settingsFor(kind));
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    if (prepare) prepare(*m_station);
    m_station->start();
    ASSERT_TRUE(logHas(QStringLiteral("Успешно открыли COM порт")));
  }
  void stopStation() {
    if (!m_station) return;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  QString logText() const { return m_station ? fileText(m_station->logFileName()) : QString(); }
  bool logHas(const QString& text, int count = 1) {
    return WaitUntil([&] { return logText().count(text) >= count; });
  }
  void addObject(int id) {
    ASSERT_TRUE(db().conn().exec(QStringLiteral("delete from obj where id = :id"), {{QStringLiteral("id"), id}}));
    ASSERT_TRUE(db().conn().exec(
        QStringLiteral("insert into obj (id, obj, id_obs, d5) values (:id, 'Объект', 1, '2006-01-01')"),
        {{QStringLiteral("id"), id}}));
  }
  // Rows of sgn with this Contact ID text (its first 15 characters).
  int stored(const QString& contactId) {
    return int(db().scalar(QStringLiteral("select count(*) from sgn where left(str1, 15) = :t"),
                           {{QStringLiteral("t"), contactId.left(15)}}));
  }
  QString noteOf(const QString& contactId) {
    TIterator it = db().conn().select(
        QStringLiteral("select prim from sgn where left(str1, 15) = :t order by id desc limit 1"),
        {{QStringLiteral("t"), contactId.left(15)}});
    return it.next() ? it.getString(QStringLiteral("prim")) : QStringLiteral("<no row>");
  }
  int events() { return int(db().scalar(QStringLiteral("select count(*) from sgn"))); }

  static QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_devices"));
    return d;
  }

  TRunningScope m_running;
  QTemporaryDir m_dir;
  TSimLine m_line;
  QString m_portLink;
  std::unique_ptr<Station> m_station;
};
