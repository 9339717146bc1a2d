/*
 * Composes display strings from APRS messages, datalink summaries and message counts. The
 * functions share no state and can be called in any order. Optional parts that are absent drop out
 * of the text, or stay absent in a cell, so no empty label or separator is left behind.
 */
#include "ui/inspector/inspector_message_texts.h"

#include <algorithm>

#include "common/text.h"
#include "texts/datalink_summary_texts.h"
#include "texts/display_formats.h"

namespace QelInspectorMessageTexts {

std::string aprsMessageText(const QelAprsMessage& message, std::string_view station, std::string_view time) {
  using Kind = QelAprsMessage::Kind;
  const std::string group = message.group.value_or("");
  std::string head;
  switch (message.kind) {
    case Kind::bulletin:
    case Kind::groupBulletin: head = "Bulletin " + group; break;
    case Kind::announcement: head = "Announcement " + group; break;
    case Kind::nws: head = "NWS " + group; break;
    default: head = message.sender == station ? "to " + message.addressee : "from " + message.sender; break;
  }
  // For a plain message the number follows "{" and the reply acknowledgement follows "}": text
  // "hello", number "12" and reply "AB" give "hello{12}AB". The "{" is tied to the number being
  // present, while an acknowledgement without one reads just "ack".
  const std::string number = message.number.value_or("");
  std::string body;
  if (message.kind == Kind::ack) body = "ack" + number;
  else if (message.kind == Kind::reject) body = "rej" + number;
  else body = message.text + (message.number ? "{" + number : std::string());
  if (message.replyAck) body += "}" + *message.replyAck;
  // Trimming matters when a broadcast has no group: "Bulletin " would otherwise put a space before
  // the colon.
  return std::string(qelTrimSpacesAndTabs(head)) + ": " + body + " · " + std::string(time);
}

std::array<QelMetricCell, 3> datalinkSummaryCells(const QelDatalinkSummary& summary, size_t messages,
                                                  const std::optional<std::string>& last) {
  // The larger count wins, as the list may hold fewer messages than the summary counted: 5 listed
  // and 12 counted show 12.
  const int64_t count = std::max<int64_t>(int64_t(messages), summary.messageCount);
  std::optional<std::string> links;
  if (summary.links && !summary.links->empty()) {
    links = std::string();
    for (const std::string& link : *summary.links) *links += (links->empty() ? "" : " + ") + link;
  }
  std::optional<std::string> route;
  // Departure comes first. With one airport known the route is that airport alone, without an
  // arrow.
  for (const auto* airport : {&summary.departure, &summary.destination})
    if (*airport) route = route ? *route + " → " + **airport : **airport;
  return {QelMetricCell{"Messages", qelLocaleIntegerText(count), links},
          QelMetricCell{"Last", last, summary.lastLabel},
          QelMetricCell{"Flight", qelLatestEventText(summary), route}};
}

std::string messagesButtonTitle(size_t count) {
  return count < 4 ? std::string("Messages") : "All " + std::to_string(count) + " Messages";
}

std::string showAllTitle(size_t count, bool showsAll) {
  return showsAll ? std::string("Show fewer") : "Show all " + std::to_string(count);
}

}  // namespace QelInspectorMessageTexts
