#pragma once
// What the Messages panel lists, apart from how it draws it: a copy of every message of the
// datalink store, newest first, taken at each reload, and the moment of that copy, against which
// every age on the panel is measured; the filters (link, the five switches, the search text and
// the window's aircraft), the "Live" (at most ten minutes old) and "Earlier" sections, and the
// header's count, which ignores the filters.
//
// The store's messages are immutable shared values, so a reload copies references, not messages;
// each entry knows its message's display category, worked out once per message and kept for the
// reloads that follow.
//
// Main thread only.

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "model/records/datalink_store.h"
#include "texts/datalink_texts.h"

class QelMessagesList {
 public:
  static constexpr double kLiveSeconds = 600;

  enum class LinkFilter { all, acars, vdl2 };

  struct Filters {
    LinkFilter link = LinkFilter::all;
    bool hidePings = true;
    bool hideLinkFrames = true;
    bool aircraftOnly = false;
    bool unmatchedOnly = false;
    bool freeTextOnly = false;
    // The sender of the aircraft whose messages alone are listed.
    std::optional<std::string> aircraft;
    // As typed.
    QString query;
  };

  struct Entry {
    QelDatalinkMessageRef message;
    QelDatalinkCategory category = QelDatalinkCategory::airline;
  };
  using Entries = std::vector<Entry>;

  struct Sections {
    Entries live;
    Entries earlier;
  };

  // The link picker's raw values ("All", "ACARS", "VDL2"); any other text is no choice.
  static QString rawValue(LinkFilter filter);
  static std::optional<LinkFilter> linkFilterFromRawValue(const QString& text);

  // Copies the store's messages (per-aircraft lists, then unmatched, then ground traffic; then a
  // stable sort by reception time, newest first) and takes `now`.
  void reload(const QelDatalinkStore& store, QelDate now);

  const Entries& messages() const { return messages_; }
  QelDate now() const { return now_; }

  // The loaded messages that pass the filters, in order.
  Entries visible(const Filters& filters) const;
  Sections sections(Entries visible) const;
  // The loaded messages of the last ten minutes, counted from the newest back.
  int64_t recentCount() const;
  // "2 in the last 10 min", then " · 3 unreadable" when lines could not be read.
  QString subtitle(int64_t unreadable) const;

  // The filter tests in order, then the search over the message's texts; `query` is trimmed.
  static bool matches(const Entry& entry, const Filters& filters, const QString& query);
  // A switch differs from its default.
  static bool hasActiveFilters(const Filters& filters);

 private:
  // The categories of the messages of the last reload, by message: an open-addressing table of
  // as many slots as the next power of two above twice the messages. Its keys stay valid because
  // `messages_` keeps every message of the last reload alive until the next one is taken.
  struct Known {
    const QelDatalinkMessage* message = nullptr;
    QelDatalinkCategory category = QelDatalinkCategory::airline;
    uint32_t index = 0;  // in `messages_`
  };
  const Known* known(const QelDatalinkMessage* message) const;
  void rememberCategories();

  Entries messages_;
  std::vector<Known> known_;
  // Beside each loaded message, the texts a search looks in, case-folded and joined, made by the
  // first search that reaches the message and kept across reloads (empty until then).
  mutable std::vector<std::string> searchTexts_;
  QelDate now_;
};
