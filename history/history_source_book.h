#pragma once
// The source rows of the history file, by configuration id, with the ids allocated here (not by
// SQLite). The configured sources (name, host, whether they are recorded) come from the facade: a
// row whose source is configured again takes its name and host back, a row whose source is gone
// is marked removed (never the "imported" one), and a source heard but not configured gets a row
// named "Unknown source". Rows that are new or changed wait, in order, for the next batch; the
// batch writer writes them and settles them after COMMIT. Recorder's queue only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/uuid.h"

#include "history/history_database.h"
#include "history/history_item.h"

class QelHistorySourceBook {
 public:
  struct SourceRow {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> host;
    std::optional<int64_t> removed;
    bool isWritten = false;
    friend bool operator==(const SourceRow&, const SourceRow&) = default;
  };

  // Takes `configured` as the known sources; rows are not touched.
  void setKnownSources(const std::vector<QelHistorySource>& configured);
  // The file's rows and the next id after its largest.
  void loadSources(QelHistoryDatabase& db);
  // Takes `configured` as the known sources and brings the rows in line with it.
  void applySources(const std::vector<QelHistorySource>& configured, int64_t now);
  // The row id of a configuration, made (and queued) when it has none.
  int64_t sourceIdFor(const std::string& configId);
  // The text of a source's UUID, the key of the source maps, made once per source rather than
  // once per report. The reference stays valid until the next call.
  const std::string& configIdText(const QelUuid& configId);
  // The configured source of `configId`; null when it is not configured.
  const QelHistorySource* knownSource(const std::string& configId) const;
  // What a source's UUID comes to: its text, its row id (made when it has none) and its
  // configured source (null when it is not configured).
  struct Resolved {
    const std::string* configId = nullptr;
    int64_t sourceId = 0;
    const QelHistorySource* known = nullptr;
  };
  // configIdText, sourceIdFor and knownSource in one. The last answer is kept until the sources
  // change: a batch's reports come from a handful of sources, mostly many in a row from one, and
  // three look-ups by text per report cost more than the rest of hearing it. Valid until the next
  // call.
  const Resolved& resolve(const QelUuid& configId);
  // The configured sources in configuration id order.
  std::vector<QelHistorySource> knownSourceList() const;
  // Drops the queued writes (the rows stay as they are in memory).
  void dropSourceWrites() { sourceWrites_.clear(); }
  // After COMMIT: the rows of `ids` are in the file.
  void sourcesCommitted(const std::vector<std::string>& ids);

  const std::map<std::string, SourceRow>& sources() const { return sources_; }
  const std::map<std::string, QelHistorySource>& knownSources() const { return knownSources_; }
  // Configuration ids of the rows to write, in the order they changed.
  const std::vector<std::string>& sourceWrites() const { return sourceWrites_; }

 private:
  std::map<std::string, SourceRow> sources_;
  std::map<std::string, QelHistorySource> knownSources_;
  std::vector<std::string> sourceWrites_;
  std::unordered_map<QelUuid, std::string> configIdTexts_;
  std::optional<QelUuid> lastResolvedId_;
  Resolved lastResolved_;
  int64_t nextSourceId_ = 1;
};
