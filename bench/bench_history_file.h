#pragma once
// A History file that a bench records once, by the recorder itself, and keeps in the temporary
// directory between runs ("<name>/History.sqlite"; delete the folder to make it again).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "history/history_recorder.h"

// One configured ADS-B source of `configId`, as the benches' recorders know it.
inline QelHistorySource qelBenchAdsbSource(const char* configId) {
  QelHistorySource source;
  source.configId = configId;
  source.type = "adsbTcp";
  source.feed = "adsb";
  source.name = "Roof";
  return source;
}

// The file, recorded first by `record(recorder)` unless a complete one is there; `what` names the
// traffic in the note printed meanwhile.
template <class Record>
std::filesystem::path qelBenchHistoryFile(const std::string& name, const char* what, Record&& record) {
  const auto folder = std::filesystem::temp_directory_path() / name;
  const auto file = folder / "History.sqlite";
  const auto done = folder / "complete";
  if (std::filesystem::exists(done) && std::filesystem::exists(file)) return file;
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::fprintf(stderr, "Recording %s into %s ...\n", what, file.c_str());
  QelHistoryRecorder recorder(folder, "bench", [](const std::filesystem::path&) {
    return std::optional<int64_t>(int64_t{100} * 1000 * 1000 * 1000);
  });
  record(recorder);
  std::ofstream(done) << "ok\n";
  return file;
}
