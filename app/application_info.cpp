/*
 * Reads the JSON information file under a size limit and looks up its members, turning each
 * failure into an empty optional so that read() can feed value() or httpsAddress() without a check
 * in between.
 */
#include "app/application_info.h"

#include <QtCore/QFile>

#include "common/bundled_resource.h"

namespace QelApplicationInfo {

std::optional<QelJsonValue> read(const QString& path) {
  const QString file = path.isEmpty()
      ? QString::fromStdString((QelBundledResource::directory() / kFileName).string())
      : path;
  QFile in(file);
  constexpr qint64 kMaxBytes = 64 * 1024;
  if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxBytes) return std::nullopt;
  // The length is checked again because a file can grow after size() was asked. The extra byte
  // tells 65536 bytes, which are accepted, from 65537, which are refused.
  const QByteArray bytes = in.read(kMaxBytes + 1);
  if (bytes.size() > kMaxBytes) return std::nullopt;
  auto info = QelJsonValue::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!info || !info->isObject()) return std::nullopt;
  return info;
}

std::optional<QelJsonValue> value(const std::optional<QelJsonValue>& info, const char* key) {
  if (!info) return std::nullopt;
  const QelJsonValue* found = info->find(key);
  if (!found) return std::nullopt;
  // Returned as a copy, so the result does not depend on how long the info object lives.
  return *found;
}

std::optional<QUrl> httpsAddress(const std::optional<QelJsonValue>& info, const char* key) {
  const auto found = value(info, key);
  if (!found || !found->isString()) return std::nullopt;
  const QUrl url(QString::fromUtf8(found->text().data(), qsizetype(found->text().size())), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

}  // namespace QelApplicationInfo
