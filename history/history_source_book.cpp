// Loading the source rows, bringing them in line with the configured sources, and the row of a
// configuration heard for the first time.

#include "history/history_source_book.h"

#include <algorithm>

namespace history_source_book_detail {

// A row changed twice before a batch is queued once, at the place of its first change.
void appendOnce(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace history_source_book_detail

// The cached answer holds a pointer into knownSources_, so it is dropped before the map is
// cleared. If a configuration id occurs twice, the later entry wins.
void QelHistorySourceBook::setKnownSources(const std::vector<QelHistorySource>& configured) {
  lastResolvedId_.reset();
  knownSources_.clear();
  for (const auto& source : configured) knownSources_[source.configId] = source;
}

void QelHistorySourceBook::loadSources(QelHistoryDatabase& db) {
  // An empty table gives 1; a largest id of 41 gives 42.
  nextSourceId_ = db.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM source").value_or(1);
  lastResolvedId_.reset();
  sources_.clear();
  auto statement = db.prepareUncached("SELECT id, config_id, name, host, removed FROM source");
  statement->bind();
  while (statement->step()) {
    // A row without a configuration id has no key to be held under, but its id still counted
    // towards the maximum above.
    if (statement->isNull(1)) continue;
    SourceRow row;
    row.id = statement->int64(0);
    row.name = statement->text(2);
    row.host = statement->optionalText(3);
    row.removed = statement->optionalInt64(4);
    row.isWritten = true;
    sources_[statement->text(1)] = std::move(row);
  }
}

void QelHistorySourceBook::applySources(const std::vector<QelHistorySource>& configured, int64_t now) {
  setKnownSources(configured);
  for (auto& [configId, row] : sources_) {
    if (auto known = knownSources_.find(configId); known != knownSources_.end()) {
      // A row that already matches is not queued, so applying the same configuration again writes
      // nothing.
      if (row.name == known->second.name && row.host == known->second.host && !row.removed)
        continue;
      row.name = known->second.name;
      row.host = known->second.host;
      row.removed.reset();
    } else {
      // A row already marked keeps its first removal time.
      if (row.removed || configId == "imported") continue;
      row.removed = now;
    }
    history_source_book_detail::appendOnce(sourceWrites_, configId);
  }
}

// The id is fixed at once, before the row is in the file, so callers can use it straight away. The
// row stays queued with isWritten false until sourcesCommitted.
int64_t QelHistorySourceBook::sourceIdFor(const std::string& configId) {
  if (auto found = sources_.find(configId); found != sources_.end()) return found->second.id;
  SourceRow row;
  row.id = nextSourceId_++;
  if (auto known = knownSources_.find(configId); known != knownSources_.end()) {
    row.name = known->second.name;
    row.host = known->second.host;
  } else {
    row.name = "Unknown source";
  }
  const int64_t id = row.id;
  sources_[configId] = std::move(row);
  history_source_book_detail::appendOnce(sourceWrites_, configId);
  return id;
}

const std::string& QelHistorySourceBook::configIdText(const QelUuid& configId) {
  auto found = configIdTexts_.find(configId);
  if (found != configIdTexts_.end()) return found->second;
  // Only configured sources report, so this stays small; a flood of other ids starts it afresh.
  if (configIdTexts_.size() >= 256) {
    configIdTexts_.clear();
    // The cached answer points at a text in the map just cleared, so it has to go too. Plain
    // insertions are harmless, since an unordered_map keeps its elements in place when it grows.
    lastResolvedId_.reset();
  }
  return configIdTexts_.emplace(configId, configId.text()).first->second;
}

const QelHistorySourceBook::Resolved& QelHistorySourceBook::resolve(const QelUuid& configId) {
  if (lastResolvedId_ == configId) return lastResolved_;
  // The text comes first because both look-ups use it as their key. This call may also reset
  // lastResolvedId_, so the id is set only after the new answer is complete.
  const std::string& text = configIdText(configId);
  lastResolved_ = Resolved{&text, sourceIdFor(text), knownSource(text)};
  lastResolvedId_ = configId;
  return lastResolved_;
}

const QelHistorySource* QelHistorySourceBook::knownSource(const std::string& configId) const {
  auto found = knownSources_.find(configId);
  return found == knownSources_.end() ? nullptr : &found->second;
}

std::vector<QelHistorySource> QelHistorySourceBook::knownSourceList() const {
  std::vector<QelHistorySource> list;
  list.reserve(knownSources_.size());
  for (const auto& [id, source] : knownSources_) list.push_back(source);
  return list;
}

void QelHistorySourceBook::sourcesCommitted(const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    if (auto found = sources_.find(id); found != sources_.end()) found->second.isWritten = true;
  // Only the committed ids leave the queue; others keep their order for a later batch.
  std::erase_if(sourceWrites_, [&](const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  });
}
