/*
 * Feeds read-pointer commands to a simulated terminal and collects each acknowledgement it reports
 * through the sink as "contact/via". Forward moves acknowledge the records passed over. A bare
 * query, a repeated pointer or a backward move acknowledges none.
 */
#include <gtest/gtest.h>

#include "tools/terminal-sim/vistrelterminal.h"

TEST(VistrelTerminalAcks, ReadPointerMovesAcknowledgeTheRecordsTaken) {
  TVistrelTerminalSpec spec;
  spec.contactIds = {{1, "0101181130010019"}, {2, "0101181130010028"}, {3, "0101183130010035"}};
  spec.mainPointer = 4;
  spec.readPointer = 0;
  TVistrelTerminal t(spec);
  QStringList acked;
  t.setAckSink([&](const TAckedEvent& e) { acked.append(e.contactId + "/" + e.via); });
  struct Case {
    const char* command;
    QStringList acked;
  };
  const Case kCases[] = {
      {"+i\r\n", {}},  // a question, not a move
      {"+i0002\r\n", {"0101181130010019/history", "0101181130010028/history"}},
      {"+i0002\r\n", {}},
      {"+i0003\r\n", {"0101183130010035/history"}},
      {"+i0001\r\n", {}},  // backwards: a correction, nothing taken
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    acked.clear();
    t.feed(c.command);
    EXPECT_EQ(acked, c.acked);
  }
  // Three in total: 0→2 took two records, 2→3 took one, and the repeat and the move back added
  // none.
  EXPECT_EQ(t.acknowledgedEvents(), 3);
}
