// Text-with-graphics products in the FIS-B store: one product per report from its text record and
// graphic groups, cancellations, kinds and reports derived from text and graphics, and segmented
// files put together.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "feeds/weather/fisb_ingest.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace fisb_twgo_products_test {

// Day-hour-minute groups in the report texts resolve against this moment, so 121855 means 55
// minutes later.
const QelDate kNow = QelDate::fromUnixSeconds(1715536800);  // 2024-05-12 18:00 UTC

// Puts each APDU in a frame of its own, in the given order. The station number matters for
// segmented files: it is the first part of their pending key, as in "77-8-17".
QelUatUplink uplink(QelDate received, std::vector<QelFisbApdu> apdus, uint64_t station = 77) {
  QelUatUplink u;
  u.received = received;
  u.header.rawPosition = station;
  u.header.appDataValid = true;
  u.frames.resize(apdus.size());
  for (size_t i = 0; i < apdus.size(); ++i) u.frames[i].content = std::move(apdus[i]);
  return u;
}

// The fixed year and the number become the last two parts of a product id, as in "11-ABC-24-123".
// An inactive record is a cancellation.
QelFisbTextRecord textRecord(int number, std::string text, bool active = true) {
  QelFisbTextRecord r;
  r.reportNumber = number;
  r.reportYear = 24;
  r.isActive = active;
  r.text = std::move(text);
  return r;
}

// An absent element and element 0 both store 0 in the element field; hasElement alone tells them
// apart. The kind of a NOTAM without text depends on that difference.
QelFisbGraphicRecord graphic(int number, int objectStatus = 0, std::optional<int> element = std::nullopt) {
  QelFisbGraphicRecord g;
  g.reportNumber = number;
  g.reportYear = 24;
  g.objectStatus = objectStatus;
  g.hasElement = element.has_value();
  g.element = element.value_or(0);
  g.geometry = 3;
  g.vertices = {QelFisbVertex::point(-122, 47, 0), QelFisbVertex::point(-121, 47, 0), QelFisbVertex::point(-121, 48, 0)};
  return g;
}

// The location is padded to four characters by default so that the tests see it trimmed in the id.
// The 30-byte payload is what a product's byteCount reports; its bytes are not the encoding of the
// content.
QelFisbApdu twgoApdu(int productId, std::vector<QelFisbTextRecord> texts, std::vector<QelFisbGraphicRecord> graphics = {},
                     std::string location = "ABC ") {
  QelFisbTwgo t;
  // Any text makes the record format 2, even when graphics come along; graphics alone give 8.
  t.recordFormat = texts.empty() ? 8 : 2;
  t.location = std::move(location);
  t.texts = std::move(texts);
  t.graphics = std::move(graphics);
  QelFisbApdu a;
  a.productId = productId;
  a.hour = 17;
  a.payload.assign(30, 0);
  a.content = std::move(t);
  return a;
}

