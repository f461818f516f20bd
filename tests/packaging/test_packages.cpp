/*
 * Builds the Debian packages once for the whole suite and checks each one: what it lists, where
 * its links point, its control fields, its systemd units and maintainer scripts, its desktop
 * entries, and that the extracted server starts and stops against a test database. SetUpTestSuite
 * only records cpack's result in s_cpack. Each test's SetUp then fails first if that build did not
 * exit with 0, so a broken build is reported in every test with cpack's output. deb() finds a
 * package file by name, and extracted() unpacks it once into a root of its own that later tests
 * reuse. Every external tool goes through run(), whose code of -1 covers a failed start, a timeout
 * and a crash alike.
 */
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "gathex/core/serverspine.h"
#include "tests/support/gathexprocess.h"
#include "tests/support/testdb.h"

// The packages are built once for the suite (cpack into a folder of its own), then read with
// dpkg-deb the way an installation would see them.
namespace {

// Result of one external command: code stays -1 unless the process started, finished in time and
// exited normally; out holds standard output and error merged.
struct CmdRun {
  int code = -1;
  QString out;
};

// Waits up to 10 s for the start and timeoutMs for the end; either failure returns code -1 with
// empty output, killing a process that overran, so callers need only check code. An empty dir
// keeps the current working directory.
CmdRun run(const QString& program, const QStringList& args, int timeoutMs = 60000, const QString& dir = {}) {
  QProcess p;
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  CmdRun r;
  if (!p.waitForStarted(10000)) return r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  // All merged output is read after the process ends and decoded as UTF-8, so Cyrillic paths in
  // listings compare as text.
  r.out = QString::fromUtf8(p.readAll());
  // A crash yields -1 whatever exitCode holds, so a crashed tool never passes a check for 0.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// A missing or unreadable file gives an empty string, so the contains checks that follow fail
// instead of erroring.
QString readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class PackagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir();
    // cpack gets ten minutes and runs in the build folder; -B sends the .deb files into this
    // suite's temporary folder, apart from any earlier build.
    const CmdRun r = run("cpack", {"-G", "DEB", "--config", GX_BINARY_DIR "/CPackConfig.cmake", "-B", s_dir->path()},
                      600000, GX_BINARY_DIR);
    // The result is stored rather than asserted, so each test's SetUp can report it.
    s_cpack = r;
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir removes the packages and every extracted root with it.
    delete s_dir;
    s_dir = nullptr;
  }
  // Stops each test with cpack's full output if the build failed, before it reaches missing files.
  void SetUp() override { ASSERT_EQ(s_cpack.code, 0) << s_cpack.out.toStdString(); }

  static QString deb(const QString& package) {
    // Debian file names have the form package_version_arch.deb, so the pattern finds one package
    // without knowing its version; no match or several give an empty path.
    const QStringList found = QDir(s_dir->path()).entryList({package + "_*.deb"}, QDir::Files);
    return found.size() == 1 ? s_dir->filePath(found.first()) : QString();
  }
  // Extracts a package (once) into a root of its own; returns the root.
  static QString extracted(const QString& package) {
    // The root-<package> folder also marks the package as done: if it exists, it is not extracted
    // again.
    const QString root = s_dir->filePath("root-" + package);
    if (!QFileInfo::exists(root)) {
      QDir().mkpath(root);
      // -x unpacks the file tree; -e puts the control files, postinst included, under DEBIAN so
      // tests read them as ordinary files in the same root.
      if (run("dpkg-deb", {"-x", deb(package), root}).code != 0) return {};
      if (run("dpkg-deb", {"-e", deb(package), root + "/DEBIAN"}).code != 0) return {};
    }
    return root;
  }

  static QTemporaryDir* s_dir;
  static CmdRun s_cpack;
};
QTemporaryDir* PackagesTest::s_dir = nullptr;
CmdRun PackagesTest::s_cpack;

