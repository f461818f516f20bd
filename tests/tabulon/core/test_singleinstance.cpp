/*
 * Checks that TSingleInstance lets only one holder claim a name within a folder. A second claim of
 * the same name fails and makes the holder emit raiseRequested. Destroying the holder frees the
 * name for a new claim.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tabulon/core/singleinstance.h"

namespace {

TEST(SingleInstance, SecondCopyRaisesTheFirst) {
  QTemporaryDir dir;
  TSingleInstance first(QStringLiteral("Tabulon"), dir.path());
  ASSERT_TRUE(first.claim());
  QSignalSpy raised(&first, &TSingleInstance::raiseRequested);
  TSingleInstance second(QStringLiteral("Tabulon"), dir.path());
  EXPECT_FALSE(second.claim());
  // The signal may already have arrived during claim(). If not, wait() runs the event loop for up
  // to three seconds.
  EXPECT_TRUE(raised.count() > 0 || raised.wait(3000));
  // Once the first copy ends, a new one runs.
  TSingleInstance* again = nullptr;
  {
    // A different name, so the first claim is unaffected. Leaving the block destroys gone and
    // frees "Other".
    TSingleInstance gone(QStringLiteral("Other"), dir.path());
    ASSERT_TRUE(gone.claim());
  }
  again = new TSingleInstance(QStringLiteral("Other"), dir.path());
  EXPECT_TRUE(again->claim());
  delete again;
}

}  // namespace