TEST(FisbTwgoProducts, TextAndGraphicsOfOneReportMeetInOneProduct) {
  QelFisbStore store;
  auto changed = QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(11, {}, {graphic(123), graphic(123)})}));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].id, "11-ABC-24-123");  // the location trimmed
  EXPECT_EQ(changed[0].twgoLocation, "ABC ");
  EXPECT_EQ(changed[0].kind, QelFisbKind::airmet);
  EXPECT_EQ(changed[0].timesHeard, 1);  // one group, one hearing
  EXPECT_EQ(changed[0].graphics.size(), 2u);

  // The text arrives second and must join the stored graphics, not replace them. Its trailing
  // newline is gone from the product's text.
  changed = QelFisbIngest::ingest(store, uplink(kNow + 5, {twgoApdu(11, {textRecord(123, "AIRMET TEXT\n")})}));
  ASSERT_EQ(changed.size(), 1u);
  const auto& product = *store.products->at("11-ABC-24-123");
  EXPECT_EQ(product.graphics.size(), 2u);
  ASSERT_TRUE(product.textRecord);
  EXPECT_EQ(product.text, "AIRMET TEXT");
  EXPECT_EQ(product.timesHeard, 2);
  EXPECT_EQ(product.byteCount, 30);
  // Neither the text nor the graphics give an end of validity, so expiry falls back to one hour
  // after the last hearing, not the first.
  EXPECT_EQ(product.expires, kNow + 5 + 3600);

  // The same text again: refreshed, not reported; two records of one report in one payload are
  // two hearings.
  changed = QelFisbIngest::ingest(
      store, uplink(kNow + 6, {twgoApdu(11, {textRecord(123, "AIRMET TEXT\n"), textRecord(123, "AIRMET TEXT")})}));
  // An empty result means no visible change, yet the two records still raise the hearings from 2
  // to 4. The text is compared after trimming, as only one of them ends in a newline.
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(store.products->at("11-ABC-24-123")->timesHeard, 4);

  // A group with a cancelled overlay keeps the others only.
  QelFisbIngest::ingest(store, uplink(kNow + 7, {twgoApdu(11, {}, {graphic(123, 13), graphic(123)})}));
  // The stored product held two overlays. The new group replaces that set, less its cancelled
  // member, so one remains; adding to the set would have given three.
  EXPECT_EQ(store.products->at("11-ABC-24-123")->graphics.size(), 1u);

  // Other record formats change nothing.
  auto other = twgoApdu(11, {textRecord(124, "X")});
  // Format 3 is neither of the two that twgoApdu gives, so even a well-formed active text inside
  // it is passed over.
  std::get<QelFisbTwgo>(other.content).recordFormat = 3;
  EXPECT_TRUE(QelFisbIngest::ingest(store, uplink(kNow, {other})).empty());
  EXPECT_FALSE(store.products->contains("11-ABC-24-124"));
}

TEST(FisbTwgoProducts, CancellationsBlockGraphicsUntilAnActiveText) {
  QelFisbStore store;
  // Cancelled before ever heard: counted once.
  QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(8, {textRecord(1, "", false)})}));
  QelFisbIngest::ingest(store, uplink(kNow + 1, {twgoApdu(8, {textRecord(1, "", false)})}));
  // The repeat leaves the count at 1 but moves the stored cancellation time on to the latest
  // hearing.
  EXPECT_EQ(store.cancellations, 1);
  EXPECT_EQ(store.cancelled->at("8-ABC-24-1"), kNow + 1);

  // The report is marked as cancelled, so graphics that come late can't bring it back.
  EXPECT_TRUE(QelFisbIngest::ingest(store, uplink(kNow + 2, {twgoApdu(8, {}, {graphic(1)})})).empty());
  EXPECT_FALSE(store.products->contains("8-ABC-24-1"));

  // An active text lifts the block. The product starts afresh: hearings begin at 1 and firstHeard
  // is this moment, so neither the cancellations nor the blocked graphics count towards it.
  const auto changed =
      QelFisbIngest::ingest(store, uplink(kNow + 3, {twgoApdu(8, {textRecord(1, "NOTAM-D SEA 121530Z !SEA X")})}));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_FALSE(store.cancelled->contains("8-ABC-24-1"));
  EXPECT_EQ(changed[0].timesHeard, 1);
  EXPECT_EQ(changed[0].firstHeard, kNow + 3);
  QelFisbIngest::ingest(store, uplink(kNow + 4, {twgoApdu(8, {}, {graphic(1)})}));
  EXPECT_EQ(store.products->at("8-ABC-24-1")->graphics.size(), 1u);

  // A stored product cancelled counts again, by text or by overlays all of status 13.
  QelFisbIngest::ingest(store, uplink(kNow + 5, {twgoApdu(8, {}, {graphic(1, 13)})}));
  EXPECT_FALSE(store.products->contains("8-ABC-24-1"));
  // One cancellation before the report was ever heard and one of the stored product make 2; the
  // repeated cancellation added nothing.
  EXPECT_EQ(store.cancellations, 2);
}

