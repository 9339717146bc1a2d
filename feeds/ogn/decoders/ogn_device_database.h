#pragma once
// The OGN device database: the service's list of tracking devices with their owners' consent
// flags, kept for the whole process and asked for every OGN report.
//
// The list is downloaded whole when a reader starts and the last good download is a day old (or
// nothing is loaded), never before the state's `notBefore`, which a failure puts an hour ahead (or
// as far as the service's Retry-After asks, read as every HTTP client reads it). The last good
// body is kept as "ddb.json" and the record of attempts as "state.json" (times in seconds since
// 2001) in the cache folder; both are replaced atomically. A body or file larger than
// kMaxBodyBytes is refused and the previous list stays in use, and so does the saved list with its
// downloaded time after any failure (a transfer cut short among them). A download cancelled because
// its reader stops is no failure: it is not recorded and holds back no later download.
//
// An address missing from the list may be asked of the service alone: at most once an hour per
// address, and, so that hundreds of unknown gliders never flood a volunteer-run service, at most
// one such request every kLookupSpacing seconds in all.
//
// The HTTP transport is given as a function (`Fetch`), called synchronously on the caller's
// thread, and for look-ups asked from the main thread in an asynchronous form (`AsyncFetch`); the
// network layer above supplies both over HTTPS. Every member may be called from any thread: the
// list, the state, the look-up times and the busy flag each have a lock of their own, held only
// to read, copy or swap; parsing, files and the network run outside every lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "feeds/ogn/decoders/ogn_device.h"

struct QelOgnDeviceDatabaseError {
  enum class Kind { http, waiting, unreadable, cancelled, transport };
  Kind kind = Kind::unreadable;
  int status = 0;      // http
  QelDate until;       // waiting
  std::string reason;  // transport
  friend bool operator==(const QelOgnDeviceDatabaseError&, const QelOgnDeviceDatabaseError&) = default;
};

class QelOgnDeviceDatabase {
 public:
  static constexpr double kDownloadInterval = 86400;
  static constexpr double kFailureDelay = 3600;
  static constexpr double kLookupInterval = 3600;
  static constexpr double kLookupSpacing = 5;
  static constexpr double kDownloadTimeout = 60;
  static constexpr double kLookupTimeout = 20;
  static constexpr size_t kMaxBodyBytes = size_t(64) << 20;

  struct State {
    std::optional<QelDate> downloaded;
    std::optional<int64_t> count;
    std::optional<QelDate> lastAttempt;
    std::optional<QelDate> notBefore;
    std::optional<std::string> lastError;
    friend bool operator==(const State&, const State&) = default;

    QelJsonValue toJson() const;
    // Missing or wrongly typed members are absent; nothing for a text that is no JSON object.
    static std::optional<State> fromJson(std::string_view text);
  };

  struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 0;
    bool allowsExpensive = false;  // a metered network may be used
    // Set when the asker no longer waits: the transport ends the request as cancelled.
    std::shared_ptr<const std::atomic<bool>> cancelled;
  };
  struct Response {
    // answered: the transfer ended well, with a status and its whole body; a transfer that ended
    // in an error or short of its announced length has failed, whatever status came first.
    enum class Outcome { answered, cancelled, failed, notHttp };
    Outcome outcome = Outcome::answered;
    int status = 0;
    std::string body;
    std::optional<std::string> retryAfter;  // the "Retry-After" header's value
    std::string failure;                    // a failed transport's description
  };
  using Fetch = std::function<Response(const Request&)>;
  // The transport's asynchronous form: `done` gets the answer later, on the thread whose event
  // loop the transport runs on.
  using AsyncFetch = std::function<void(const Request&, std::function<void(Response)> done)>;
  // A look-up that found entries names its address; a download names none.
  using ChangeObserver = std::function<void(const std::optional<std::string>& address)>;

  // `folder` empty: nothing is read from or written to disk. "state.json" is read here.
  // `asyncFetch` null: asynchronous look-ups are answered inline through `fetch`.
  QelOgnDeviceDatabase(std::filesystem::path folder, std::string downloadUrl, Fetch fetch,
                       AsyncFetch asyncFetch = nullptr);

  QelOgnDeviceDatabase(const QelOgnDeviceDatabase&) = delete;
  QelOgnDeviceDatabase& operator=(const QelOgnDeviceDatabase&) = delete;

  // The service's host when the settings name none.
  static constexpr std::string_view kDefaultHost = "ddb.glidernet.org";
  // The whole-list address on `host`; the path and the query are the service's own.
  static std::string downloadUrl(std::string_view host);

  // Whether a list is loaded, after loading "ddb.json" when none is.
  bool loadCached();
  // Loads the cache, then downloads when due and no other download runs; failures end in the
  // state only.
  // `cancelled` (may be null) ends a running download early, as a cancellation.
  void refresh(bool allowsExpensive, QelDate now, std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);
  bool isDownloadDue(QelDate now) const;
  // One download attempt; nothing on success.
  std::optional<QelOgnDeviceDatabaseError> download(bool allowsExpensive, QelDate now,
                                                    std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);
  // The entries the service lists for one address (6 hex digits) missing from the list, merged
  // into the list; empty when nothing was asked or found. Asks through the synchronous transport.
  std::vector<QelOgnDevice> lookupAddresses(std::string_view address, QelDate now);
  // The same in two halves, for a caller that sends the request itself: the request to send
  // (nothing when nothing is to be asked: a bad address, a wait, an address asked lately; the
  // time of asking is noted here), then what the answer gives.
  std::optional<Request> lookupRequest(std::string_view address, QelDate now);
  std::vector<QelOgnDevice> lookupAnswered(std::string_view address, const Response& response, QelDate now);
  // Sends a request through the asynchronous transport (inline through the synchronous one when
  // there is none).
  void fetchAsync(const Request& request, std::function<void(Response)> done) const;

  std::optional<QelOgnDevice> device(std::string_view deviceType, std::string_view address) const;
  std::vector<QelOgnDevice> entries(std::string_view address) const;
  // device() and entries() in one look at the list.
  struct Found {
    std::optional<QelOgnDevice> device;
    std::vector<QelOgnDevice> entries;
  };
  Found find(const std::optional<std::string>& deviceType, std::string_view address) const;
  bool isLoaded() const;
  State state() const;

  void addObserver(ChangeObserver observer);

  // The entries of either form of the service's body (JSON when it starts with "{" or "[", else
  // CSV); nothing when the body is blank or its JSON is unreadable.
  static std::optional<std::vector<QelOgnDevice>> parse(std::string_view body);
  // An entry from its texts (missing: nullopt); nothing when the type or address is unusable.
  static std::optional<QelOgnDevice> makeDevice(std::optional<std::string_view> deviceType,
                                                std::optional<std::string_view> deviceId,
                                                std::optional<std::string_view> model,
                                                std::optional<std::string_view> registration,
                                                std::optional<std::string_view> competitionNumber,
                                                std::optional<std::string_view> tracked,
                                                std::optional<std::string_view> identified,
                                                std::optional<std::string_view> aircraftType);
  static std::vector<std::string> csvFields(std::string_view line);

 private:
  // The entries by address, in list order. The entry under a device key (type and address) is the
  // last of its type in its address's list: a later entry of a download replaces an earlier one,
  // and a looked-up entry replaces those of its type.
  struct Contents {
    std::unordered_map<std::string, std::vector<QelOgnDevice>> byAddress;
    bool isLoaded = false;
  };

  void install(const std::vector<QelOgnDevice>& list);
  void merge(const std::vector<QelOgnDevice>& found);
  // Sets the error and `notBefore`, and saves the state.
  void recordFailure(std::string message, QelDate now, double delay);
  void saveState(const State& state) const;
  void writeFile(const std::string& name, std::string_view bytes) const;
  void notify(const std::optional<std::string>& address);

  const std::filesystem::path folder_;
  const std::string downloadUrl_;
  const Fetch fetch_;
  const AsyncFetch asyncFetch_;

  mutable std::mutex contentsMutex_;
  Contents contents_;
  mutable std::mutex stateMutex_;
  State state_;
  mutable std::mutex lookupsMutex_;
  std::unordered_map<std::string, QelDate> lookups_;
  std::optional<QelDate> lastLookup_;
  mutable std::mutex busyMutex_;
  bool busy_ = false;
  mutable std::mutex observersMutex_;
  std::vector<ChangeObserver> observers_;
};
