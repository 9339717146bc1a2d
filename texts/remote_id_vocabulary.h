#pragma once
// Words for the numeric codes of drone Remote ID broadcasts (UA type, ID types, status, accuracy
// classes, authentication, self-ID, operator location, EU classification). Never fails: a code
// outside a table reads "Reserved (n)" or "Private (n)".

#include <cstdint>
#include <string>

std::string droneUaTypeName(int64_t code);
std::string droneIdTypeName(int64_t code);
std::string droneStatusName(int64_t code);
std::string droneHorizontalAccuracyName(int64_t code);
std::string droneVerticalAccuracyName(int64_t code);
std::string droneSpeedAccuracyName(int64_t code);
// The code counts tenths of a second: "within 0.3 s".
std::string droneTimestampAccuracyText(int64_t code);
std::string droneAuthTypeName(int64_t code);
std::string droneSelfIdTypeName(int64_t code);
std::string droneOperatorLocationTypeName(int64_t code);
std::string droneClassificationTypeName(int64_t code);
std::string droneEuCategoryName(int64_t code);
std::string droneEuClassName(int64_t code);
std::string droneOperatorIdTypeName(int64_t code);
