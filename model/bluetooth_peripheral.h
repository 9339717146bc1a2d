#pragma once
// The one identifier form of a Bluetooth peripheral, shared by the stored sources, the receiver
// administration and the Sources window: on Linux a peripheral is known by its device address,
// and the address AA:BB:CC:DD:EE:FF is kept as the UUID 00000000-0000-0000-0000-AABBCCDDEEFF.
// A UUID with anything but zeros in its first ten bytes (an identifier another platform made)
// names no address here. Plain C++.

#include <optional>
#include <string>
#include <string_view>

#include "common/uuid.h"

// The identifier of an address written as six two-digit hexadecimal groups separated by colons
// (either letter case); nothing for any other text.
std::optional<QelUuid> qelPeripheralIdFromAddress(std::string_view address);
// The address of an identifier, upper-case "AA:BB:CC:DD:EE:FF"; nothing when it holds none.
std::optional<std::string> qelPeripheralAddress(const QelUuid& peripheralId);
