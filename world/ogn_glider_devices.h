#pragma once
// The OGN device database as the world and the history ask it about gliders: device keys, the
// entries listed for a key and single-address look-ups, over the one database the OGN readers
// load and refresh. A key is "TYPE:ADDRESS" in upper case (the type may be empty); the privacy
// rules applied to the entries are the OGN feed's own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/executor.h"
#include "feeds/ogn/decoders/ogn_device_database.h"
#include "history/history_recorder_privacy.h"
#include "world/glider_device_lookup.h"

namespace qel_ogn_devices {
// The key of a target, or nothing when no address can be found for it.
std::optional<std::string> deviceKey(std::string_view sender, const std::optional<std::string>& address,
                                     std::optional<int64_t> addressType);
}  // namespace qel_ogn_devices

class QelOgnGliderDevices final : public QelGliderDevices {
 public:
  // `mainThread` runs the answers of look-ups, which ask the service through the database's
  // asynchronous transport (on the calling thread's event loop: the main thread's).
  QelOgnGliderDevices(std::shared_ptr<QelOgnDeviceDatabase> database, std::shared_ptr<QelExecutor> mainThread);

  std::optional<std::string> deviceKey(std::string_view sender, const std::optional<std::string>& address,
                                       std::optional<int64_t> addressType) const override;
  void lookup(const std::string& key, QelDate time,
              std::function<void(std::shared_ptr<const Entries>)> done) override;
  bool loadCached() override;
  bool isLoaded() const override;
  std::shared_ptr<const Entries> cachedEntries(const std::string& key) const override;

 private:
  std::shared_ptr<QelOgnDeviceDatabase> database_;
  std::shared_ptr<QelExecutor> mainThread_;
};

class QelOgnHistoryGliderDevices final : public QelHistoryGliderDevices {
 public:
  explicit QelOgnHistoryGliderDevices(std::shared_ptr<QelOgnDeviceDatabase> database);

  void loadCached() override;
  bool isLoaded() const override;
  std::vector<Entry> entries(const std::string& key) const override;
  std::optional<std::string> deviceKey(std::string_view senderIdentifier, const std::optional<std::string>& address,
                                       std::optional<int64_t> addressType) const override;

 private:
  std::shared_ptr<QelOgnDeviceDatabase> database_;
};
