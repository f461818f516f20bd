/*
 * Checks that IfSocMode returns the variant at the index set by SetSocMode. A mode outside 0..2,
 * or past the end of the list, gives the first variant. Fewer than two variants fail with a fixed
 * error text.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include "xqm6/core/socmode.h"

TEST(SocMode, PicksTheWordingOfTheModeAndRejectsTooFewVariants) {
  struct Case {
    int mode;
    QStringList variants;
    bool ok;
    QString text;
  };
  const Case kCases[] = {
      {0, {"объекты", "клиенты", "ТП"}, true, "объекты"},
      {1, {"объекты", "клиенты", "ТП"}, true, "клиенты"},
      {2, {"объекты", "клиенты", "ТП"}, true, "ТП"},
      {7, {"объекты", "клиенты", "ТП"}, true, "объекты"},   // out of range counts as 0
      {-1, {"объекты", "клиенты", "ТП"}, true, "объекты"},
      {1, {"объекты", "клиенты"}, true, "клиенты"},
      {2, {"объекты", "клиенты"}, true, "объекты"},          // no own variant: the first
      {0, {"объекты"}, false, ""},
      {1, {}, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(QStringLiteral("mode %1, %2 variants").arg(c.mode).arg(c.variants.size()).toStdString());
    SetSocMode(c.mode);
    QString out;
    const TResult r = IfSocMode(c.variants, &out);
    EXPECT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.text);
    } else {
      EXPECT_EQ(r.error(), "IfSocMode(): invalid argument count");
    }
  }
  // The mode is global, so it is set back to 0 for the tests that follow.
  SetSocMode(0);
}
