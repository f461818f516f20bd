#pragma once
#include <QString>
#include <QTemporaryDir>

// Certificates made at test time with the openssl command line: a CA, a gateway certificate
// for 127.0.0.1/localhost signed by it, a client certificate signed by it, and a second CA with
// a gateway certificate of its own (one the service must refuse).
class TTestPki {
 public:
  TTestPki();
  bool ok() const { return m_ok; }
  QString error() const { return m_error; }
  QString path(const QString& name) const { return m_dir.filePath(name); }

  QString caCert() const { return path("ca.crt"); }
  QString serverCert() const { return path("server.crt"); }
  QString serverKey() const { return path("server.key"); }
  QString clientCert() const { return path("client.crt"); }
  QString clientKey() const { return path("client.key"); }
  // The client key encrypted (AES-256) with kEncryptedKeyPassword.
  QString clientKeyEncrypted() const { return path("client-enc.key"); }
  static constexpr const char* kEncryptedKeyPassword = "s3cret-key-7";
  QString rogueServerCert() const { return path("rogue-server.crt"); }
  QString rogueServerKey() const { return path("rogue-server.key"); }

 private:
  bool run(const QStringList& args);
  bool makeCa(const QString& name);
  bool makeLeaf(const QString& name, const QString& ca, bool server);

  QTemporaryDir m_dir;
  bool m_ok = false;
  QString m_error;
};
