#pragma once
// Words for the codes of Open Glider Network reports: aircraft types (long and short), address
// types, device-database categories and address kinds, and the device family a destination call
// reveals. Pure look-ups without state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Never absent: a code outside 0...15 reads "Type " and the code.
std::string ognAircraftTypeName(int64_t type);
// For one-line summaries; absent for 0, 10, 14 and codes outside 1...15.
std::optional<std::string> ognAircraftTypeShortName(int64_t type);
std::string ognAddressTypeName(int64_t type);
std::string ognDeviceCategoryName(int64_t category);
// "F", "I" or "O" in either case; any other text comes back as given.
std::string ognRegisteredAddressTypeName(std::string_view kind);
// The device family behind a destination call (matched without regard to case); FLARM calls give
// none, the generic "APRS" is decided by the sender's first three characters, and an unknown call
// comes back as given.
std::optional<std::string> ognDeviceFamily(std::string_view destination, std::string_view sender);
