// The modem station skeleton: registration state goes to the supervision, and the port is
// reset when a check comes more than 16 minutes after the last reset.
#include <atomic>
#include <deque>

#include "gathex/core/workerregistry.h"
#include "gathex/serial/modemstationthread.h"
#include "gathex/serial/stationmanager.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

// A modem whose checks answer from a script; the protocol is not what is tested here.
class ScriptedModem : public TModemStationThread {
 public:
  ScriptedModem(const TStationSettings& s, std::deque<int> answers)
      : TModemStationThread(s), m_answers(std::move(answers)) {}
  std::atomic<bool> registered{false};
  std::atomic<int> resets{0};

 protected:
  void work() override {
    registered = ensureNetwork();
    while (!Terminated()) pause(20);
  }
  int checkNetwork() override {
    if (m_answers.empty()) return NetRegistered;
    const int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  bool openPort() override {
    ++resets;
    return TModemStationThread::openPort();
  }

 private:
  std::deque<int> m_answers;
};

class ModemSkeletonTest : public StationFixture {
 protected:
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_modem"), false);
    return d;
  }
};

TEST_F(ModemSkeletonTest, NetworkStateReachesTheSupervisionUntilRegistered) {
  ASSERT_TRUE(db().ok()) << db().error().toStdString();
  struct Case {
    std::deque<int> answers;
    bool gsmChanged;  // a "not registered" report came before "registered"
  };
  const Case kCases[] = {
      {{1}, false},
      {{0, 2, 0, 2, 1}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answers.size());
    TPtyPair pty;
    ScriptedModem modem(settingsFor(9, pty.devicePath()), c.answers);
    modem.setDatabaseParams(db().params());
    modem.setOpenRetryMs(100);
    modem.start();
    ASSERT_TRUE(WaitUntil([&] { return modem.registered.load(); }));
    const int index = modem.supervisionIndex();
    ASSERT_GE(index, 0);
    const ThreadRecord& r = ProcessWorkerRegistry().at(index);
    EXPECT_TRUE(r.gsmCheckOn);
    EXPECT_EQ(r.gsmRepeat, 60);
    EXPECT_TRUE(r.gsmState);
    EXPECT_EQ(r.gsmChanged, c.gsmChanged);
    // The first check found no earlier reset: the port was opened, then reset once.
    EXPECT_EQ(modem.resets.load(), 2);
    modem.terminateStation();
    ASSERT_TRUE(WaitUntil([&] { return modem.isFinished(); }));
  }
}

}  // namespace

namespace {

// The modem kinds of this folder start from their settings like any COM station.
TEST_F(ModemSkeletonTest, ModemKindsStartThroughTheManager) {
  ASSERT_TRUE(db().ok()) << db().error().toStdString();
  struct Case {
    int kind;
    const char* threadClass;
  };
  const Case kCases[] = {{9, "TSMS"}, {14, "TSMS_ALARM"}, {7, "TZorn"}, {24, "TSocialThread"}, {5, "TDigitalAdemco"},
                          {8, "TObjectControl"}, {23, "TObjectControl2"}};
  TStationManager manager;
  manager.setDatabaseParams(db().params());
  std::vector<std::unique_ptr<TPtyPair>> ports;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    EXPECT_TRUE(StationKindRunnable(c.kind));
    ports.push_back(std::make_unique<TPtyPair>());
    const TStationSettings s = settingsFor(c.kind, ports.back()->devicePath());
    ASSERT_TRUE(manager.start(s, DummyLogger()));
    auto* thread = qobject_cast<TComStationThread*>(manager.find(s.key()));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(WaitForLog([&] { return thread->logFileName(); },
                           QStringLiteral("thread class: ") + QString::fromLatin1(c.threadClass)));
  }
  manager.stopAll();
  EXPECT_TRUE(manager.runningKeys().isEmpty());
}

}  // namespace