TEST(FisbTwgoProducts, EmptyTexts) {
  QelFisbStore store;
  // Product 11 with nothing stored: skipped. Product 8: a TFR with empty text.
  EXPECT_TRUE(QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(11, {textRecord(5, " \n ")})})).empty());
  QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(8, {textRecord(5, " \n ")})}));
  // For product 8 a blank text has a meaning of its own and is stored, while the same text for
  // product 11 leaves nothing behind.
  EXPECT_EQ(store.products->at("8-ABC-24-5")->kind, QelFisbKind::notamTfr);

  // A stored product keeps its text record and text through an empty one.
  QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(11, {textRecord(6, "AIRMET SIERRA")})}));
  QelFisbIngest::ingest(store, uplink(kNow + 9, {twgoApdu(11, {textRecord(6, "   ")})}));
  // The blank record counts as a hearing and renews lastHeard, but the earlier words survive both
  // in the text and in the text record. Were the record overwritten, a report derived again from
  // it would be lost.
  const auto& kept = *store.products->at("11-ABC-24-6");
  EXPECT_EQ(kept.text, "AIRMET SIERRA");
  EXPECT_EQ(kept.textRecord->text, "AIRMET SIERRA");
  EXPECT_EQ(kept.timesHeard, 2);
  EXPECT_EQ(kept.lastHeard, kNow + 9);
}

