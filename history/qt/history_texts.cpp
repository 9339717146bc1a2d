#include "history/qt/history_texts.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include "texts/display_formats.h"

namespace history_texts_detail {

QDateTime dateTime(int64_t time, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(qint64(time), zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

int yearOf(int64_t time, const QTimeZone& zone) { return dateTime(time, zone).date().year(); }

}  // namespace history_texts_detail

std::string historyDateText(int64_t time, std::string_view pattern, const QTimeZone& zone) {
  static const QLocale british(QLocale::English, QLocale::UnitedKingdom);
  const QString format = QString::fromUtf8(pattern.data(), qsizetype(pattern.size()));
  return british.toString(history_texts_detail::dateTime(time, zone), format).toStdString();
}

std::string historyClockText(int64_t time, const QTimeZone& zone) { return historyDateText(time, "HH:mm", zone); }

std::string dayTitleText(int64_t time, int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const bool sameYear = yearOf(time, zone) == yearOf(reference, zone);
  return historyDateText(time, sameYear ? "dddd d MMMM" : "dddd d MMMM yyyy", zone);
}

std::string sinceText(int64_t time, int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const bool sameYear = yearOf(time, zone) == yearOf(reference, zone);
  return historyDateText(time, sameYear ? "d MMMM" : "d MMMM yyyy", zone);
}

std::string timeRangeText(int64_t first, int64_t last, const QTimeZone& zone) {
  const std::string a = historyClockText(first, zone);
  const std::string b = historyClockText(last, zone);
  return a == b ? a : a + "\u2013" + b;
}

std::string heardText(int64_t first, int64_t last, const std::optional<std::string>& sourceName,
                      int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const std::string a = historyClockText(first, zone);
  const std::string b = historyClockText(last, zone);
  std::string sentence;
  if (dateTime(first, zone).date() == dateTime(last, zone).date()) {
    sentence = "Heard " + (a == b ? "at " + a : a + " to " + b) + " on " + dayTitleText(first, reference, zone);
  } else {
    sentence = "Heard from " + a + " on " + dayTitleText(first, reference, zone) + " to " + b + " on " +
               dayTitleText(last, reference, zone);
  }
  if (sourceName) sentence += " by " + *sourceName;
  return sentence;
}

std::optional<std::string> seenTimesText(const std::optional<QelHistorySeen>& seen, int64_t reference,
                                         const QTimeZone& zone) {
  if (!seen || seen->count < 2) return std::nullopt;
  return "Seen " + qelLocaleIntegerText(seen->count) + " times since " + sinceText(seen->first, reference, zone);
}
