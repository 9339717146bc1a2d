#pragma once
// Documents that other programs publish (an aircraft API's answer) are read as standard JSON, the
// way the common platform readers read them: numbers only in JSON's own form and within a
// double's range (no "NaN", "Infinity", "01", ".5" or "1e400"), strings in well-formed UTF-8 with
// surrogate escapes in pairs, and an optional UTF-8 byte-order mark before the value. The result is
// the project's own value; QelJsonValue::parse stays the lenient reader of everything else.

#include <optional>
#include <string_view>

#include "common/json_value.h"

// The value of the whole document, or nothing when it is not standard JSON (nesting deeper than
// 200 levels included).
std::optional<QelJsonValue> qelParseStrictJson(std::string_view bytes);
