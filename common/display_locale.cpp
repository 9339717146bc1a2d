/*
 * Keeps one process-wide function pointer that answers the current locale, with a built-in C
 * locale behind it, and joins word lists with a locale's separators.
 */
#include "common/display_locale.h"

#include <atomic>

namespace display_locale_detail {

std::shared_ptr<const QelDisplayLocale> cLocale() {
  static const auto locale = std::make_shared<const QelDisplayLocale>();
  return locale;
}

std::atomic<QelDisplayLocaleSource> installed{nullptr};

}  // namespace display_locale_detail

void qelInstallDisplayLocaleSource(QelDisplayLocaleSource source) {
  display_locale_detail::installed.store(source, std::memory_order_release);
}

std::shared_ptr<const QelDisplayLocale> qelCurrentDisplayLocale() {
  // Loaded once, so a concurrent reset to nullptr cannot fall between the test and the call.
  const QelDisplayLocaleSource source =
      display_locale_detail::installed.load(std::memory_order_acquire);
  return source ? source() : display_locale_detail::cLocale();
}

std::string qelListText(const std::vector<std::string>& items, const QelDisplayLocale& locale) {
  if (items.empty()) return {};
  if (items.size() == 1) return items[0];
  if (items.size() == 2) return items[0] + locale.listPair + items[1];
  std::string text = items[0];
  for (size_t i = 1; i < items.size(); ++i) {
    // Four items take listStart, listMiddle, listEnd; with three, i = 1 takes listStart and i = 2
    // listEnd.
    const std::string& separator =
        i == 1 ? locale.listStart : i + 1 == items.size() ? locale.listEnd : locale.listMiddle;
    text += separator + items[i];
  }
  return text;
}
