#pragma once
// Keeps the GTFS static names of every feed asked for: a memory cache by feed URL (guarded by a
// mutex, only ever added to or replaced), one JSON file per feed in the folder "GTFS" of the user's
// caches directory (named by the 64-bit FNV-1a hash of the URL, "%016llx.json"), and the download.
//
// A download is a conditional GET (the ETag and Last-Modified of the last full download) over https
// only, with no HTTP cache and a 60 s time-out: 60 s without a byte end it, and so does a transfer
// that, once they have passed, has averaged too little since its start (common/qt/transfer_guard.h),
// so a server that trickles the archive cannot hold it for ever while a large one on an ordinary
// link completes. The ZIP goes to a temporary file, never into the
// store: it is read mapped, reduced to the names record, and deleted; the body is capped at
// kMaxArchiveBytes. A 304 answer renews the cached record's `downloaded` time. When expensive
// (metered) and constrained (low-data) networks are not allowed and the path is one, the download
// fails before any request. No failure removes or damages what was stored: a cache file is only
// ever replaced by a complete, atomic write.
//
// Threads: names() and save() may be called from any thread (the lock is held only for the map);
// download() may be called from any thread and does its work on the store's own thread, where the
// completion is called. A store that goes away cancels what is in flight and calls no completion
// afterwards.

#include <QtCore/QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/clock.h"
#include "common/network_path_snapshot.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "feeds/transit/url_error.h"

class QThread;

class QelGtfsStaticStore {
 public:
  using Names = std::shared_ptr<const QelGtfsStaticNames>;

  // How a download ended: the names, or the error that stopped it (a QelUrlError, a
  // QelGtfsStaticError, a QelZipReader::ZipError or a FileError).
  struct Outcome {
    Names names;
    std::exception_ptr error;
    // The error's text as the user reads it after "Couldn't download: "; empty on success.
    std::string errorDescription() const;
  };
  using Completion = std::function<void(const Outcome&)>;

  // The cache folder or a cache file could not be written.
  class FileError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static constexpr int kTimeoutMs = 60'000;

  struct Options {
    // The folder of the cache files; none: "GTFS" in the caches directory. An empty text: no
    // folder (memory only).
    std::optional<std::string> folder{};
    // Null: the shared network path.
    std::shared_ptr<QelNetworkPathProviding> path{};
    // Null: the system clock.
    std::shared_ptr<QelClock> clock{};
    // Tests only: plain http to the loopback interface is allowed as well.
    bool allowsLoopbackHttp = false;
    // The download's time-out (see above).
    int timeoutMs = kTimeoutMs;
  };

  // The largest ZIP downloaded (on disk; no entry is read larger than the ZIP reader's cap).
  static constexpr int64_t kMaxArchiveBytes = int64_t(1) << 30;

  // The process's store, made on first use and kept for the life of the process.
  static const std::shared_ptr<QelGtfsStaticStore>& shared();

  QelGtfsStaticStore();
  explicit QelGtfsStaticStore(Options options);
  ~QelGtfsStaticStore();

  QelGtfsStaticStore(const QelGtfsStaticStore&) = delete;
  QelGtfsStaticStore& operator=(const QelGtfsStaticStore&) = delete;

  // The cached names of a feed: from memory, else from its cache file (then kept in memory); null
  // when there is neither or the file cannot be read or decoded. A miss is not remembered.
  Names names(const std::string& url) const;
  // Fetches and stores the names of a feed; `done` (may be empty) gets the outcome on the store's
  // thread.
  void download(const std::string& url, bool allowsExpensiveNetworkAccess, Completion done = {});
  // Puts the names into the memory cache and writes their file; throws FileError when the folder
  // or the file cannot be written (the memory cache keeps the new names all the same).
  void save(Names names);

  // The cache file of a feed URL; none without a folder.
  std::optional<std::string> filePath(const std::string& url) const;
  // "%016llx.json" of the URL's FNV-1a hash.
  static std::string fileName(std::string_view url);
  const std::optional<std::string>& folder() const { return folder_; }

 private:
  struct Download;
  // The thread and context object of the downloads, made on first use (under threadMutex_).
  QObject* context();

  const std::shared_ptr<QelNetworkPathProviding> path_;
  const std::shared_ptr<QelClock> clock_;
  const bool allowsLoopbackHttp_;
  const int timeoutMs_;
  std::optional<std::string> folder_;

  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<std::string, Names> cache_;  // guarded by cacheMutex_

  std::mutex threadMutex_;
  QThread* thread_ = nullptr;   // guarded by threadMutex_
  QObject* context_ = nullptr;  // lives on thread_
};
