#pragma once
#include <QString>

#include "gathex/net/terminallistener.h"
#include "gathex/net/vistrel5connection.h"

// The Vistrel-5 listener. Design: a thread per connection with blocking reads in short slices
// and a 256 KiB stack; the dialogue is a strict command/answer sequence, which reads plainly as
// sequential code, and thousands of mostly idle threads cost little more than their stacks.
class TVistrel5Server : public TTerminalListener {
 public:
  explicit TVistrel5Server(TLogger& log);
  ~TVistrel5Server() override;

  bool start(const TVistrel5Settings& settings, const QString& bindAddress = "0.0.0.0",
             QString* error = nullptr);

 protected:
  void countChanged(int count) override;

 private:
  TVistrel5Settings m_settings;
};
