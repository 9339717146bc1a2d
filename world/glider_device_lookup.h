#pragma once
// Asking the OGN device database again about a glider that was not in it when its report arrived:
// the owner may have asked not to be tracked (the world drops the track and the history forgets
// it), or the database now knows the device (its registration, competition number and model are
// filled in and the track recorded again).
//
// The device database and its privacy rules belong to the OGN feed; the world reaches them
// through QelGliderDevices, which that feed implements over its shared database.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "model/records/glider.h"
#include "model/source_config.h"
#include "world/history_events.h"
#include "world/track_table.h"
#include "world/world_effects.h"

class QelTrackPointBudget;

class QelGliderDevices {
 public:
  // What applying the database's entries to a glider decided.
  enum class Decision { pass, stealth, noTracking, notTracked, waitingForDatabase };

  // The entries the database lists for one device key, opaque to the world.
  class Entries {
   public:
    virtual ~Entries() = default;
    virtual bool isEmpty() const = 0;
    // Applies the entries to the glider record in place: notTracked when an entry says the device
    // is not to be tracked; otherwise the glider is marked as found and its registration,
    // competition number and model are filled in (shown) or cleared (not shown).
    virtual Decision apply(const std::string& key, QelGlider& glider, bool showsRegistrations) const = 0;
  };

  virtual ~QelGliderDevices() = default;

  // The device key of a target, upper-cased: from a sender of a three-letter address-type prefix
  // and six hexadecimal digits, or the glider's address and address type; nothing otherwise.
  virtual std::optional<std::string> deviceKey(std::string_view sender,
                                               const std::optional<std::string>& address,
                                               std::optional<int64_t> addressType) const = 0;
  // Asks the database's look-up service about `key` at `time`; `done` runs on the main thread
  // with what it found (never null; empty when nothing is known).
  virtual void lookup(const std::string& key, QelDate time,
                      std::function<void(std::shared_ptr<const Entries>)> done) = 0;

  // Reads the cached database file when nothing is loaded yet; answers whether the contents are
  // loaded. May run off the main thread.
  virtual bool loadCached() = 0;
  virtual bool isLoaded() const = 0;
  // The entries filed under an upper-cased key in the loaded contents (never null).
  virtual std::shared_ptr<const Entries> cachedEntries(const std::string& key) const = 0;
};

// Whether the source's registrations are to be shown: its internet options' (or its feed's
// default options') `showsRegistrations` for an internet source; true otherwise and without a
// configuration.
bool qelShowsRegistrations(const QelNetworkConfig* config);

class QelGliderDeviceLookup {
 public:
  struct Environment {
    std::shared_ptr<QelGliderDevices> devices;
    // The world's state the look-up reads and changes; all required, all main thread.
    QelTrackTable* tracks = nullptr;
    QelTrackWrittenTimes* trackWritten = nullptr;
    QelTrackPointBudget* pointBudget = nullptr;
    QelHistoryEvents* historyEvents = nullptr;
    QelOgnSendersByAddress* ognSendersByAddress = nullptr;
    std::function<std::vector<QelNetworkConfig>()> configs;
    std::function<bool()> isTerminating;
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    QelWorldEffects effects;
  };

  explicit QelGliderDeviceLookup(Environment environment);
  ~QelGliderDeviceLookup();

  QelGliderDeviceLookup(const QelGliderDeviceLookup&) = delete;
  QelGliderDeviceLookup& operator=(const QelGliderDeviceLookup&) = delete;

  // checkDeviceDatabase(trackKey:): looks up the glider filed under `trackKey` when it is a glider
  // (not a receiver station) that was looked up before and not found, and applies the answer.
  // Every reason not to act simply ends it; an answer arriving after this object is gone is
  // dropped.
  void checkDeviceDatabase(const std::string& trackKey);

 private:
  void applyAnswer(const std::string& trackKey, const std::string& key,
                   const QelGliderDevices::Entries& entries);

  Environment environment_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
