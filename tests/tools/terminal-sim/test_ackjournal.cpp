/*
 * Checks that TAckJournal writes each acknowledged event straight through to a text file, and that
 * ReadAckJournal reads that file back. Each line reads "contactId via objectCode", with "-" for an
 * empty object code. A Contact ID has 16 hexadecimal digits. Malformed lines are skipped and
 * counted, and blank lines are ignored without being counted. open() appends to a file that
 * already exists. If open() fails, record() still counts events without writing them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tools/terminal-sim/ackjournal.h"

TEST(AckJournal, EachEventIsInTheFileAsSoonAsItIsRecorded) {
  QTemporaryDir dir;
  const QString path = dir.filePath("acked.txt");
  TAckJournal journal;
  ASSERT_TRUE(journal.open(path)) << journal.error().toStdString();
  // The initializer order is contactId, objectCode, via, while the file line puts via before
  // objectCode.
  const QList<TAckedEvent> events = {{"0101181130010019", "0101", "single"},
                                     {"0101181130010028", "0101", "packed"},
                                     {"00A1181130010019", "", "history"}};
  for (int i = 0; i < events.size(); ++i) {
    journal.record(events[i]);
    // Read back while the journal is still open: nothing waits in a buffer of this process.
    const QList<TAckedEvent> back = ReadAckJournal(path);
    ASSERT_EQ(back.size(), i + 1);
    EXPECT_EQ(back[i].contactId, events[i].contactId);
    EXPECT_EQ(back[i].via, events[i].via);
    EXPECT_EQ(back[i].objectCode, events[i].objectCode);
  }
  EXPECT_EQ(journal.count(), 3);
}

TEST(AckJournal, LinesThatAreNotEventsAreCountedAndSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath("acked.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("0101181130010019 single 0101\n"
          "0101181130010019 single\n"             // a field short
          "01011811300100 single 0101\n"          // Contact ID too short
          "010118113001001Z single 0101\n"        // not hexadecimal
          "\n"
          "0101181130010028 history -\n");
  f.close();
  int bad = 0;
  const QList<TAckedEvent> events = ReadAckJournal(path, &bad);
  ASSERT_EQ(events.size(), 2);
  // The three bad lines are the short one, the short Contact ID and the non-hex one. The blank
  // line is not counted.
  EXPECT_EQ(bad, 3);
  // "-" is read back as an empty object code.
  EXPECT_TRUE(events[1].objectCode.isEmpty());
  // A journal goes on where the file ends.
  TAckJournal journal;
  ASSERT_TRUE(journal.open(path));
  journal.record({"0101181130010037", "0101", "single"});
  // Two valid lines plus the new one. The malformed lines remain in the file and are skipped
  // again.
  EXPECT_EQ(ReadAckJournal(path).size(), 3);
}

TEST(AckJournal, AFileThatCannotBeOpenedIsAnError) {
  TAckJournal journal;
  EXPECT_FALSE(journal.open("/nonexistent-folder/acked.txt"));
  EXPECT_FALSE(journal.error().isEmpty());
  // The event is counted even though there is no file to write it to.
  journal.record({"0101181130010019", "0101", "single"});  // nowhere, and no crash
  EXPECT_EQ(journal.count(), 1);
}
