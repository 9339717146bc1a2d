#pragma once
// So that nothing a datalink decoder said is hidden, the last section of a message's details lists
// every leaf of its raw JSON line that no other section shows: one row per leaf, labelled by its
// key path (the decoders' wrapping keys left off, parts joined by " → "), a repeated label
// numbered " (2)", " (3)", ... Arrays of plain values stay one leaf; arrays of byte values read as
// hexadecimal, with their ASCII text when they are printable.
//
// Pure functions, any thread.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/json_value.h"
#include "texts/detail_section.h"

using QelJsonPath = std::vector<std::string>;

// The paths the other sections show, of an acarsdec line and of a dumpvdl2 line.
const std::set<QelJsonPath>& acarsdecKnownFields();
const std::set<QelJsonPath>& dumpvdl2KnownFields();

std::vector<QelDetailRow> decoderFieldRows(const QelJsonValue& json, const std::set<QelJsonPath>& knownFields);
std::vector<std::pair<QelJsonPath, QelJsonValue>> jsonLeaves(const QelJsonValue& value, const QelJsonPath& path = {});
std::string decoderFieldLabel(const QelJsonPath& path);
std::string decoderFieldValueText(const QelJsonValue& value);
