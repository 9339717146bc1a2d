/*
 * Turns resolved service announcements into a sorted list of receivers and signals when that list
 * changes. A subclass passes its complete set to setResults(), which reads each entry through
 * receiver() and port(), drops what is not a receiver, sorts the rest and hands it to
 * setReceivers(). start() and cancel() share one flag, so a repeated call does not reach the
 * subclass's browse hooks.
 */
#include "receiver/receiver_browser.h"

#include <algorithm>

#include "common/decimal_digits.h"
#include "receiver/avahi_receiver_browser.h"

QelReceiverBrowser::Factory QelReceiverBrowser::standardFactory() {
  return [] { return std::make_unique<QelAvahiReceiverBrowser>(); };
}

std::optional<int64_t> QelReceiverBrowser::port(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') return std::nullopt;  // never 1 to 65535
    text.remove_prefix(1);
  }
  // The length is checked after the sign is gone and 65535 has five digits, so "+8080" gives 8080
  // while "008080" is refused.
  const auto value = text.size() <= 5 ? qelParseDigits<int64_t>(text) : std::nullopt;
  if (!value || *value < 1 || *value > 65535) return std::nullopt;
  return value;
}

std::optional<QelReceiverBrowser::Receiver> QelReceiverBrowser::receiver(const Result& result) {
  static constexpr std::string_view prefix = "Tolvane on ";
  if (!result.instanceName.starts_with(prefix) || result.hostName.empty()) return std::nullopt;
  std::string name = result.instanceName.substr(prefix.size());
  // The first " #" followed by digits to the end: the network's renaming of a clash.
  for (size_t at = name.find(" #"); at != std::string::npos; at = name.find(" #", at + 1)) {
    const std::string_view digits = std::string_view(name).substr(at + 2);
    // "Roof #2 #3" loses only " #3": at the first " #" the rest, "2 #3", is not all digits, so the
    // search goes on.
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      name.erase(at);
      break;
    }
  }
  // A name that was nothing but such a suffix is empty by now.
  if (name.empty()) return std::nullopt;
  // The id keeps the full instance name, so boxes whose names are equal once the suffix is dropped
  // can still be told apart.
  Receiver found{result.instanceName, name, result.hostName, {}, std::nullopt};
  if (result.txt) {
    static constexpr std::pair<QelFeed, std::string_view> keys[] = {
        {QelFeed::adsb, "adsbjson"}, {QelFeed::uat, "uat"},     {QelFeed::fisb, "fisb"},   {QelFeed::remoteId, "rid"},
        {QelFeed::aprs, "aprs"},     {QelFeed::ais, "ais"},     {QelFeed::acars, "acars"}, {QelFeed::vdl2, "vdl2"},
        {QelFeed::sonde, "sonde"},   {QelFeed::gps, "gps"}};
    // A missing key, or a value port() refuses, leaves the feed out of the map instead of entering
    // it as 0.
    for (const auto& [feed, key] : keys)
      if (const auto value = result.txt->find(std::string(key)); value != result.txt->end())
        if (const auto number = port(value->second)) found.ports[feed] = *number;
    if (const auto value = result.txt->find("admin"); value != result.txt->end()) found.adminPort = port(value->second);
  }
  return found;
}

void QelReceiverBrowser::setResults(const std::vector<Result>& results) {
  std::vector<Receiver> found;
  for (const auto& result : results)
    if (auto receiver = QelReceiverBrowser::receiver(result)) found.push_back(std::move(*receiver));
  std::stable_sort(found.begin(), found.end(), [](const Receiver& a, const Receiver& b) { return a.name < b.name; });
  setReceivers(std::move(found));
}

void QelReceiverBrowser::setUnavailable(std::optional<std::string> reason) {
  if (reason == unavailable_) return;
  unavailable_ = std::move(reason);
  Q_EMIT unavailableChanged();
}

QelReceiverBrowser::QelReceiverBrowser(QObject* parent) : QObject(parent) {}

QelReceiverBrowser::~QelReceiverBrowser() = default;

void QelReceiverBrowser::start() {
  if (isBrowsing_) return;
  isBrowsing_ = true;
  beginBrowse();
}

void QelReceiverBrowser::cancel() {
  if (!isBrowsing_) return;
  isBrowsing_ = false;
  endBrowse();
}

void QelReceiverBrowser::setReceivers(std::vector<Receiver> receivers) {
  if (receivers == receivers_) return;
  receivers_ = std::move(receivers);
  Q_EMIT receiversChanged();
}
