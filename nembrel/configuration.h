#pragma once
// Who the client is and where the maker's service answers. Plain immutable values, readable from
// any thread.
//
// The service root of every request is the base address followed by the project and "v1"
// ("https://host/tolvane/v1"). The identity travels as request headers.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

#include "common/json_value.h"

class DistributionChannel {
 public:
  DistributionChannel() = default;
  // Any text, the empty one included, is kept unchanged.
  explicit DistributionChannel(QString rawValue) : rawValue_(std::move(rawValue)) {}

  const QString& rawValue() const { return rawValue_; }
  // Exactly "direct", letter case included.
  bool isDirect() const { return rawValue_ == QLatin1String("direct"); }

  // Coded as a bare JSON string.
  QelJsonValue toJson() const { return QelJsonValue::string(rawValue_.toStdString()); }
  static std::optional<DistributionChannel> fromJson(const QelJsonValue& json);

  bool operator==(const DistributionChannel&) const = default;

 private:
  QString rawValue_;
};

// The platforms the maker's service knows. It has no value for Linux, and the service and the
// maker's other apps treat this application as a desktop one by "macos", so that is what it sends.
enum class ClientPlatform { macos, ios, tvos, visionos };

QString toString(ClientPlatform platform);
// Exact, case-sensitive match; anything else is nothing.
std::optional<ClientPlatform> clientPlatformFromString(const QString& text);

struct ClientIdentity {
  // The keys of the information object the identity is read from.
  static constexpr char kVersionKey[] = "CFBundleShortVersionString";
  static constexpr char kBuildKey[] = "CFBundleVersion";
  static constexpr char kChannelKey[] = "NembrelDistributionChannel";

  QString bundleID;
  QString version;
  QString build;
  DistributionChannel channel;
  ClientPlatform platform = ClientPlatform::macos;

  // From an information object with the keys above: a missing key or a value that is not a string
  // reads as the empty text (no fallback channel). Nothing is trimmed or normalised. The platform
  // is always macos.
  static ClientIdentity fromInfo(const QString& bundleID, const std::optional<QelJsonValue>& info,
                                 const char* channelKey = kChannelKey);

  bool operator==(const ClientIdentity&) const = default;
};

struct NembrelConfiguration {
  QString projectID;
  QUrl baseURL;
  QString authCallbackScheme;

  // The base address with the project and "v1" appended as two path segments.
  QUrl apiRoot() const;

  bool operator==(const NembrelConfiguration&) const = default;
};

// Appends `piece` as path text: one "/" before it, "/" inside it separating segments, a trailing
// "/" kept. Characters a path does not allow are percent-encoded.
QUrl nembrelAppendingPath(const QUrl& url, const QString& piece);
