#pragma once
#include <QString>
#include <stdexcept>

// The kinds of failure that end a terminal connection. They unwind the dialogue inside its own
// thread only; the connection thread catches every one of them.
class TTerminalError : public std::runtime_error {
 public:
  explicit TTerminalError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
  QString text() const { return m_text; }

 private:
  QString m_text;
};

// Sending or receiving failed.
class TCommException : public TTerminalError {
 public:
  using TTerminalError::TTerminalError;
};
// The terminal stayed silent too long.
class TCommTimeOutException : public TTerminalError {
 public:
  using TTerminalError::TTerminalError;
};
// No object code.
class TObjAskException : public TTerminalError {
 public:
  using TTerminalError::TTerminalError;
};
// Bad data from the terminal.
class TMyException : public TTerminalError {
 public:
  using TTerminalError::TTerminalError;
};
// The database failed.
class TDBException : public TTerminalError {
 public:
  using TTerminalError::TTerminalError;
};
// An event could not be committed: nothing of it may be acknowledged. A channel that can say
// "not accepted" (NACK) does so and goes on; elsewhere it ends the connection as a database error.
class TStoreFailed : public TDBException {
 public:
  using TDBException::TDBException;
};
