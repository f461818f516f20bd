/*
 * Creates a throwaway set of certificates in a temporary folder by running the openssl command
 * line. The constructor chains each step with &&, so the first failure stops the rest and leaves
 * its message in m_error, and ok() is true only if every step succeeded. An AES-256 encrypted copy
 * of the client key is made last.
 */
#include "tests/bridgell/testpki.h"

#include <QFile>
#include <QProcess>

TTestPki::TTestPki() {
  if (!m_dir.isValid()) {
    m_error = QStringLiteral("no temporary folder");
    return;
  }
  m_ok = makeCa("ca") && makeLeaf("server", "ca", true) && makeLeaf("client", "ca", false) &&
         makeCa("rogue-ca") && makeLeaf("rogue-server", "rogue-ca", true) &&
         run({"pkey", "-in", "client.key", "-aes256", "-passout", QStringLiteral("pass:") + kEncryptedKeyPassword, "-out",
              "client-enc.key"});
}

bool TTestPki::run(const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(m_dir.path());
  p.start(QStringLiteral("openssl"), args);
  // A run that times out after 60 seconds, crashes or exits non-zero fails, and m_error records
  // the command and openssl's standard error.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    m_error = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return false;
  }
  return true;
}

bool TTestPki::makeCa(const QString& name) {
  return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
              name + ".crt", "-days", "2", "-subj", "/CN=" + name + " test CA", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TTestPki::makeLeaf(const QString& name, const QString& ca, bool server) {
  QFile ext(path(name + ".ext"));
  if (!ext.open(QIODevice::WriteOnly)) return false;
  ext.write("basicConstraints=CA:FALSE\n");
  if (server) {
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
  } else {
    ext.write("extendedKeyUsage=clientAuth\n");
  }
  ext.close();
  return run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
              "-subj", "/CN=" + QString(server ? "127.0.0.1" : name)}) &&
         run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
              "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", name + ".ext"});
}
