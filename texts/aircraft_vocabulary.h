#pragma once
// Words for the codes an aircraft record keeps as they arrive: emitter categories, readsb address
// types and UAT address qualifiers, special squawks, database flags, readsb field names, the ADS-B
// integrity and accuracy classes and the BaseStation transmission types. Pure mappings with no
// locale; a code outside a table passes through, reads "reserved" or gives nothing, as each says.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/aircraft.h"

// Emitter category ("A3", either case): the long description, never absent ("Reserved" for an
// unknown code), and the short name of summaries and badges (absent when the code has none).
std::string emitterCategoryDescription(std::string_view code);
std::optional<std::string> emitterCategoryName(std::string_view code);

// readsb address type for the "Source" row; an unknown name comes back unchanged.
std::string addressTypeDescription(std::string_view type);
// UAT address qualifier with its number; an unknown name comes back unchanged.
std::string addressQualifierDescription(std::string_view qualifier);
// Mid-length name of a qualifier or address type; an unknown name comes back unchanged.
std::string addressTypeName(std::string_view type);
// The relay badge of a traffic-list row: only for types a ground station relays.
std::optional<std::string> addressTypeRelayBadge(std::string_view type);

// Meaning of a special squawk code ("7700" -> "Emergency"); absent for every other code.
std::optional<std::string> squawkMeaning(std::string_view squawk);

// Names of the known readsb database flag bits that are set, in bit order.
std::vector<std::string> databaseFlagNames(int64_t flags);

// readsb field names as readable words, each word once, joined with ", ".
std::string fieldNamesText(std::span<const std::string> fields);

// "<value>, <class>": the class text of each ADS-B quality indicator, "reserved" out of range.
std::string nacPositionText(int64_t value);
std::string nacVelocityText(int64_t value);
std::string silText(int64_t value, std::optional<QelAircraft::SilType> silType);
std::string gvaText(int64_t value);
std::string sdaText(int64_t value);
std::string nicBaroText(int64_t value);

// BaseStation "MSG," transmission type; unknown numbers read "type <n>".
std::string sbsMessageTypeName(int64_t type);
