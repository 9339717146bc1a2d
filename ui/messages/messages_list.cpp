/*
 * Keeps a sorted snapshot of the datalink messages and answers which of them pass the filters and
 * the search. A reload gathers the store's references, sorts them and carries over what was
 * already worked out for messages seen before, namely their category and search text. Filtering
 * walks the snapshot in order, and the split into sections relies on that order. The snapshot, the
 * lookup table and the search texts are linked by position, so they have to be replaced together.
 */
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

  // Expects text that is already trimmed. A single byte of 0x80 or above, as in any UTF-8
  // character beyond ASCII, sends the whole query through Qt.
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
    // The query was lowered once in the constructor, so only the haystack's side, the comparison's
    // first argument, is lowered here; swapping the two would miss capitals in the haystack.
    return std::search(haystack.begin(), haystack.end(), asciiLower.begin(), asciiLower.end(),
                       [&lower](char a, char b) { return lower(a) == b; }) != haystack.end();
  }
};

// The filters combine: the first one that objects drops the message, and the search text plays no
// part here.
bool passesSwitches(const QelMessagesList::Entry& entry, const QelMessagesList::Filters& f) {
  const QelDatalinkMessage& m = *entry.message;
  const QelDatalinkCategory category = entry.category;
  // An unmatched message has no address, which differs from any string, so it is dropped too. With
  // unmatchedOnly also set, nothing passes.
  if (f.aircraft && m.aircraftAddress != *f.aircraft) return false;
  if (f.link == QelMessagesList::LinkFilter::acars && m.link != QelDatalinkMessage::Link::acars) return false;
  if (f.link == QelMessagesList::LinkFilter::vdl2 && m.link != QelDatalinkMessage::Link::vdl2) return false;
  if (f.hidePings && category == QelDatalinkCategory::emptyOrLinkTest) return false;
  if (f.hideLinkFrames && (category == QelDatalinkCategory::linkManagement || category == QelDatalinkCategory::atn))
    return false;
  // A message of unknown direction is dropped along with the uplinks.
  if (f.aircraftOnly && m.isDownlink != true) return false;
  if (f.unmatchedOnly && m.aircraftAddress) return false;
  if (f.freeTextOnly && category != QelDatalinkCategory::freeText) return false;
  return true;
}

