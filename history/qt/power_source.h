#pragma once
// The power source that the recording activity reads and watches. One real implementation
// (QelSystemPowerSource, over UPower); tests put a fake behind the same interface.

#include <functional>

class QelPowerSource {
 public:
  // Called on the main thread after the power source may have changed.
  using Handler = std::function<void()>;

  virtual ~QelPowerSource() = default;

  // False only when the system says the computer runs on battery; power information that cannot
  // be read counts as external power.
  virtual bool isOnExternalPower() const = 0;
  // Starts watching for changes; does nothing while a watch runs. When no watch can be made,
  // nothing is watched and the handler is dropped.
  virtual void startWatching(Handler handler) = 0;
  // Stops the watch and drops its handler; harmless when nothing is watched.
  virtual void stopWatching() = 0;
};
