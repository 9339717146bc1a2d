// Opening the writer connection, moving a damaged file aside, replaying the crash journal,
// loading the counters and bringing the source rows in line with the configured sources.

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "history/history_open.h"
#include "history/history_recorder.h"

namespace history_recorder_open_detail {

void appendOnce(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace history_recorder_open_detail

QelHistoryStatus QelHistoryRecorder::open(const std::vector<QelHistorySource>& configured,
                                          int64_t now,
                                          const std::optional<std::filesystem::path>& importFrom) {
  knownSources.clear();
  for (const auto& source : configured) knownSources[source.configId] = source;
  std::string failure;
  try {
    QelHistoryFolderOpening opening = qelOpenHistoryFolder(directory, now, appVersion, lock);
    for (const auto& line : opening.notes) note(line);
    if (opening.inUse) {
      status = QelHistoryStatus::readOnly(kQelHistoryInUseText);
      return status;
    }
    if (opening.damagedFile) {
      if (closeReaders) closeReaders();
      damagedFile = opening.damagedFile;
      resetPending();
    }
    if (opening.newerVersion) {
      status = QelHistoryStatus::readOnly(qelHistoryNewerVersionText(*opening.newerVersion));
      return status;
    }
    if (db) db->close();
    db = std::move(opening.db);
    if (!db) throw std::runtime_error("no writer connection");
    status = QelHistoryStatus::recording();
    recoverJournal();
    std::error_code error;
    if (importFrom && importStore && std::filesystem::exists(*importFrom, error)) {
      importStore(*db, *importFrom, now);
    } else if (nothingToImport) {
      nothingToImport();
    }
    loadCounters(now);
    applySources(configured, now);
    return status;
  } catch (const QelHistoryError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  note("History couldn't open: " + failure);
  if (db) {
    db->close();
    db.reset();
  }
  status = QelHistoryStatus::readOnly(qelHistoryCouldNotOpenText(failure));
  return status;
}

void QelHistoryRecorder::openDatabase(int64_t now) {
  qelPrepareHistoryFile(fileURL);
  QelHistoryWriterOpening opening = qelOpenHistoryWriter(fileURL, now, appVersion);
  if (opening.newerVersion) {
    status = QelHistoryStatus::readOnly(qelHistoryNewerVersionText(*opening.newerVersion));
    return;
  }
  if (db) db->close();
  db = std::move(opening.db);
  status = QelHistoryStatus::recording();
}

bool QelHistoryRecorder::moveDamagedFileAside(int64_t now, std::error_code* why) {
  if (db) {
    db->close();
    db.reset();
  }
  // No read connection may keep the damaged file (and its log) open once it is moved.
  if (closeReaders) closeReaders();
  const std::filesystem::path target = directory / qelHistoryDamagedFileName(now);
  const bool moved = qelMoveHistoryFileAside(fileURL, target, why);
  if (moved) damagedFile = target;
  resetPending();
  return moved;
}

void QelHistoryRecorder::recoverJournal() {
  if (!db) return;
  const int64_t n = db->scalarInt64("SELECT count(*) FROM position_tail").value_or(0);
  if (n < 1) return;
  db->inImmediateTransaction([this] { replayJournal(*db); });
  note("History recovered " + std::to_string(n) + " positions from its journal");
}

void QelHistoryRecorder::loadCounters(int64_t now) {
  if (!db) return;
  nextSightingId = db->scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM sighting").value_or(1);
  nextVehicleId = db->scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM vehicle").value_or(1);
  nextSourceId = db->scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM source").value_or(1);

  sources.clear();
  auto statement = db->prepareUncached("SELECT id, config_id, name, host, removed FROM source");
  statement->bind();
  while (statement->step()) {
    if (statement->isNull(1)) continue;
    SourceRow row;
    row.id = statement->int64(0);
    row.name = statement->text(2);
    row.host = statement->optionalText(3);
    row.removed = statement->optionalInt64(4);
    row.isWritten = true;
    sources[statement->text(1)] = std::move(row);
  }

  if (auto hour = db->scalarInt64("SELECT max(hour) FROM activity_hour")) {
    lastRolledHour = *hour;
  } else if (auto minute = db->scalarInt64("SELECT min(minute) FROM activity")) {
    lastRolledHour = qelFloorDivide(*minute, 60) - 1;
  } else {
    lastRolledHour = qelFloorDivide(now, 3600000) - 1;
  }
  lastBatch = now;
  lastSpaceCheck = INT64_MIN;
}

void QelHistoryRecorder::applySources(const std::vector<QelHistorySource>& configured, int64_t now) {
  knownSources.clear();
  for (const auto& source : configured) knownSources[source.configId] = source;
  for (auto& [configId, row] : sources) {
    if (auto known = knownSources.find(configId); known != knownSources.end()) {
      if (row.name == known->second.name && row.host == known->second.host && !row.removed)
        continue;
      row.name = known->second.name;
      row.host = known->second.host;
      row.removed.reset();
    } else {
      if (row.removed || configId == "imported") continue;
      row.removed = now;
    }
    history_recorder_open_detail::appendOnce(sourceWrites, configId);
  }
}

QelHistoryStatus QelHistoryRecorder::deleteAll(int64_t now) {
  std::vector<QelHistorySource> kept;
  for (const auto& [id, source] : knownSources) kept.push_back(source);
  if (db) {
    db->close();
    db.reset();
  }
  resetPending();
  std::error_code error;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path path = fileURL;
    path += suffix;
    std::filesystem::remove(path, error);
  }
  status = QelHistoryStatus::closed();
  return open(kept, now, std::nullopt);
}

const std::string& QelHistoryRecorder::configIdText(const QelUuid& configId) {
  auto found = configIdTexts.find(configId);
  if (found != configIdTexts.end()) return found->second;
  // Only configured sources report, so this stays small; a flood of other ids starts it afresh.
  if (configIdTexts.size() >= 256) configIdTexts.clear();
  return configIdTexts.emplace(configId, configId.text()).first->second;
}

int64_t QelHistoryRecorder::sourceIdFor(const std::string& configId) {
  if (auto found = sources.find(configId); found != sources.end()) return found->second.id;
  SourceRow row;
  row.id = nextSourceId++;
  if (auto known = knownSources.find(configId); known != knownSources.end()) {
    row.name = known->second.name;
    row.host = known->second.host;
  } else {
    row.name = "Unknown source";
  }
  const int64_t id = row.id;
  sources[configId] = std::move(row);
  history_recorder_open_detail::appendOnce(sourceWrites, configId);
  return id;
}
