#include "ui/messages/messages_list.h"

#include <algorithm>
#include <utility>

#include "common/airlines.h"
#include "common/text.h"

namespace messages_list_detail {

// The search text as both forms the comparison needs: ASCII text is matched byte by byte,
// ignoring ASCII case, which is what case-insensitive comparison means for it in every locale;
// other text goes through Qt's case folding.
struct Query {
  QString text;
  std::string asciiLower;
  bool isAscii = true;

  explicit Query(const QString& trimmed) : text(trimmed) {
    const std::string utf8 = trimmed.toStdString();
    for (const char c : utf8) {
      if (static_cast<unsigned char>(c) >= 0x80) isAscii = false;
      asciiLower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
  }

  bool foundIn(std::string_view haystack) const {
    if (!isAscii) return QString::fromUtf8(haystack.data(), qsizetype(haystack.size())).contains(text, Qt::CaseInsensitive);
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return std::search(haystack.begin(), haystack.end(), asciiLower.begin(), asciiLower.end(),
                       [&lower](char a, char b) { return lower(a) == b; }) != haystack.end();
  }
};

bool passesSwitches(const QelMessagesList::Entry& entry, const QelMessagesList::Filters& f) {
  const QelDatalinkMessage& m = entry.message;
  const QelDatalinkCategory category = entry.category;
  if (f.aircraft && m.aircraftAddress != *f.aircraft) return false;
  if (f.link == QelMessagesList::LinkFilter::acars && m.link != QelDatalinkMessage::Link::acars) return false;
  if (f.link == QelMessagesList::LinkFilter::vdl2 && m.link != QelDatalinkMessage::Link::vdl2) return false;
  if (f.hidePings && category == QelDatalinkCategory::emptyOrLinkTest) return false;
  if (f.hideLinkFrames && (category == QelDatalinkCategory::linkManagement || category == QelDatalinkCategory::atn))
    return false;
  if (f.aircraftOnly && m.isDownlink != true) return false;
  if (f.unmatchedOnly && m.aircraftAddress) return false;
  if (f.freeTextOnly && category != QelDatalinkCategory::freeText) return false;
  return true;
}

// The texts a query is looked for in, in order, until one holds it.
bool searchFinds(const QelDatalinkMessage& m, const Query& query) {
  if (query.foundIn(qelDatalinkSenderTitle(m)) || query.foundIn(qelDatalinkKindTag(m))) return true;
  if (m.flight) {
    if (query.foundIn(*m.flight)) return true;
    if (const auto callsign = QelAirlines::icaoCallsign(*m.flight); callsign && query.foundIn(*callsign)) return true;
  }
  for (const auto* field : {&m.registration, &m.aircraftAddress, &m.text})
    if (*field && query.foundIn(**field)) return true;
  if (query.foundIn(qelDatalinkSummaryText(m))) return true;
  return m.label && query.foundIn(acarsLabelName(*m.label));
}

QString trimmedQuery(const QString& query) {
  return QString::fromStdString(std::string(qelTrimWhitespaceAndNewlines(query.toStdString())));
}

}  // namespace messages_list_detail

QString QelMessagesList::rawValue(LinkFilter filter) {
  switch (filter) {
    case LinkFilter::all: return QStringLiteral("All");
    case LinkFilter::acars: return QStringLiteral("ACARS");
    case LinkFilter::vdl2: return QStringLiteral("VDL2");
  }
  return {};
}

std::optional<QelMessagesList::LinkFilter> QelMessagesList::linkFilterFromRawValue(const QString& text) {
  for (const LinkFilter filter : {LinkFilter::all, LinkFilter::acars, LinkFilter::vdl2})
    if (rawValue(filter) == text) return filter;
  return std::nullopt;
}

void QelMessagesList::reload(const QelDatalinkStore& store, QelDate now) {
  std::vector<EntryRef> gathered;
  std::unordered_map<QelUuid, EntryRef> byId;
  size_t count = store.unmatched.size() + store.groundTraffic.size();
  for (const auto& [address, list] : store.byAircraft) count += list.size();
  gathered.reserve(count);
  byId.reserve(count);
  const auto take = [&](const QelDatalinkMessage& message) {
    EntryRef entry;
    if (const auto known = byId_.find(message.id); known != byId_.end() && known->second->message == message)
      entry = known->second;
    else
      entry = std::make_shared<const Entry>(Entry{message, qelDatalinkCategory(message)});
    byId.insert_or_assign(message.id, entry);
    gathered.push_back(std::move(entry));
  };
  for (const auto& [address, list] : store.byAircraft)
    for (const auto& message : list) take(message);
  for (const auto& message : store.unmatched) take(message);
  for (const auto& message : store.groundTraffic) take(message);
  std::stable_sort(gathered.begin(), gathered.end(), [](const EntryRef& a, const EntryRef& b) {
    return a->message.received > b->message.received;
  });
  messages_ = std::move(gathered);
  byId_ = std::move(byId);
  now_ = now;
}

bool QelMessagesList::matches(const Entry& entry, const Filters& filters, const QString& query) {
  if (!messages_list_detail::passesSwitches(entry, filters)) return false;
  if (query.isEmpty()) return true;
  return messages_list_detail::searchFinds(entry.message, messages_list_detail::Query(query));
}

std::vector<QelMessagesList::EntryRef> QelMessagesList::visible(const Filters& filters) const {
  const QString trimmed = messages_list_detail::trimmedQuery(filters.query);
  const messages_list_detail::Query query(trimmed);
  std::vector<EntryRef> out;
  for (const auto& entry : messages_) {
    if (!messages_list_detail::passesSwitches(*entry, filters)) continue;
    if (!trimmed.isEmpty() && !messages_list_detail::searchFinds(entry->message, query)) continue;
    out.push_back(entry);
  }
  return out;
}

QelMessagesList::Sections QelMessagesList::sections(const std::vector<EntryRef>& visible) const {
  Sections sections;
  for (const auto& entry : visible)
    (now_ - entry->message.received <= kLiveSeconds ? sections.live : sections.earlier).push_back(entry);
  return sections;
}

int64_t QelMessagesList::recentCount() const {
  int64_t count = 0;
  for (const auto& entry : messages_) {
    if (now_ - entry->message.received > kLiveSeconds) break;
    ++count;
  }
  return count;
}

QString QelMessagesList::subtitle(int64_t unreadable) const {
  const int64_t count = recentCount();
  QString text = count == 1 ? QStringLiteral("1 in the last 10 min")
                            : QString::number(count) + QStringLiteral(" in the last 10 min");
  if (unreadable >= 1) text += QStringLiteral(" \u00b7 ") + QString::number(unreadable) + QStringLiteral(" unreadable");
  return text;
}

bool QelMessagesList::hasActiveFilters(const Filters& f) {
  return f.aircraftOnly || f.unmatchedOnly || f.freeTextOnly || !f.hidePings || !f.hideLinkFrames;
}
