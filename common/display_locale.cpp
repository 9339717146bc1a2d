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
  const QelDisplayLocaleSource source =
      display_locale_detail::installed.load(std::memory_order_acquire);
  return source ? source() : display_locale_detail::cLocale();
}
