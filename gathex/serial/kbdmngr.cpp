/*
 * Keeps the devices of one bus and polls them round-robin through a shared bus worker. next()
 * picks the device, poll() asks it for an event with the H command, and deleteRequest() asks for
 * deletion of what was read. The last raw reply is kept between calls so poll() can log it after a
 * failed request.
 */
#include "gathex/serial/kbdmngr.h"

#include "gathex/serial/rs485reply.h"
#include "gathex/serial/serialtext.h"
#include "shared/log/logger.h"

TKBD* TKBDMngr::next() {
  if (m_devices.empty()) return nullptr;
  // With three devices the cursor gives 0, 1, 2, then restarts at 0 when it reaches 3; devices
  // added later join the cycle.
  if (m_cursor >= m_devices.size()) m_cursor = 0;
  return m_devices[m_cursor++].get();
}

bool TKBDMngr::deviceRequest(char letter, int address, QString* payload) {
  QByteArray reply;
  if (!m_worker.request(BusCommand(letter, address), reply, false, replyTimeoutMs, tries, "OK")) {
    m_lastReply = reply;
    return false;
  }
  m_lastReply = reply;
  // A reply from another address counts as no answer, though m_lastReply still holds it for
  // logging.
  if (BusReplyAddress(reply) != address) return false;
  if (payload) *payload = BusReplyPayload(reply);
  return true;
}

bool TKBDMngr::deleteRequest(char letter, int address, bool checkAddress) {
  QByteArray reply;
  const bool ok = m_worker.request(BusCommand(letter, address), reply, false, replyTimeoutMs, tries, "OK");
  if (!ok || !checkAddress) return ok;
  return BusReplyAddress(reply) == address;
}

bool TKBDMngr::poll(TKBD& device) {
  // Events are cleared first, so a failed, empty or dropped poll leaves the device with nothing to
  // store.
  device.setEvents(QString());
  QString payload;
  if (!deviceRequest('H', device.address(), &payload)) {
    QString shown = StripCrLf(QString::fromLatin1(m_lastReply));
    if (!shown.isEmpty()) m_log.WriteLine(QStringLiteral("Пришло: \"") + shown + QLatin1Char('"'));
    return false;
  }
  // NONE in any letter case means the device answered with no event.
  if (payload.startsWith(QLatin1String("NONE"), Qt::CaseInsensitive)) return true;
  m_log.WriteLine(QStringLiteral("Получили событие: ") + payload);
  if (!IsBusEventPayload(payload)) return true;  // dropped, nothing to delete
  device.setEvents(payload);
  return true;
}