// One expected entry of a package listing: a plain regular file, or a symbolic link with its exact
// target.
struct ContentCase {
  const char* package;
  const char* path;        // as dpkg-deb -c lists it, without the leading "."
  const char* linkTarget;  // a symbolic link's target, or nullptr for a plain file
};
// Covers binaries, links into the shared zund folders, and Cyrillic names and names with spaces,
// which must come through dpkg-deb's listing intact.
const ContentCase kContents[] = {
    {"gathex", "/opt/gathex/gathex", nullptr},
    {"gathex", "/usr/bin/gathex", "/opt/gathex/gathex"},
    {"gathex", "/lib/systemd/system/gathex.service", nullptr},
    {"gathex", "/usr/share/gathex/Server.ini.example", nullptr},
    {"gathex", "/usr/share/applications/gathex.desktop", nullptr},
    {"gathex", "/usr/bin/gathex-tray", nullptr},
    {"gathex", "/usr/share/icons/hicolor/scalable/apps/gathex.svg", nullptr},
    {"bridgell", "/opt/bridgell/bridgell", nullptr},
    {"bridgell", "/lib/systemd/system/bridgell.service", nullptr},
    {"bridgell", "/usr/share/bridgell/Bridgell.ini.example", nullptr},
    {"xqm6", "/opt/xqm6/xqm6", nullptr},
    {"xqm6", "/usr/bin/xqm6", nullptr},
    {"xqm6", "/opt/xqm6/options", "/usr/share/zund/install/options"},
    {"xqm6", "/usr/share/applications/xqm6.desktop", nullptr},
    {"xqm6", "/usr/share/icons/hicolor/scalable/apps/xqm6.svg", nullptr},
    {"migrato", "/opt/migrato/migrato", nullptr},
    {"tabulon", "/opt/tabulon/tabulon", nullptr},
    {"tabulon", "/usr/bin/tabulon", nullptr},
    {"tabulon", "/usr/share/applications/tabulon.desktop", nullptr},
    {"xqm6", "/opt/xqm6/reports", "/usr/share/zund/install/reports"},
    {"migrato", "/opt/migrato/schema", "/usr/share/zund/schema"},
    {"migrato", "/usr/share/applications/migrato.desktop", nullptr},
    {"zund-common", "/usr/share/zund/schema/01_tables.sql", nullptr},
    {"zund-common", "/usr/share/zund/install/UpdateScript/Update_MySQL.sql", nullptr},
    {"zund-common", "/usr/share/zund/install/options/Сигналы.txt", nullptr},
    {"zund-common", "/usr/share/zund/install/reports/События за период.tbr", nullptr},
    {"zund-common", "/usr/share/zund/accounts/accounts.sql", nullptr},
    {"zund-common", "/usr/share/zund/station-backup.sh", nullptr},
};

TEST_F(PackagesTest, HoldTheirFiles) {
  for (const ContentCase& c : kContents) {
    SCOPED_TRACE(std::string(c.package) + " " + c.path);
    const QString file = deb(c.package);
    ASSERT_FALSE(file.isEmpty());
    const CmdRun list = run("dpkg-deb", {"-c", file});
    ASSERT_EQ(list.code, 0);
    // dpkg-deb -c prints tar-style lines that end in ./path, so the expected entry gets the
    // leading dot.
    const QString entry = QStringLiteral(".") + QString::fromUtf8(c.path);
    bool found = false;
    for (const QString& line : list.out.split('\n')) {
      // The first " ./" marks where the path begins after the mode, owner, size and date columns;
      // lines without it are skipped.
      const int at = line.indexOf(" ./");
      if (at < 0) continue;
      const QString rest = line.mid(at + 1);
      if (c.linkTarget) {
        // A link must match with its exact target suffix, e.g. "./usr/bin/gathex ->
        // /opt/gathex/gathex".
        if (rest == entry + " -> " + QString::fromUtf8(c.linkTarget)) found = true;
      } else if (rest == entry && line.startsWith('-')) {
        // A plain file must equal the entry with nothing after it and have a mode that starts with
        // '-', which rules out a folder or link of the same name.
        found = true;
      }
    }
    EXPECT_TRUE(found) << list.out.toStdString();
  }
}

