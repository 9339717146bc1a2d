#pragma once
// The state of the history as the user sees it: recording, paused for a while (with the text
// shown), read-only (with the text shown), or closed (no writer connection).

#include <string>
#include <utility>

struct QelHistoryStatus {
  enum class Case { paused, readOnly, closed, recording };

  Case value = Case::closed;
  // The text shown for paused and readOnly; empty for the other two.
  std::string text;

  static QelHistoryStatus paused(std::string text) { return {Case::paused, std::move(text)}; }
  static QelHistoryStatus readOnly(std::string text) { return {Case::readOnly, std::move(text)}; }
  static QelHistoryStatus closed() { return {Case::closed, {}}; }
  static QelHistoryStatus recording() { return {Case::recording, {}}; }

  bool isRecording() const { return value == Case::recording; }

  friend bool operator==(const QelHistoryStatus&, const QelHistoryStatus&) = default;
};

// The status texts, exactly as shown.
inline constexpr const char* kQelHistoryDiskNearlyFull = "The disk is nearly full";
inline constexpr const char* kQelHistoryDiskFull =
    "The disk is full; history will try again in five minutes";
// The warning of the batch that commits after failed ones (the log's, not shown).
inline constexpr const char* kQelHistoryBatchCommittedAgain = "History batch committed again";
inline std::string qelHistoryCouldNotWriteText(const std::string& message) {
  return "History couldn't be written (" + message + "); it will try again in five minutes";
}
inline std::string qelHistoryNewerVersionText(long long version) {
  return "History was made by a newer version of Tolvane (schema " + std::to_string(version) +
         "); it's shown but not added to.";
}
inline std::string qelHistoryCouldNotOpenText(const std::string& error) {
  return "History couldn't be opened: " + error;
}
