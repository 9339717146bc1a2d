// What the history keeps of a recorded FIS-B product: the weather list's title and summary as the
// event's summary (decoded again for a product stored without its report), the text of every kind
// but observations and forecasts as its searchable text, and the history's own rendering of every
// other event.

#include <gtest/gtest.h>

#include <memory>

#include "feeds/weather/fisb_history_events.h"
#include "feeds/weather/fisb_ingest.h"
#include "texts/fisb_product_texts.h"

namespace {

// A NOTAM-D for SEA as the store files it from one text record.
QelFisbProduct notam(const std::string& text) {
  QelFisbTextRecord record;
  record.reportNumber = 7;
  record.reportYear = 24;
  record.isActive = true;
  record.text = text;
  QelFisbTwgo twgo;
  twgo.recordFormat = 2;
  twgo.location = "SEA";
  twgo.texts = {record};
  QelFisbApdu apdu;
  apdu.productId = 8;
  apdu.hour = 17;
  apdu.content = std::move(twgo);
  QelUatUplink uplink;
  uplink.received = QelDate::fromUnixSeconds(1715536800);  // 2024-05-12 18:00 UTC
  uplink.header.appDataValid = true;
  uplink.frames.resize(1);
  uplink.frames[0].content = std::move(apdu);
  QelFisbStore store;
  const auto filed = QelFisbIngest::ingest(store, uplink);
  return filed.empty() ? QelFisbProduct{} : filed.front();
}

TEST(FisbHistoryEvents, ASummaryNamesTheProductAsTheWeatherListDoes) {
  const QelFisbProduct heard = notam("NOTAM-D SEA 121530Z !SEA RWY 16L/34R CLSD");
  ASSERT_EQ(heard.kind, QelFisbKind::notamD);
  ASSERT_TRUE(heard.report);
  const std::string summary = qelFisbHistorySummary(heard);
  EXPECT_EQ(summary, "SEA RWY \xC2\xB7 NOTAM-D \xC2\xB7 CLSD");

  // Stored without its report: decoded again, not named by its kind and number.
  QelFisbProduct stored = heard;
  stored.report.reset();
  EXPECT_EQ(qelFisbHistorySummary(stored), summary);
  EXPECT_NE(fisbProductTitle(stored), fisbProductTitle(heard));
}

TEST(FisbHistoryEvents, OnlyProductsOfFreeTextAreSearchable) {
  using K = QelFisbKind;
  const struct {
    K kind;
    const char* text;
    bool searchable;
  } cases[] = {
      {K::notamD, "NOTAM-D SEA RWY CLSD", true}, {K::notamD, "", false},        {K::sigmet, "SIGMET X", true},
      {K::sua, "SUA", true},                     {K::metar, "METAR KSEA", false}, {K::speci, "SPECI KSEA", false},
      {K::taf, "TAF KSEA", false},                {K::pirep, "UA /OV SEA", false}, {K::winds, "FB KSEA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(qelFisbKindToString(c.kind)) + " \"" + c.text + "\"");
    QelFisbProduct product;
    product.kind = c.kind;
    product.text = c.text;
    EXPECT_EQ(qelFisbHistoryText(product), c.searchable ? std::optional<std::string>(c.text) : std::nullopt);
  }
}

TEST(FisbHistoryEvents, TheInstalledRenderingChangesOnlyFisbProducts) {
  const auto product = std::make_shared<const QelFisbProduct>(notam("NOTAM-D SEA 121530Z !SEA RWY 16L/34R CLSD"));
  QelStationWeather weather;
  weather.humidity = 55;
  const auto before = QelHistoryEventContent::aprsWeather(weather).render();
  EXPECT_EQ(QelHistoryEventContent::fisb(product).render().summary, "FIS-B product");

  QelHistoryEventRendering::install(qelFisbHistoryEventRendering());
  const auto fisb = QelHistoryEventContent::fisb(product).render();
  const auto after = QelHistoryEventContent::aprsWeather(weather).render();
  QelHistoryEventRendering::install({});
  EXPECT_EQ(fisb.summary, qelFisbHistorySummary(*product));
  EXPECT_EQ(fisb.text, product->text);
  EXPECT_TRUE(fisb.payload.has_value());
  EXPECT_EQ(after.summary, before.summary);
  EXPECT_EQ(after.summary, "Weather \xC2\xB7 55 %");
}

}  // namespace
