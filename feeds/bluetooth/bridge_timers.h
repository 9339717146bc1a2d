#pragma once
// Waits on the main thread for the Bluetooth bridge: the link's reconnect wait, a CONNECT's
// time-out and a bridge reader's retry. The application's follow the system clock through QTimer;
// tests put waits of a manual clock in their place. Main thread only; the work runs there.

#include <cstdint>
#include <functional>
#include <memory>

class QelBridgeTimers {
 public:
  using Token = uint64_t;

  virtual ~QelBridgeTimers() = default;
  // Runs `work` once `seconds` have passed.
  virtual Token schedule(double seconds, std::function<void()> work) = 0;
  // Drops a wait that has not run; nothing for one that ran or was dropped.
  virtual void cancel(Token token) = 0;

  // The application's, on the Qt main thread.
  static std::shared_ptr<QelBridgeTimers> mainThread();
};
