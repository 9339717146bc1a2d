#pragma once
// The conditions under which internet feeds may use the network, as the rest of the application
// decides them: cellular use, visibility, which sources are recorded, the user's location.
// Any thread may read or write; each call holds the lock only while it touches one field, and
// nothing announces changes: readers read when they need a value.

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "common/location.h"
#include "common/uuid.h"

class QelInternetConditions {
 public:
  struct Values {
    // Internet sources may use expensive (cellular) paths.
    bool usesCellular = true;
    // The application is visible on screen.
    bool isForeground = true;
    // The configured sources whose reports the history records.
    std::unordered_set<QelUuid> recordedSources;
    // The user's location as the world knows it.
    std::optional<QelLocation> myLocation;
  };

  // The process's one instance, made with the initial values on first use and kept for the life
  // of the process.
  static std::shared_ptr<QelInternetConditions> shared();

  QelInternetConditions() = default;
  QelInternetConditions(const QelInternetConditions&) = delete;
  QelInternetConditions& operator=(const QelInternetConditions&) = delete;

  bool usesCellular() const;
  void setUsesCellular(bool value);

  bool isForeground() const;
  void setIsForeground(bool value);

  std::unordered_set<QelUuid> recordedSources() const;
  // Replaces the whole set at once: a concurrent reader sees either the old or the new set.
  void setRecordedSources(std::unordered_set<QelUuid> sources);
  bool isSourceRecorded(const QelUuid& source) const;

  std::optional<QelLocation> myLocation() const;
  void setMyLocation(std::optional<QelLocation> location);

 private:
  mutable std::mutex mutex;
  Values values;  // guarded by mutex
};
