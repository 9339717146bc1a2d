#pragma once
// The layout of the history file "History.sqlite": the schema script, the full-text script and
// the seed rows of a new file. Connection settings, creation and upgrade are members of
// QelHistoryDatabase (configure, prepareSchema, createSchema, upgradeSchema,
// configureTextIndexes), defined in history_schema.cpp.
//
// Schema version 2 (PRAGMA user_version); version 1 is the same without the index
// sighting_reload. Every ordinary table is STRICT; no foreign keys are declared.

#include <string>
#include <string_view>
#include <utility>

// The SQLite library from which the full-text tables are contentless with contentless delete and
// accept the 'deletemerge' option (3.43.0). Older libraries reject both.
inline constexpr int kQelHistoryContentlessTextVersion = 3043000;

// Whether the running SQLite library is 3.43.0 or later.
bool qelHistoryHasContentlessText();

// The schema script: meta to sighting with their indexes, sighting_reload, then sighting_record to
// raw_block with their indexes. Built once per process.
const std::string& qelHistorySchemaScript();
// The full-text tables sighting_text and event_text, contentless (content = '',
// contentless_delete = 1) when asked.
std::string qelHistoryTextScript(bool contentless);

// The event_type seed rows: stored id and case name, in case order.
inline constexpr std::pair<int, std::string_view> kQelHistoryEventTypeRows[] = {
    {1, "aprsMessage"},  {2, "aprsStatus"},  {3, "aprsWeather"},    {4, "aprsTelemetry"},
    {10, "acars"},       {11, "vdl2"},       {20, "fisbProduct"},   {30, "aisSafety"},
    {40, "droneOperator"}, {50, "balloonBurst"}, {51, "balloonLanding"}, {60, "emergency"}};
