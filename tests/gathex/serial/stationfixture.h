#pragma once
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "gathex/core/serverstate.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/surgardline.h"
#include "tests/gathex/serial/serialtesting.h"
#include "tests/support/ptypair.h"
#include "tests/support/testdb.h"

// What a Sur-Gard station test needs: the server running with its run folder in a temporary
// directory, a pseudo-terminal whose master side the test plays, and the station's settings.
class StationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetRunLogDir(m_dir.path() + QStringLiteral("/run/"));
    ASSERT_TRUE(m_pty.ok());
  }

  TStationSettings settingsFor(int kind, const QString& port) {
    TPanelValues values = NewStationValues(kind, port);
    values.setChecked(QStringLiteral("EnableCOM"), true);
    return StationSettingsFrom(kind, port, values);
  }

  // Device side: the bytes that came back so far, reading briefly while serving the main
  // thread's events (the station's supervision reports run there).
  QByteArray readWhile(const std::function<bool(const QByteArray&)>& more, int limitMs = 20000) {
    QByteArray got;
    WaitUntil([&] {
      got += m_pty.read(5);
      return !more(got);
    }, limitMs);
    return got;
  }
  // Reads until n ACK bytes came back (or the limit passed).
  QByteArray readAcks(int n, int limitMs = 20000) {
    return readWhile([n](const QByteArray& b) { return b.count(kSurgardACK) < n; }, limitMs);
  }
  void sendLine(const QByteArray& line) { ASSERT_TRUE(m_pty.write(line + kSurgardDC4)); }

  // Waits until the station's log holds the text (the station has reached that point).
  static bool WaitForLog(const std::function<QString()>& fileName, const QString& text,
                         int count = 1) {
    return WaitUntil([&] { return fileText(fileName()).count(text) >= count; });
  }

  static QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  TRunningScope m_running;
  QTemporaryDir m_dir;
  TPtyPair m_pty;
};
