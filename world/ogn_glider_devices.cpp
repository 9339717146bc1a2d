/*
 * Answers questions about a glider's device entries from one OGN device database, for the world
 * and for the history. Both sides first turn a sender and address into a text key with the same
 * function, then hand that key back to get entries. The database is searched by the address half
 * alone; the world's side passes the type half to the privacy rules when they are applied. Cached
 * entries are returned at once, while a look-up may go through a request and delivers its answer
 * on an executor.
 */
#include "world/ogn_glider_devices.h"

#include <utility>

#include "common/text.h"
#include "feeds/ogn/decoders/ogn_privacy.h"

namespace {

struct SplitKey {
  std::optional<std::string> deviceType;
  std::string address;
};

// Splits at the first colon, undoing deviceKey: "A:DD1234" gives type "A" and address "DD1234",
// ":DD1234" gives no type, and "DD1234" without a colon is taken whole as the address.
SplitKey splitKey(const std::string& key) {
  const size_t colon = key.find(':');
  if (colon == std::string::npos) return {std::nullopt, key};
  SplitKey split{key.substr(0, colon), key.substr(colon + 1)};
  // deviceKey writes an unknown type as an empty string; resetting it here turns that back into
  // "no type" for the privacy rules.
  if (split.deviceType->empty()) split.deviceType.reset();
  return split;
}

// Keeps the feed's enum out of the world's interface. The switch has no default, so compilers that
// warn about unhandled enumerators point here when the feed gains a decision.
QelGliderDevices::Decision worldDecision(QelOgnPrivacy::Decision decision) {
  switch (decision) {
    case QelOgnPrivacy::Decision::pass: return QelGliderDevices::Decision::pass;
    case QelOgnPrivacy::Decision::stealth: return QelGliderDevices::Decision::stealth;
    case QelOgnPrivacy::Decision::noTracking: return QelGliderDevices::Decision::noTracking;
    case QelOgnPrivacy::Decision::notTracked: return QelGliderDevices::Decision::notTracked;
    case QelOgnPrivacy::Decision::waitingForDatabase: return QelGliderDevices::Decision::waitingForDatabase;
  }
  return QelGliderDevices::Decision::pass;
}

// A fixed list of the devices found for one address. It owns its entries and is handed out as
// shared_ptr<const>, so it can cross threads and be kept after the database has changed.
class DeviceEntries final : public QelGliderDevices::Entries {
 public:
  explicit DeviceEntries(std::vector<QelOgnDevice> entries) : entries_(std::move(entries)) {}
  bool isEmpty() const override { return entries_.empty(); }
  QelGliderDevices::Decision apply(const std::string& key, QelGlider& glider,
                                   bool showsRegistrations) const override {
    // The entries were chosen by address only, so the type from the key goes along for the rules
    // to use. The glider is passed by non-const reference, so it may come back altered as well as
    // judged.
    return worldDecision(
        QelOgnPrivacy::applyDatabase(entries_, splitKey(key).deviceType, glider, showsRegistrations));
  }

 private:
  std::vector<QelOgnDevice> entries_;
};

}  // namespace

std::optional<std::string> qel_ogn_devices::deviceKey(std::string_view sender,
                                                      const std::optional<std::string>& address,
                                                      std::optional<int64_t> addressType) {
  const auto key = QelOgnPrivacy::deviceKey(sender, address, addressType);
  if (!key.address) return std::nullopt;
  // The whole key is upper-cased, so "a" with "dd1234" and "A" with "DD1234" both become
  // "A:DD1234" and count as one device. Without a type the colon stays, giving ":DD1234".
  return qelAsciiUpper(key.deviceType.value_or("") + ":" + *key.address);
}

QelOgnGliderDevices::QelOgnGliderDevices(std::shared_ptr<QelOgnDeviceDatabase> database,
                                         std::shared_ptr<QelExecutor> mainThread)
    : database_(std::move(database)), mainThread_(std::move(mainThread)) {}

std::optional<std::string> QelOgnGliderDevices::deviceKey(std::string_view sender,
                                                          const std::optional<std::string>& address,
                                                          std::optional<int64_t> addressType) const {
  return qel_ogn_devices::deviceKey(sender, address, addressType);
}

void QelOgnGliderDevices::lookup(const std::string& key, QelDate time,
                                 std::function<void(std::shared_ptr<const Entries>)> done) {
  // The service is asked through the database's asynchronous transport, so nothing waits for it.
  // The answer holds only the database and the executor, so it may outlive the world that asked.
  const std::string address = splitKey(key).address;
  const auto answer = [mainThread = mainThread_, done = std::move(done)](std::vector<QelOgnDevice> found) {
    // The devices are wrapped before posting, so the closure shares one list instead of copying it
    // whenever the closure is copied.
    mainThread->post([found = std::make_shared<const DeviceEntries>(std::move(found)), done] { done(found); });
  };
  const auto request = database_->lookupRequest(address, time);
  // Without a request the asker still gets an answer: an empty entries object, posted through the
  // executor like a fetched one, so `done` needs no second path.
  if (!request) {
    answer({});
    return;
  }
  // The closure holds the database by shared_ptr, which keeps it alive until the response arrives.
  // The same `time` is used for the request and for recording its answer, however long the fetch
  // took.
  database_->fetchAsync(*request, [database = database_, address, time,
                                   answer](QelOgnDeviceDatabase::Response response) {
    answer(database->lookupAnswered(address, response, time));
  });
}

bool QelOgnGliderDevices::loadCached() { return database_->loadCached(); }

bool QelOgnGliderDevices::isLoaded() const { return database_->isLoaded(); }

// Returns an object even when nothing is listed for the address, so callers test isEmpty() rather
// than the pointer.
std::shared_ptr<const QelGliderDevices::Entries> QelOgnGliderDevices::cachedEntries(const std::string& key) const {
  return std::make_shared<const DeviceEntries>(database_->entries(splitKey(key).address));
}

QelOgnHistoryGliderDevices::QelOgnHistoryGliderDevices(std::shared_ptr<QelOgnDeviceDatabase> database)
    : database_(std::move(database)) {}

// The history's interface returns nothing here, so the database's result is dropped and success is
// learned through isLoaded().
void QelOgnHistoryGliderDevices::loadCached() { database_->loadCached(); }

bool QelOgnHistoryGliderDevices::isLoaded() const { return database_->isLoaded(); }

// Reduces each device to its two privacy flags, in the database's order. The type half of the key
// plays no part: "A:DD1234" and "B:DD1234" give the same list.
std::vector<QelHistoryGliderDevices::Entry> QelOgnHistoryGliderDevices::entries(const std::string& key) const {
  std::vector<Entry> entries;
  for (const QelOgnDevice& device : database_->entries(splitKey(key).address))
    entries.push_back(Entry{device.tracked, device.identified});
  return entries;
}

std::optional<std::string> QelOgnHistoryGliderDevices::deviceKey(std::string_view senderIdentifier,
                                                                 const std::optional<std::string>& address,
                                                                 std::optional<int64_t> addressType) const {
  return qel_ogn_devices::deviceKey(senderIdentifier, address, addressType);
}
