#pragma once
// Lenient readings of one member of a JSON object, as a receiver box's payloads are read: numbers
// and texts convert into each other, a member of a shape that does not convert is taken as absent,
// and no reading ever fails the object that holds it. A null member counts as absent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.h"

// A string as it is; an integral number in the 64-bit range as its decimal text; any other number
// as the shortest text that reads back the same; a boolean as "yes" or "no".
std::optional<std::string> qelLenientString(const QelJsonValue& object, std::string_view key);
// The same reading of a value itself.
std::optional<std::string> qelLenientStringValue(const QelJsonValue& value);
// An integral number in range; a fraction truncated toward zero; a decimal text ("+"/"-", then
// ASCII digits only). Booleans and non-finite or out-of-range numbers give nothing.
std::optional<int64_t> qelLenientInt(const QelJsonValue& object, std::string_view key);
// A boolean; an integer (not 0: true); a text: "yes", "true" or "1" in any case is true, any other
// text false.
std::optional<bool> qelLenientBool(const QelJsonValue& object, std::string_view key);
// A finite number, or a text that reads wholly as one in the C locale.
std::optional<double> qelLenientDouble(const QelJsonValue& object, std::string_view key);
// What a box is busy with: a text (not empty and not "no"; true reads "yes"), or an object's "op",
// else its "what", else "busy". Nothing when it is not busy.
std::optional<std::string> qelLenientBusy(const QelJsonValue& object, std::string_view key);
// An object's members read as texts (strings, integers, numbers, booleans); others left out. Any
// other shape gives the empty map.
std::map<std::string, std::string> qelLenientStringMap(const QelJsonValue& object, std::string_view key);
// The shortest decimal text of a finite double that reads back as the same value.
std::string qelShortestNumberText(double value);
