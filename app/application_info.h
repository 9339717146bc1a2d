#pragma once
// The application's information file, shipped beside its other resources as
// <resource directory>/info.json: one JSON object of build-time settings that are not the user's.
//   {
//     "crashReportingAddress": "",   // https address that receives crash reports; empty: none are sent
//     "updateFeedUrl": "",           // https address of the update feed; empty: no update checks
//     "nembrelServiceAddress": "",   // https address of the maker's service; empty: never contacted
//     "CFBundleVersion": "",         // the build number sent to the maker's service
//     "NembrelDistributionChannel": "", // how this build is distributed ("direct", ...)
//     "receiverInstallCommand": ""   // the shell command that installs or updates the receiver
//                                    // box's software; empty: none is offered
//   }
// Missing, unreadable or malformed files read as an empty object: nothing is contacted.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

#include "common/json_value.h"

namespace QelApplicationInfo {

inline constexpr char kFileName[] = "info.json";
inline constexpr char kCrashReportingAddressKey[] = "crashReportingAddress";
inline constexpr char kUpdateFeedUrlKey[] = "updateFeedUrl";
inline constexpr char kNembrelServiceAddressKey[] = "nembrelServiceAddress";
inline constexpr char kReceiverInstallCommandKey[] = "receiverInstallCommand";

// The file's object, read from `path` (default: the resource directory's info.json); nothing when
// the file is missing, larger than 64 KiB or not a JSON object.
std::optional<QelJsonValue> read(const QString& path = QString());

// The member `key` of the info object, or nothing when absent.
std::optional<QelJsonValue> value(const std::optional<QelJsonValue>& info, const char* key);

// The member `key` when it is an absolute https address with a host; nothing otherwise.
std::optional<QUrl> httpsAddress(const std::optional<QelJsonValue>& info, const char* key);

}  // namespace QelApplicationInfo
