#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;

// The error window: picture, the text, "Ok" and "Выход из программы". Closing it saves a
// screenshot of the desktop into exceptions/.
class Tform_error : public QDialog {
  Q_OBJECT
 public:
  explicit Tform_error(const QString& text, QWidget* parent = nullptr);
  // The file the last close wrote (empty when none).
  QString screenshotFile() const { return m_shot; }

 protected:
  void done(int r) override;

 private:
  void saveScreenshot();
  QString m_shot;
  bool m_saved = false;
};

// The application-wide error hook: a friendly text from lib/exceptions.txt in a warning box,
// otherwise the error window.
void ReportError(const QString& error, QWidget* parent = nullptr);
// Where errors go instead of the windows (tests); an empty function restores the windows.
void SetErrorSink(std::function<void(const QString&)> sink);
// Routes exceptions thrown inside event handlers to ReportError (the program keeps running).
bool NotifyGuard(const std::function<bool()>& deliver);
