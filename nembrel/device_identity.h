#pragma once
// This computer as the service sees it: a stable identifier that never shows its source, the
// hardware model, the system's version and the locale.
//
// The identifier is a digest of the bundle identifier and the machine id (/etc/machine-id); the
// machine id itself is never stored or sent. Without a readable machine id a random identifier is
// kept in the keyring instead (without a keyring store: one for this launch only).

#include <QtCore/QString>

#include <memory>
#include <optional>

#include "nembrel/check_in_records.h"
#include "nembrel/keyring.h"

namespace DeviceIdentity {

inline constexpr char kPlatformName[] = "Linux";

DeviceDescription currentDescription(const QString& bundleID, std::shared_ptr<KeyringStore> store = KeyringStore::system());
// The machine id, or nothing when it cannot be read or is empty.
std::optional<QString> hardwareUUID(const QString& path = QStringLiteral("/etc/machine-id"));
// URL-safe SHA-256 of bundleID + ":" + the seed in upper case (43 characters).
QString derivedIdentifier(const QString& seed, const QString& bundleID);
// The identifier kept in `item`; a missing or malformed one is replaced by a fresh one (stored
// when the keyring allows). Never fails: a keyring failure gives an identifier for this launch only.
QString storedRandomIdentifier(const KeychainItem& item, const QString& bundleID);
// The product name of the board (DMI), else "Linux".
QString hardwareModel(const QString& path = QStringLiteral("/sys/class/dmi/id/product_name"));
// "Linux 6.1" (patch shown only when not 0) from a kernel release text such as "6.1.0-18-amd64".
QString osVersion(const QString& kernelRelease);
// The locale's name, cut to its first 40 characters.
QString localeIdentifier(const QString& name);

}  // namespace DeviceIdentity