// Case-folded: ASCII letters lowered byte by byte, any other text through Qt's case folding.
std::string folded(std::string_view text) {
  // One byte outside ASCII is enough to take the slower route through QString; an empty text
  // counts as ASCII and comes back empty.
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toStdString();
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Every text a query is looked for in, folded and joined by a character no one types: a query
// is found in the joined text exactly when one of the texts holds it.
std::string searchText(const QelDatalinkMessage& m) {
  // The separator keeps a query from matching across two neighbouring texts: a text ending in AB
  // and a next one starting with CD do not make ABCD. As it follows even an empty text, the result
  // is never empty, which lets visible() read an empty string as not made yet.
  std::string joined;
  const auto add = [&joined](std::string_view text) {
    joined += folded(text);
    joined += '\x1F';
  };
  add(qelDatalinkSenderTitle(m));
  add(qelDatalinkKindTag(m));
  if (m.flight) {
    add(*m.flight);
    if (const auto callsign = QelAirlines::icaoCallsign(*m.flight)) add(*callsign);
  }
  for (const auto* field : {&m.registration, &m.aircraftAddress, &m.text})
    if (*field) add(**field);
  add(qelDatalinkSummaryText(m));
  if (m.label) add(acarsLabelName(*m.label));
  return joined;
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

// A query of blanks alone becomes empty and so filters nothing.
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

// The new list is built beside the old one, because known() reads the old table and the old
// messages must stay alive while their addresses are compared. Only then are the list, the texts
// and the table replaced.
void QelMessagesList::reload(const QelDatalinkStore& store, QelDate now) {
  size_t count = store.unmatched.size() + store.groundTraffic.size();
  for (const auto& [address, list] : store.byAircraft) count += list.size();
  Entries gathered;
  gathered.reserve(count);
  // Reception time and gathering order: sorting these small keys, rather than the entries, keeps
  // the sort in the cache; the order breaks ties, so the sort is stable.
  std::vector<std::pair<double, uint32_t>> keys;
  keys.reserve(count);
  // Where each gathered message stood in the last reload, for its search text.
  std::vector<uint32_t> before;
  before.reserve(count);
  const auto take = [&](const QelDatalinkMessageRef& message) {
    // Messages are recognised by address, so one that was in the last snapshot keeps its category
    // without being classified again.
    const Known* known = this->known(message.get());
    keys.emplace_back(message->received.sinceReference, uint32_t(gathered.size()));
    // The largest index marks a new message; it fails the range check below, so that message
    // starts without a search text.
    before.push_back(known ? known->index : UINT32_MAX);
    gathered.push_back(Entry{message, known ? known->category : qelDatalinkCategory(*message)});
  };
  for (const auto& [address, list] : store.byAircraft)
    for (const auto& message : list) take(message);
  for (const auto& message : store.unmatched) take(message);
  for (const auto& message : store.groundTraffic) take(message);
  // Comparing the gathering index on equal times leaves no two keys equal, which gives a fixed
  // order although std::sort alone is not stable.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  Entries sorted;
  sorted.reserve(gathered.size());
  // Until a first search has made texts there is nothing to carry over, and the vector stays
  // empty.
  std::vector<std::string> texts(searchTexts_.empty() ? 0 : keys.size());
  for (const auto& [time, index] : keys) {
    // At this point sorted.size() is the new position of the message, so the old text lands beside
    // it. A message gathered third but sorted first brings its text to slot 0.
    if (!texts.empty() && before[index] < searchTexts_.size())
      texts[sorted.size()] = std::move(searchTexts_[before[index]]);
    sorted.push_back(std::move(gathered[index]));
  }
  messages_ = std::move(sorted);
  searchTexts_ = std::move(texts);
  // Must run after messages_ is replaced, as the table stores addresses and positions of the new
  // list.
  rememberCategories();
  now_ = now;
}

namespace messages_list_detail {

size_t slotOf(const QelDatalinkMessage* message, size_t mask) {
  // Allocated objects are aligned, so the lowest address bits say little and are dropped; the
  // multiplication spreads the rest, and the mask, one less than a power of two, keeps the slot
  // inside the table.
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(message)) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

}  // namespace messages_list_detail

// Probes from the message's home slot until it meets the message or an empty slot. The loop ends
// because rememberCategories() leaves at least half of the slots empty.
const QelMessagesList::Known* QelMessagesList::known(const QelDatalinkMessage* message) const {
  // Before the first reload there is no table, and the mask below would wrap around to the largest
  // value.
  if (known_.empty()) return nullptr;
  const size_t mask = known_.size() - 1;
  for (size_t slot = messages_list_detail::slotOf(message, mask);; slot = (slot + 1) & mask) {
    if (known_[slot].message == message) return &known_[slot];
    if (!known_[slot].message) return nullptr;
  }
}

void QelMessagesList::rememberCategories() {
  // Doubling from 16 keeps the size a power of two, as the masks need, and the table at most half
  // full: 8 messages stay at 16 slots, 9 need 32, and 100 need 256.
  size_t slots = 16;
  while (slots < 2 * messages_.size()) slots *= 2;
  known_.assign(slots, Known{});
  const size_t mask = slots - 1;
  for (size_t i = 0; i < messages_.size(); ++i) {
    const Entry& entry = messages_[i];
    // A taken slot passes the message on to the next one, wrapping at the end, in the same
    // sequence that known() follows.
    size_t slot = messages_list_detail::slotOf(entry.message.get(), mask);
    while (known_[slot].message) slot = (slot + 1) & mask;
    known_[slot] = Known{entry.message.get(), entry.category, uint32_t(i)};
  }
}

// Tests a single entry without the stored search texts; visible() reaches its answer through the
// joined, folded text instead, so a text added to one search belongs in the other too.
bool QelMessagesList::matches(const Entry& entry, const Filters& filters, const QString& query) {
  if (!messages_list_detail::passesSwitches(entry, filters)) return false;
  if (query.isEmpty()) return true;
  return messages_list_detail::searchFinds(*entry.message, messages_list_detail::Query(query));
}

QelMessagesList::Entries QelMessagesList::visible(const Filters& filters) const {
  const QString trimmed = messages_list_detail::trimmedQuery(filters.query);
  // The query is folded in the same way as the stored texts, so a plain byte search can compare
  // them.
  const std::string query = messages_list_detail::folded(trimmed.toStdString());
  // The first search lays out one empty text per message; later reloads keep the sizes equal, so
  // texts already made survive.
  if (!query.empty() && searchTexts_.size() != messages_.size()) searchTexts_.assign(messages_.size(), std::string());
  Entries out;
  for (size_t i = 0; i < messages_.size(); ++i) {
    const Entry& entry = messages_[i];
    if (!messages_list_detail::passesSwitches(entry, filters)) continue;
    if (!query.empty()) {
      std::string& text = searchTexts_[i];
      // Texts are made for messages that pass the switches, so hidden ones cost nothing until a
      // search reaches them.
      if (text.empty()) text = messages_list_detail::searchText(*entry.message);
      if (text.find(query) == std::string::npos) continue;
    }
    out.push_back(entry);
  }
  return out;
}

QelMessagesList::Sections QelMessagesList::sections(Entries visible) const {
  // Newest first: the live messages are the front of the list.
  const auto firstEarlier = std::find_if(visible.begin(), visible.end(), [this](const Entry& entry) {
    // The limit itself still counts as live, and so does a message stamped later than now_: ages
    // of 10, 600 and 601 seconds give two live messages and one earlier.
    return now_ - entry.message->received > kLiveSeconds;
  });
  Sections sections;
  sections.earlier.assign(std::make_move_iterator(firstEarlier), std::make_move_iterator(visible.end()));
  // The tail has been moved from and must be cut off before the rest becomes the live section.
  visible.erase(firstEarlier, visible.end());
  sections.live = std::move(visible);
  return sections;
}

int64_t QelMessagesList::recentCount() const {
  int64_t count = 0;
  for (const auto& entry : messages_) {
    // The list is newest first, so the first message past the limit ends the count. The comparison
    // is the one in sections(), which keeps the two in agreement on a message of exactly 600
    // seconds.
    if (now_ - entry.message->received > kLiveSeconds) break;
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

// The link, the aircraft and the search text do not count here. The two hide switches are on by
// default, so turning them off is what counts as active.
bool QelMessagesList::hasActiveFilters(const Filters& f) {
  return f.aircraftOnly || f.unmatchedOnly || f.freeTextOnly || !f.hidePings || !f.hideLinkFrames;
}
