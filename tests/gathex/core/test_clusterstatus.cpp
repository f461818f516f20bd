/*
 * Checks the cluster status record, a 12-byte little-endian encoding of the cluster number,
 * Vistrel5Connections, SocketsCount and Vistrel5ListenPort. The service answers that record over
 * TCP for each byte 01 a client sends, and also sends it as a datagram to a loopback UDP port. The
 * fixture sets the globals the service encodes and binds a UDP socket on a free port. It then
 * starts the service on a free TCP port aimed at that socket, so every test expects the same
 * kExpected bytes.
 */
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "gathex/core/clusterstatus.h"
#include "gathex/settings/globalsettings.h"
#include "gathex/core/serverstate.h"

namespace {

// Reads what arrives within ms.
QByteArray readFor(QTcpSocket& s, int ms) {
  // Keeps reading for the whole window even after data arrives, so a late or extra answer is
  // caught. Each wait gets at least 1 ms.
  QByteArray got;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (s.waitForReadyRead(qMax<qint64>(1, ms - t.elapsed()))) got += s.readAll();
  }
  return got;
}

// Stops once n bytes have arrived or after 5 s without data. It can return more than n if extra
// bytes come in the same read.
QByteArray readExactly(QTcpSocket& s, int n) {
  QByteArray got;
  while (got.size() < n && s.waitForReadyRead(5000)) got += s.readAll();
  return got;
}

class ClusterStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Global().ClusterNumber = 0x01020304;
    Global().SocketsCount = 5500;
    Vistrel5Connections = 17;
    Vistrel5ListenPort = 8081;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    QString error;
    ASSERT_TRUE(service.Start(0, "127.0.0.1", udp.localPort(), &error)) << error.toStdString();
  }
  QUdpSocket udp;
  TClusterService service;
};

// After the first two bytes: 0x01020304 as 04 03 02 01, 17 as 11 00, 5500 (0x157C) as 7C 15 and
// 8081 (0x1F91) as 91 1F, matching the values SetUp gives the service.
const QByteArray kExpected = QByteArray::fromHex("da2a" "04030201" "1100" "7c15" "911f");

}  // namespace

TEST(ClusterStatus, TwelveBytesLittleEndian) {
  EXPECT_EQ(BuildClusterStatus(0x01020304, 17, 5500, 8081), kExpected);
  EXPECT_EQ(BuildClusterStatus(1, 0, 1, 0).size(), 12);
}

TEST_F(ClusterStatusTest, AnswersOnlyTheByte01) {
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(service.TcpPort()));
  ASSERT_TRUE(client.waitForConnected(5000));
  // None of these bytes is 01, so none of them may get an answer within 500 ms.
  client.write(QByteArray::fromHex("00 02 ff 31"));
  client.flush();
  EXPECT_TRUE(readFor(client, 500).isEmpty());
  client.write(QByteArray::fromHex("01"));
  EXPECT_EQ(readExactly(client, 12), kExpected);
  // Two 01 bytes in one write get two records back to back.
  client.write(QByteArray::fromHex("0101"));
  EXPECT_EQ(readExactly(client, 24), kExpected + kExpected);
}

TEST_F(ClusterStatusTest, SecondClientWaitsUntilTheFirstLeaves) {
  QTcpSocket first;
  first.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(service.TcpPort()));
  ASSERT_TRUE(first.waitForConnected(5000));
  first.write(QByteArray::fromHex("01"));
  ASSERT_EQ(readExactly(first, 12), kExpected);

  QTcpSocket second;
  second.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(service.TcpPort()));
  ASSERT_TRUE(second.waitForConnected(5000));
  second.write(QByteArray::fromHex("01"));
  second.flush();
  // The first client is still connected, so the second gets nothing yet.
  EXPECT_TRUE(readFor(second, 500).isEmpty());

  first.disconnectFromHost();
  EXPECT_EQ(readExactly(second, 12), kExpected);
}

TEST_F(ClusterStatusTest, StatusDatagramArrivesOnLoopback) {
  ASSERT_TRUE(udp.waitForReadyRead(10000));
  QByteArray datagram(udp.pendingDatagramSize(), '\0');
  udp.readDatagram(datagram.data(), datagram.size());
  EXPECT_EQ(datagram, kExpected);
}

TEST(ClusterStatusStart, FailsWithAReasonWhenThePortIsTaken) {
  TClusterService first;
  QString error;
  // Port 0 takes any free TCP port; 9 is only the datagram destination.
  ASSERT_TRUE(first.Start(0, "127.0.0.1", 9, &error));
  TClusterService second;
  EXPECT_FALSE(second.Start(first.TcpPort(), "127.0.0.1", 9, &error));
  EXPECT_FALSE(error.isEmpty());
  // A host string that is no address fails as well.
  EXPECT_FALSE(second.Start(0, "not an address", 9, &error));
}
