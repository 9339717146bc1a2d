#pragma once
// Words for the numeric codes of AIS messages: ship and cargo types, aids to navigation,
// navigational status, position-fixing devices and message numbers.

#include <cstdint>
#include <optional>
#include <string>

std::string shipTypeName(int64_t code);
std::string shipTypeShortName(int64_t code);
std::string aidToNavigationTypeName(int64_t code);
std::string navigationStatusName(int64_t code);
std::optional<std::string> navigationStatusShortName(int64_t code);
std::string fixDeviceName(int64_t code);
std::string aisMessageTypeName(int64_t number);
