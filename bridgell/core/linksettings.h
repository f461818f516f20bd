#pragma once
#include <QSsl>
#include <QString>

struct TConfig;
struct TBridgellTimings;

// What a gateway link takes from the service's settings.
struct TLinkSettings {
  QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater;
  QString guid;                     // the station's own
  bool replaceUnknownGuid = false;  // a message without a source takes the station's guid
  int failCount = 3;                // refusals after which a message is given up
  int alivePeriodMs = 20000;        // keep-alive when the link is idle
  QString keyPasswordFile;          // where the client keys' passwords are (empty: none)

  static TLinkSettings From(const TConfig& config, const TBridgellTimings& timings);
};