TEST(FisbTwgoProducts, KindsFromProductTextAndGraphics) {
  using K = QelFisbKind;
  struct Case {
    int productId;
    std::optional<std::string> text;
    std::vector<QelFisbGraphicRecord> graphics;
    K expected;
  };
  // Leading white space is skipped but case matters, so the lower-case notam-fdc falls through to
  // the default, notamD. A blank text and no text differ: the blank one is a TFR, while no text
  // leaves the choice to the graphics, where element 0 gives a TFR. Product 99 stays unknown
  // although its text looks like a NOTAM.
  const Case cases[] = {
      {8, "NOTAM-D SEA", {}, K::notamD},
      {8, " \n NOTAM-FDC 4/1234", {}, K::notamFdc},
      {8, "notam-fdc 4/1234", {}, K::notamD},
      {8, "NOTAM-TFR", {}, K::notamTfr},
      {8, "FIS-B 121500Z ZSE NEXRAD", {}, K::unavailable},
      {8, "   ", {}, K::notamTfr},
      {8, std::nullopt, {graphic(1, 0, 0)}, K::notamTfr},
      {8, std::nullopt, {graphic(1, 0, 4), graphic(1)}, K::notamD},
      {8, std::nullopt, {}, K::notamD},
      {12, "WST 12C", {}, K::convectiveSigmet},
      {12, std::nullopt, {}, K::sigmet},
      {13, "X", {}, K::sua},
      {14, std::nullopt, {}, K::gAirmet},
      {15, std::nullopt, {}, K::cwa},
      {16, std::nullopt, {}, K::notamTra},
      {17, std::nullopt, {}, K::notamTmoa},
      {99, "NOTAM-D", {}, K::unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelFisbIngest::kindFromText(c.productId, c.text, c.graphics), c.expected)
        << c.productId << " " << c.text.value_or("(none)");
}

TEST(FisbTwgoProducts, ReportsValidityAndExpiryFromTextAndGraphics) {
  // An advisory's office becomes the location.
  QelFisbProduct advisory;
  advisory.productId = 12;
  advisory.twgoLocation = "ZSE";
  advisory.lastHeard = kNow;
  // The text carries two times: 121655 and, after VALID UNTIL, 121855. Only the second bounds the
  // validity.
  advisory.textRecord = textRecord(1, "WST KKCI 121655 CONVECTIVE SIGMET 45W VALID UNTIL 121855 UPDT");
  QelFisbIngest::reportFromText(advisory, kNow);
  EXPECT_EQ(advisory.kind, QelFisbKind::convectiveSigmet);
  EXPECT_EQ(advisory.location, "KKCI");
  // 18:55 is 55 minutes after 18:00, or 3300 seconds. Expiry follows this validity instead of the
  // one-hour fallback.
  EXPECT_EQ(advisory.validUntil, kNow + 3300);
  EXPECT_EQ(advisory.expires, kNow + 3300);

  // A graphics-only AIRMET takes the latest stop of its records, and none when one has no stop.
  QelFisbProduct airmet;
  airmet.productId = 11;
  airmet.lastHeard = kNow;
  auto a = graphic(1), b = graphic(1);
  a.stop = QelFisbRecordTime{std::nullopt, std::nullopt, 19, 0};
  b.stop = QelFisbRecordTime{std::nullopt, std::nullopt, 20, 0};
  // The stops carry only an hour and a minute. Against 18:00 they resolve to 19:00 and 20:00 on
  // the same day, and the later one, 7200 seconds ahead, is taken.
  airmet.graphics = {a, b};
  QelFisbIngest::reportFromText(airmet, kNow);
  EXPECT_EQ(airmet.validUntil, kNow + 7200);
  airmet.graphics.push_back(graphic(1));
  QelFisbIngest::reportFromText(airmet, kNow);
  // Deriving again must also clear an old value: the 20:00 from the call before may not linger
  // once a record has no stop.
  EXPECT_FALSE(airmet.validUntil);
  EXPECT_EQ(airmet.expires, kNow + 3600);

  // A validity already past makes the product due at once.
  airmet.graphics = {a};
  // Seen from 22:00, a 19:00 stop is three hours past. It resolves to the same day, not the next,
  // because 19:00 tomorrow is 21 hours away.
  QelFisbIngest::reportFromText(airmet, kNow + 4 * 3600);
  EXPECT_LT(airmet.expires, kNow + 4 * 3600);

  // A TFR without a text record stays a TFR whatever its graphics.
  QelFisbProduct tfr;
  tfr.productId = 8;
  // The kind is an input here. Without a text record it is kept, whereas the graphic, which has no
  // element, does not itself point to a TFR.
  tfr.kind = QelFisbKind::notamTfr;
  tfr.graphics = {graphic(1)};
  QelFisbIngest::reportFromText(tfr, kNow);
  EXPECT_EQ(tfr.kind, QelFisbKind::notamTfr);

  // An outage is kept half an hour.
  QelFisbProduct outage;
  outage.productId = 8;
  outage.lastHeard = kNow;
  outage.textRecord = textRecord(1, "FIS-B 121500Z ZSE NEXRAD PRODUCT UNAVAILABLE");
  QelFisbIngest::reportFromText(outage, kNow);
  EXPECT_EQ(outage.kind, QelFisbKind::unavailable);
  // Half an hour is 1800 seconds after lastHeard, against 3600 for the graphics-only AIRMET above.
  EXPECT_EQ(outage.expires, kNow + 1800);
}

TEST(FisbTwgoProducts, GAirmetForecastHoursMoveTheStop) {
  struct Case {
    int startHour, stopHour, stopMinute;
    std::optional<int> hours;
    double stopAfterNow;  // hours
  };
  // Reference 18:00; the times resolve to the nearest day.
  const Case cases[] = {
      {21, 21, 0, 6, 6},          // equal: 6 hours, stop moved 3 hours on
      {18, 21, 0, 3, 3},          // 21:00 UTC: 3
      {18, 0, 0, 0, 6},           // 00:00 UTC: 0
      {18, 22, 0, std::nullopt, 4},
      {18, 21, 30, std::nullopt, 3.5},
  };
  for (const auto& c : cases) {
    QelFisbProduct p;
    p.productId = 14;
    // A minute before lastHeard, so that the reportTime check shows which of the two it was taken
    // from.
    p.productTime = kNow - 60;
    p.lastHeard = kNow;
    auto g = graphic(1, 0, 3);
    g.qualifiers = std::vector<uint8_t>{0, 0, 0};
    g.start = QelFisbRecordTime{std::nullopt, std::nullopt, c.startHour, 0};
    g.stop = QelFisbRecordTime{std::nullopt, std::nullopt, c.stopHour, c.stopMinute};
    p.graphics = {g};
    QelFisbIngest::reportFromText(p, kNow);
    // Ends the test here when the report is missing or of another type, as std::get below would
    // throw.
    ASSERT_TRUE(p.report && std::holds_alternative<QelGAirmet>(*p.report));
    const auto& report = std::get<QelGAirmet>(*p.report);
    EXPECT_EQ(report.forecastHours, c.hours) << c.stopHour << ":" << c.stopMinute;
    EXPECT_EQ(report.element, 3);
    EXPECT_EQ(p.validUntil, kNow + c.stopAfterNow * 3600) << c.stopHour << ":" << c.stopMinute;
    EXPECT_EQ(p.reportTime, kNow - 60);
  }
}

// Segments of a text-with-graphics file: the payload cut after its six-byte header.
std::vector<QelFisbApdu> segments(const std::vector<uint8_t>& file, int fileId, int length, int minute = 10) {
  namespace enc = qel_fisb_encoder;
  std::vector<QelFisbApdu> out;
  // The file must hold at least the six header bytes, because this unsigned subtraction would
  // otherwise wrap round.
  const size_t body = file.size() - 6;
  for (int n = 1; n <= length; ++n) {
    // The end of one part is computed just as the start of the next, so the cuts leave no gap or
    // overlap even when the division isn't exact. A 9-byte file in 3 parts has a body of 3 and is
    // cut at 6, 7, 8 and 9.
    const size_t from = 6 + body * size_t(n - 1) / size_t(length), to = 6 + body * size_t(n) / size_t(length);
    // Every segment repeats the header, so putting the file together must keep it once only.
    std::vector<uint8_t> payload(file.begin(), file.begin() + 6);
    payload.insert(payload.end(), file.begin() + long(from), file.begin() + long(to));
    QelFisbApdu a;
    a.productId = 8;
    a.hour = 17;
    // Each segment gets a minute of its own, 11 for the first by default, which lets a test tell
    // whose header the product took.
    a.minute = minute + n;
    a.segment = QelFisbApdu::Segment{fileId, length, n};
    a.payload = payload;
    a.content = QelFisbApdu::Segmented{};
    out.push_back(std::move(a));
  }
  return out;
}

TEST(FisbSegments, AFileIsFiledWhenItsLastSegmentArrives) {
  namespace enc = qel_fisb_encoder;
  const auto file = enc::twgo(2, 1, "SEA", enc::twgoTextRecord(7, 24, true, "NOTAM-D SEA 121530Z !SEA RWY 16L/34R CLSD"));
  const auto parts = segments(file, 17, 3);
  QelFisbStore store;
  // Segments 2 and 3 come first: order doesn't matter, and nothing is reported while one is
  // missing.
  EXPECT_TRUE(QelFisbIngest::ingest(store, uplink(kNow, {parts[1], parts[2]})).empty());
  auto repeated = parts[1];
  QelFisbIngest::ingest(store, uplink(kNow + 1, {repeated}));
  // The key is station, product and file id. The repeated segment takes no second place, so two
  // payloads are waiting.
  EXPECT_EQ(store.pendingSegments->at("77-8-17").payloads.size(), 2u);
  const auto changed = QelFisbIngest::ingest(store, uplink(kNow + 2, {parts[0]}));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].id, "8-SEA-24-7");
  EXPECT_EQ(changed[0].segmentCount, 3);
  EXPECT_EQ(changed[0].apduMinute, 11);  // segment 1's header stands for the file
  // Equal to the original file's size, so the repeated headers are not counted.
  EXPECT_EQ(changed[0].byteCount, int64_t(file.size()));
  EXPECT_EQ(store.assembledFiles, 1);
  EXPECT_TRUE(store.pendingSegments->empty());
  // Two segments, one repeat and the last one: the statistics count every segment heard, including
  // the duplicate.
  EXPECT_EQ(store.productCounts->at(8).segments, 4);

  // One station's file and another's are collected apart; a new length starts afresh; numbers
  // outside the file are ignored.
  QelFisbIngest::ingest(store, uplink(kNow, {parts[1]}, 1));
  QelFisbIngest::ingest(store, uplink(kNow, {parts[1]}, 2));
  EXPECT_EQ(store.pendingSegments->size(), 2u);
  auto longer = segments(file, 17, 4);
  // Segment 4 of a four-part file with the same station, product and file id. The part held for
  // the three-part file can't belong to it and is dropped, leaving one payload.
  QelFisbIngest::ingest(store, uplink(kNow, {longer[3]}, 1));
  EXPECT_EQ(store.pendingSegments->at("1-8-17").fileLength, 4);
  EXPECT_EQ(store.pendingSegments->at("1-8-17").payloads.size(), 1u);
  // Segment numbers run from 1 to the file length, so 0 and 4 fall just outside a file of 3.
  // Neither may even open a pending entry.
  auto beyond = parts[0];
  beyond.segment->apduNumber = 0;
  auto past = parts[0];
  past.segment->apduNumber = 4;
  QelFisbIngest::ingest(store, uplink(kNow, {beyond, past}, 3));
  EXPECT_FALSE(store.pendingSegments->contains("3-8-17"));
}

