#pragma once
#include <QObject>
#include <QTimer>

class QLabel;
class QPushButton;
struct TFeedContext;

// The alarm tab's hand-over of one alarm to the object's Dovuz-Reviveda gateway: the button is
// offered only in DovuzMode for an alarm that may be sent by hand (not yet handled, the object has
// a gateway, the message converts, the type is not sent automatically); a failure shows the red
// text for 15 s.
class TDovuzHandOver : public QObject {
  Q_OBJECT
 public:
  TDovuzHandOver(const TFeedContext* ctx, QPushButton* button, QLabel* error, QObject* parent = nullptr);

  // The selected alarm changed (0 = none).
  void setAlarm(qint64 sgnId);
  // The button: builds and queues the message. False when it could not.
  bool send();
  // An alarm of another operator: the button stays but is disabled.
  void setAllowed(bool on);

  QTimer TimerHideArugsError;

 private:
  const TFeedContext* m_ctx;
  QPushButton* m_button;
  QLabel* m_error;
  qint64 m_sgnId = 0;
};
