#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "gathex/app/application.h"
#include "gathex/core/serverstate.h"

// An error escaping an event handler of the main thread lands in the run's exceptions.txt and
// the program goes on handling events.
TEST(MainThreadErrors, EscapedErrorIsLoggedAndTheLoopGoesOn) {
  QTemporaryDir dir;
  SetRunLogDir(dir.path());
  bool afterwards = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("broken handler\nsecond line"); });
  QTimer::singleShot(10, [&] {
    afterwards = true;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  EXPECT_TRUE(afterwards);
  QFile f(dir.filePath("exceptions.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("broken handler second line"));
}

int main(int argc, char** argv) {
  TGathexApplication<QCoreApplication> app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