struct ControlCase {
  const char* package;
  const char* field;
  const char* contains;
};
// Each case checks one substring of one control field; "zund-common (= " requires a dependency on
// one exact version of the shared package.
const ControlCase kControl[] = {
    {"gathex", "Depends", "zund-common (= "},
    {"gathex", "Depends", "libmariadb3"},
    {"gathex", "Depends", "libqt6core6"},
    {"gathex", "Depends", "adduser"},
    {"bridgell", "Depends", "libqt6network6"},
    {"bridgell", "Depends", "ca-certificates"},
    {"xqm6", "Depends", "libqt6keychain1"},
    {"xqm6", "Depends", "libxlsxwriter"},
    {"migrato", "Depends", "firebird3.0-server-core"},
    {"tabulon", "Depends", "libqt6charts6"},
    {"tabulon", "Depends", "libqt6qml6"},
    {"zund-common", "Architecture", "all"},
    {"zund-common", "Depends", "mariadb-client"},
};

TEST_F(PackagesTest, DependOnDebianLibraries) {
  for (const ControlCase& c : kControl) {
    SCOPED_TRACE(std::string(c.package) + " " + c.field);
    // -f prints only the named field, so the substring cannot match elsewhere in the control file.
    const CmdRun r = run("dpkg-deb", {"-f", deb(c.package), c.field});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.contains))) << r.out.toStdString();
  }
}

// The services: hardened, restarted after a crash, and given the time their own shutdown takes.
TEST_F(PackagesTest, ServiceUnitsAreHardened) {
  struct Case {
    const char* package;
    QStringList lines;
  };
  // The receiving server's shutdown waits up to 30 s for its listeners and then up to
  // kCloseConnectionsLimitMs for the terminal connections; systemd must not kill it sooner.
  const int gathexStop = (30000 + TServerSpine::kCloseConnectionsLimitMs) / 1000;
  // Each expected line must appear whole in the unit, so a changed value or an extra option on the
  // same line fails.
  const Case cases[] = {
      {"gathex",
       {"User=gathex", "Restart=on-failure", "UMask=0077", "ProtectSystem=strict", "NoNewPrivileges=true",
        "ReadWritePaths=/etc/gathex /var/log/gathex /var/lib/gathex /run/gathex",
        "ExecStart=/opt/gathex/gathex --headless --ini=/etc/gathex/Server.ini"}},
      {"bridgell",
       {"User=bridgell", "Restart=on-failure", "UMask=0077", "ProtectSystem=strict", "NoNewPrivileges=true",
        "ReadWritePaths=/var/log/bridgell", "ExecStart=/opt/bridgell/bridgell --config /etc/bridgell/Bridgell.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    const QString root = extracted(c.package);
    ASSERT_FALSE(root.isEmpty());
    const QString unit = readFile(root + "/lib/systemd/system/" + c.package + ".service");
    const QStringList lines = unit.split('\n');
    // The unit is split on line breaks and compared line by line, so a directive that is only
    // commented out or indented does not count.
    for (const QString& l : c.lines) EXPECT_TRUE(lines.contains(l)) << l.toStdString();
    // The maintainer scripts make the system user and the owner-only settings file.
    const QString postinst = root + "/DEBIAN/postinst";
    // The extracted postinst must carry its execute bit.
    EXPECT_TRUE(QFileInfo(postinst).isExecutable());
    EXPECT_TRUE(readFile(postinst).contains(QStringLiteral("adduser --system")));
    EXPECT_TRUE(readFile(postinst).contains(QStringLiteral("-m 0600")));
  }
  const QString unit = readFile(extracted("gathex") + "/lib/systemd/system/gathex.service");
  // stop stays 0 without a TimeoutStopSec line, which fails the check below. The value is read as
  // whole seconds after the 15-character key, so a suffixed value such as 90s reads as 0.
  int stop = 0;
  for (const QString& l : unit.split('\n'))
    if (l.startsWith("TimeoutStopSec=")) stop = l.mid(15).toInt();
  // Strictly greater: if kCloseConnectionsLimitMs were 30000, gathexStop would be 60 and the unit
  // would need 61 or more.
  EXPECT_GT(stop, gathexStop);
}

// The desktop entries start what the packages install.
TEST_F(PackagesTest, DesktopEntriesNameInstalledPrograms) {
  struct Case {
    const char* package;
    const char* exec;
  };
  for (const Case& c : {Case{"gathex", "gathex-tray"}, Case{"xqm6", "xqm6"}, Case{"migrato", "migrato"},
                      Case{"tabulon", "tabulon"}}) {
    SCOPED_TRACE(c.package);
    const QString root = extracted(c.package);
    const QString entry = readFile(root + "/usr/share/applications/" + c.package + ".desktop");
    // The trailing line break makes Exec and Icon match whole values, so Exec=xqm6-old would not
    // pass for xqm6.
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=%1\n").arg(c.exec))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Icon=%1\n").arg(c.package)));
    const QFileInfo exec(root + "/usr/bin/" + c.exec);
    // A link counts even if its target lies outside this root; a plain file must be executable.
    EXPECT_TRUE(exec.isSymLink() || exec.isExecutable()) << exec.filePath().toStdString();
  }
}

