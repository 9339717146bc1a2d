/*
 * Keeps a few shared values behind one mutex: getters copy a value out under the lock and setters
 * replace it. Separate calls lock separately, so two values read one after the other may come from
 * different moments.
 */
#include "common/internet_conditions.h"

#include <utility>

// Initialisation of a local static is thread-safe, so simultaneous first callers get the same
// instance.
std::shared_ptr<QelInternetConditions> QelInternetConditions::shared() {
  // Never destroyed: readers on other threads may use it until the process ends.
  static const auto* const instance =
      new std::shared_ptr<QelInternetConditions>(std::make_shared<QelInternetConditions>());
  return *instance;
}

bool QelInternetConditions::usesCellular() const {
  std::lock_guard lock(mutex);
  return values.usesCellular;
}

void QelInternetConditions::setUsesCellular(bool value) {
  std::lock_guard lock(mutex);
  values.usesCellular = value;
}

bool QelInternetConditions::isForeground() const {
  std::lock_guard lock(mutex);
  return values.isForeground;
}

void QelInternetConditions::setIsForeground(bool value) {
  std::lock_guard lock(mutex);
  values.isForeground = value;
}

std::unordered_set<QelUuid> QelInternetConditions::recordedSources() const {
  std::lock_guard lock(mutex);
  // The copy is made under the lock, so the caller can walk it freely.
  return values.recordedSources;
}

void QelInternetConditions::setRecordedSources(std::unordered_set<QelUuid> sources) {
  {
    std::lock_guard lock(mutex);
    values.recordedSources.swap(sources);
  }
  // The old set is freed here, outside the lock.
}

// Spares the copy of the set that recordedSources() makes.
bool QelInternetConditions::isSourceRecorded(const QelUuid& source) const {
  std::lock_guard lock(mutex);
  return values.recordedSources.count(source) != 0;
}

std::optional<QelLocation> QelInternetConditions::myLocation() const {
  std::lock_guard lock(mutex);
  return values.myLocation;
}

void QelInternetConditions::setMyLocation(std::optional<QelLocation> location) {
  std::lock_guard lock(mutex);
  values.myLocation = location;
}
