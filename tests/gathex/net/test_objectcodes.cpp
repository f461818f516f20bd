/*
 * Runs the same object codes through the parsing helpers and through two running terminal servers,
 * a Vistrel-5 fixture and a Vistrel rig, with a fresh simulated terminal for each code on each
 * server, and expects all three verdicts to agree.
 */
#include <gtest/gtest.h>

#include "gathex/net/v5protocol.h"
#include "tests/gathex/net/v5fixture.h"
#include "tests/gathex/net/vistrelrig.h"

// Both terminal servers take the same object codes: a code is accepted when the server goes on
// to ask for the password, refused when it hangs up instead.
TEST(TerminalObjectCodes, BothServersAcceptAndRefuseTheSameCodes) {
  struct Case {
    QByteArray code;
    bool accepted;
  };
  const Case kCases[] = {
      {"0001", true},  {"9998", true},  {"00A1", true},   {"FFFF", true},  // FFFF is object 75535
      {"9999", false}, {"-001", false}, {"zz!!", false},
  };
  V5Fixture v5("objcodes5");
  ASSERT_TRUE(v5.start([](TVistrel5Settings& s) { s.autoCreateObjects = true; }));
  VistrelRig rig(true, "objcodes1");
  ASSERT_TRUE(rig.started);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code.toStdString());
    // 9999 and -001 both parse as numbers yet are refused, so acceptance is decided after parsing,
    // not by whether a number came out.
    EXPECT_EQ(TerminalObjectCodeAccepted(ParseObjectCode(QString::fromLatin1(c.code))), c.accepted);

    TV5TerminalSpec v5spec;
    v5spec.objectCode = c.code;
    auto t5 = v5.connect(v5spec);
    ASSERT_TRUE(t5);
    if (c.accepted) {
      EXPECT_TRUE(t5->waitFor([](TVistrel5Terminal& x) { return x.commands().contains("+ps"); }, 5000))
          << "Vistrel-5 server";
    } else {
      EXPECT_TRUE(t5->waitClosed(5000)) << "Vistrel-5 server";
      // A refused code must be dropped before the password is asked for, not merely closed later.
      EXPECT_FALSE(t5->commands().contains("+ps")) << "Vistrel-5 server";
    }

    TVistrelTerminalSpec spec;
    spec.objectCode = c.code;
    auto t1 = rig.connect(spec);
    ASSERT_TRUE(t1);
    if (c.accepted) {
      EXPECT_TRUE(t1->waitFor([](TVistrelTerminal& x) { return x.commands().contains("+N"); }, 5000))
          << "Vistrel server";
    } else {
      EXPECT_TRUE(t1->waitClosed(5000)) << "Vistrel server";
      EXPECT_FALSE(t1->commands().contains("+N")) << "Vistrel server";
    }
  }
}