TEST(FisbSegments, AFileThatDoesNotDecodeIsCounted) {
  QelFisbStore store;
  const auto parts = segments({0x20, 0x10, 0, 0, 0, 0, 1, 2, 3}, 5, 3);
  QelFisbIngest::ingest(store, uplink(kNow, {parts[0], parts[1]}));
  auto shortened = parts[2];
  // Three bytes are fewer than the six-byte header that each payload should start with. Joining
  // the parts has to cope with that both in a stored payload and in the one just arriving.
  shortened.payload.resize(3);
  QelFisbStore::PendingFile& pending = store.pendingSegments.edit().at("77-8-5");
  pending.payloads[1].resize(3);  // too short for the header
  EXPECT_TRUE(QelFisbIngest::ingest(store, uplink(kNow + 1, {shortened})).empty());
  // The file counts as assembled once all its segments are there, whether or not it decodes; the
  // failure is counted separately for its product.
  EXPECT_EQ(store.assembledFiles, 1);
  EXPECT_EQ(store.productCounts->at(8).invalid, 1);
  EXPECT_EQ(store.productCounts->at(8).lastProblem, "A product file from 3 segments didn't decode");
}

TEST(FisbRederive, ReportsComeBackFromTheStoredFields) {
  QelFisbStore store;
  QelUatUplink u = uplink(kNow, {});
  QelFisbApdu text;
  text.productId = 413;
  // One text is a METAR and the other is free text. The loop compares with what ingest gave, so a
  // product that had no report must not gain one either.
  text.content = QelFisbApdu::Texts{{"METAR KSEA 121753Z 27015KT 10SM FEW015 12/08 A2992", "SOMETHING ELSE"}};
  u.frames.resize(1);
  u.frames[0].content = text;
  // Each product is a copy, so clearing its report leaves the store alone.
  for (auto product : QelFisbIngest::ingest(store, u)) {
    const bool hadReport = product.report.has_value();
    product.report.reset();
    EXPECT_EQ(QelFisbIngest::rederiveReports(product).report.has_value(), hadReport) << product.id;
  }

  QelFisbIngest::ingest(store, uplink(kNow, {twgoApdu(12, {textRecord(1, "WST KKCI 121655 CONVECTIVE SIGMET 45W VALID UNTIL 121855 UPDT")})}));
  auto stored = *store.products->at("12-ABC-24-1");
  // Taken before the fields are cleared, since the final check compares the whole product. Any
  // derived field that rederiveReports failed to restore would show up there.
  const auto original = stored;
  stored.report.reset();
  stored.kind = QelFisbKind::unknown;
  stored.location.reset();
  stored.validUntil.reset();
  EXPECT_EQ(QelFisbIngest::rederiveReports(stored), original);
}

}  // namespace fisb_twgo_products_test
