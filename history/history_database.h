#pragma once
// One SQLite connection to a history file: a thin owner of the sqlite3 handle with a cache of
// prepared statements keyed by their exact SQL text. Every value reaches SQL through bound
// parameters; SQL texts are fixed texts of the history's own code. Every failure is thrown as
// QelHistoryError with the extended result code.
//
// A connection and its statements belong to one serial queue (opened with SQLITE_OPEN_NOMUTEX):
// the writer's "QelHistory.recorder", a reader's "QelHistory.reader". The object is neither copied
// nor moved (SQLite holds the address of its WAL counter); hold it by unique_ptr or shared_ptr.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "history/history_error.h"
#include "history/history_statement.h"

class QelHistoryDatabase {
 public:
  // The number of frames in the write-ahead log after the last commit, as the WAL hook reports it
  // (stored, not added up). Read by the writer's checkpoint policy on the writer's queue.
  struct WalCounter {
    int64_t frames = 0;
  };

  // The current schema version, kept in PRAGMA user_version.
  static constexpr int32_t kSchemaVersion = 2;

  // Opens `path` read-only, read-write with create, or read-write; turns extended result codes on
  // and sets a 5000 ms busy timeout. Sets no pragma and installs no WAL hook. Throws
  // QelHistoryError (SQLite's message or "can't open", then ": " and the path).
  QelHistoryDatabase(const std::string& path, bool readOnly, bool create);
  ~QelHistoryDatabase();
  QelHistoryDatabase(const QelHistoryDatabase&) = delete;
  QelHistoryDatabase& operator=(const QelHistoryDatabase&) = delete;

  // For reading columns, changes, row ids and driving checkpoints. Null after close.
  sqlite3* handle() const noexcept { return handle_; }
  const std::string& path() const noexcept { return path_; }
  bool isReadOnly() const noexcept { return isReadOnly_; }
  bool isClosed() const noexcept { return isClosed_; }
  WalCounter& walCounter() noexcept { return *walCounter_; }
  const WalCounter& walCounter() const noexcept { return *walCounter_; }
  // Copies what it can of the log into the file without waiting for readers (a passive
  // checkpoint); the counted frames start again from none once all of them were copied. Returns the
  // frames still in the log that a reader kept from being copied; when the checkpoint could not
  // run at all (another connection checkpoints: busy), every counted frame is still there.
  int checkpointPassive();
  // Copies the whole log into the file and truncates it (a truncating checkpoint), waiting for the
  // readers that keep it only until `waitOver`, asked while one does, says so; then it copies what
  // it can, as a passive one does. Whether the log was truncated. The connection's busy timeout
  // holds again afterwards.
  bool checkpointTruncate(const std::function<bool()>& waitOver);

  // How long a statement waits for another connection's lock before it fails as busy.
  static constexpr int kBusyTimeoutMs = 5000;

  // The cached statement for exactly this text, prepared (persistent) on first use. It comes back
  // as its last user left it: bind() resets it. Throws QelHistoryError (message + " in: " + the
  // first 160 characters of the SQL); an empty or comment-only text fails too.
  std::shared_ptr<QelHistoryStatement> prepare(std::string_view sql);
  // A one-off statement, not cached, finalized when the last holder drops it.
  std::shared_ptr<QelHistoryStatement> prepareUncached(std::string_view sql);

  // Runs a text of one or more statements (pragmas, BEGIN IMMEDIATE, COMMIT, scripts).
  void exec(const std::string& sql);
  // Runs `work` inside "BEGIN IMMEDIATE" ... "COMMIT"; on failure rolls back (ignoring a failing
  // rollback) and rethrows the first error. A failing BEGIN is thrown as it is.
  void inImmediateTransaction(const std::function<void()>& work);
  // The same inside a plain "BEGIN" ... "COMMIT": a read whose statements all see one state of the
  // file and take SQLite's shared lock once, not once per statement.
  void inReadTransaction(const std::function<void()>& work);

  // Finalizes the cached statements, removes the WAL hook and closes the handle; once. One-off
  // statements still held keep SQLite's connection alive until they are dropped.
  void close() noexcept;

  // The WAL hook of the writer: stores the frame count into the WalCounter given as context.
  static int countWalFrames(void* context, sqlite3* connection, const char* database, int frames);
  // Automatic checkpoints off and countWalFrames installed with this connection's counter; the
  // writer checkpoints itself.
  void installWalCounter();

  // One-value queries (cached statements): column 0 of the first row, or nothing when there is no
  // row or the value is NULL. The statement is reset afterwards.
  std::optional<int64_t> scalarInt64(std::string_view sql);
  std::optional<int64_t> scalarInt64Bound(std::string_view sql, int64_t value);
  std::optional<int64_t> scalarInt64BoundText(std::string_view sql, std::string_view text);
  std::optional<int64_t> scalarInt64BoundTextInt(std::string_view sql, std::string_view text,
                                                 int64_t value);

  // Connection settings and schema (history_schema.cpp) ------------------------------------------

  // The connection pragmas: foreign keys off, temp store in memory, busy timeout 5000, a cache of
  // 16 MiB for the writer and 32 MiB for a reader; the writer also synchronous NORMAL and a
  // journal size limit of 64 MiB. The first failure is thrown.
  void configure(bool writer);
  // On the writer after configure(true): lays out a new file, upgrades an older one, or returns
  // the version of a newer one (changing nothing). Nothing when the file is now current.
  std::optional<int32_t> prepareSchema(int64_t now, std::string_view appVersion);
  // A new file: page size, incremental auto-vacuum, WAL, then tables, seed rows and meta in one
  // transaction (rolled back whole on failure).
  void createSchema(int64_t now, std::string_view appVersion);
  // Brings a file of version `from` up to the current version, one committed version at a time.
  void upgradeSchema(int32_t from);
  // Sets the full-text option 'deletemerge' to 0 on both text tables where the library knows it.
  void configureTextIndexes();

 private:
  [[noreturn]] void throwPrepareError(std::string_view sql) const;
  void inTransaction(const char* begin, const std::function<void()>& work);

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  sqlite3* handle_ = nullptr;
  std::string path_;
  bool isReadOnly_ = false;
  std::unordered_map<std::string, std::shared_ptr<QelHistoryStatement>, TextHash, std::equal_to<>>
      statements_;
  bool isClosed_ = false;
  std::unique_ptr<WalCounter> walCounter_ = std::make_unique<WalCounter>();
};

// The first 160 characters (code points) of an SQL text, for error messages.
std::string qelHistorySqlExcerpt(std::string_view sql);