// The installed server, from the extracted files and the packaged example settings, starts
// headless against a database, takes terminal connections and stops in order.
TEST_F(PackagesTest, InstalledGathexStartsHeadless) {
  // A real database for the server, whose object 9999 is the heartbeat row checked below.
  TestDatabase db("packages");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  const QString root = extracted("gathex");
  const QString program = root + "/opt/gathex/gathex";
  ASSERT_TRUE(QFileInfo(program).isExecutable());
  // --version must succeed before any settings exist; a missing shared library would already fail
  // here.
  EXPECT_EQ(run(program, {"--version"}).code, 0);

  // The heartbeat date is moved far back, so only a write by this server can bring it past 2001.
  ASSERT_TRUE(db.conn().exec("update obj set d1 = '2000-01-01' where id = 9999"));
  QTemporaryDir work;
  GathexProcess server(program, work.path());
  // The packaged example is the starting settings file, as an installation would have it, before
  // writeIni is called with this database and port.
  ASSERT_TRUE(QFile::copy(root + "/usr/share/gathex/Server.ini.example", server.iniPath()));
  // Owner-only read and write, the mode the postinst checked above asks for.
  QFile::setPermissions(server.iniPath(), QFile::ReadOwner | QFile::WriteOwner);
  const int port = FreeLoopbackPort();
  ASSERT_TRUE(server.writeIni(db.params(), port));
  ASSERT_TRUE(server.start());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && server.running() && !LoopbackPortAccepts(port)) QThread::msleep(100);
  // An accepting port marks a finished start. The wait also ends if the process exits, and then
  // its error output shows why.
  ASSERT_TRUE(LoopbackPortAccepts(port)) << server.errorOutput().toStdString();
  // The heartbeat of object 9999 says it runs against this database.
  const QString beat = "select count(*) from obj where id = 9999 and d1 > '2001-01-01'";
  while (t.elapsed() < 30000 && db.scalar(beat) < 1) QThread::msleep(200);
  EXPECT_EQ(db.scalar(beat), 1);
  // 60 s covers the full stop sequence whose length the unit's timeout was checked against.
  EXPECT_TRUE(server.terminate(60000)) << server.errorOutput().toStdString();
  // The main start and stop lines reach the journal through the standard error stream.
  const QString err = server.errorOutput();
  EXPECT_TRUE(err.contains(QString::fromUtf8(kStartedText))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("END: завершение работы"))) << err.toStdString();
}

}  // namespace
