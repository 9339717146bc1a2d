/*
 * Finds and stores HTTP header fields without regard to letter case: a request compares names
 * along its ordered list, while a response lower-cases them once as map keys and lower-cases the
 * name asked for.
 */
#include "nembrel/transport.h"

std::optional<QByteArray> NembrelHttpRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

void NembrelHttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& [key, existing] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      existing = value;
      return;
    }
  headers.emplace_back(name, value);
}

TransportResponse::TransportResponse(qint64 status, const std::vector<std::pair<QByteArray, QByteArray>>& fields,
                                     QByteArray body)
    : status(status), body(std::move(body)) {
  // emplace() leaves an existing key alone; assigning through operator[] would let the last
  // duplicate win.
  for (const auto& [name, value] : fields) headers.emplace(name.toLower(), value);
}

std::optional<QByteArray> TransportResponse::header(const QByteArray& name) const {
  const auto it = headers.find(name.toLower());
  if (it == headers.end()) return std::nullopt;
  return it->second;
}
