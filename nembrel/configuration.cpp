/*
 * Builds the values that say who is calling and where the service answers: an identity read from
 * an information object and addresses joined from path pieces. The service root goes through the
 * same path helper twice, once for the project and once for the version.
 */
#include "nembrel/configuration.h"

std::optional<DistributionChannel> DistributionChannel::fromJson(const QelJsonValue& json) {
  if (!json.isString()) return std::nullopt;
  return DistributionChannel(QString::fromStdString(std::string(json.text())));
}

QString toString(ClientPlatform platform) {
  switch (platform) {
    case ClientPlatform::macos: return QStringLiteral("macos");
    case ClientPlatform::ios: return QStringLiteral("ios");
    case ClientPlatform::tvos: return QStringLiteral("tvos");
    case ClientPlatform::visionos: return QStringLiteral("visionos");
  }
  return {};
}

std::optional<ClientPlatform> clientPlatformFromString(const QString& text) {
  // A platform added to the enumeration must be added here as well, or its name is not found.
  for (ClientPlatform p : {ClientPlatform::macos, ClientPlatform::ios, ClientPlatform::tvos, ClientPlatform::visionos})
    if (toString(p) == text) return p;
  return std::nullopt;
}

ClientIdentity ClientIdentity::fromInfo(const QString& bundleID, const std::optional<QelJsonValue>& info,
                                        const char* channelKey) {
  auto text = [&](const char* key) {
    const QelJsonValue* value = info ? info->find(key) : nullptr;
    return value && value->isString() ? QString::fromStdString(std::string(value->text())) : QString();
  };
  return {bundleID, text(kVersionKey), text(kBuildKey), DistributionChannel(text(channelKey)), ClientPlatform::macos};
}

QUrl nembrelAppendingPath(const QUrl& url, const QString& piece) {
  QUrl result = url;
  // Taken in encoded form so that an escape such as %2F in the base path does not turn into a
  // separator.
  QString path = url.path(QUrl::FullyEncoded);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  // Each segment is encoded on its own so that "/" keeps separating segments.
  const QStringList segments = piece.split(QLatin1Char('/'));
  QStringList encoded;
  for (const QString& segment : segments)
    encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
  // The piece "a b/c?" is added as "a%20b/c%3F". Tolerant mode keeps these escapes, while the
  // default decoded mode would encode their percent signs again.
  result.setPath(path + encoded.join(QLatin1Char('/')), QUrl::TolerantMode);
  return result;
}

QUrl NembrelConfiguration::apiRoot() const {
  return nembrelAppendingPath(nembrelAppendingPath(baseURL, projectID), QStringLiteral("v1"));
}
