// The stored form and the hashes of a FIS-B product with its TWGO records.

#include <gtest/gtest.h>

#include <string>

#include "common/json_value.h"
#include "model/records/fisb_product.h"

namespace fisb_product_json_test {

// Each call builds an equal but separate product, which the hash test uses to show that hashes
// follow content and not addresses.
QelFisbProduct storedProduct() {
  QelFisbProduct p;
  p.id = "8-ZNY-24-123";
  p.kind = QelFisbKind::notamTfr;
  p.productId = 8;
  // The largest 64-bit unsigned value. A double cannot hold it exactly, so it survives the round
  // trip only if the number is kept as an integer.
  p.stationId = 18446744073709551615ull;
  p.stationLatitude = 40.5;
  p.stationLongitude = -74.25;
  // This is 14:30 UTC on the 5th, in line with the APDU hour and minute and the start of the
  // graphic below.
  p.productTime = QelDate::fromUnixMillis(1709649000000);
  p.apduHour = 14;
  p.apduMinute = 30;
  p.timeOption = 2;
  p.firstHeard = p.lastHeard = p.expires = p.productTime;
  p.timesHeard = 2;
  p.text = "TFR";
  p.byteCount = 90;
  p.twgoLocation = "ZNY";
  p.textRecord = QelFisbTextRecord{20, 123, 24, true, 0, "TFR"};
  QelFisbGraphicRecord g;
  g.reportNumber = 123;
  g.qualifiers = std::vector<uint8_t>{0, 1, 128};
  g.geometry = 7;
  g.vertexCount = 1;
  // The empty first member is optional and does not appear in the JSON, where start has just day,
  // hour and minute.
  g.start = QelFisbRecordTime{{}, 5, 14, 30};
  // One vertex of either shape, because they are stored differently: a prism nests its values
  // under "_0", a point holds them directly.
  g.vertices = {QelFisbVertex::prism(QelFisbPrism{-74.5, 40.25, -74.5, 40.25, 0, 30, 5.2, 5.2, 0}),
                QelFisbVertex::point(-74, 40, 100)};
  p.graphics = {g};
  QelNotam notam;
  notam.type = "TFR";
  // The report is set so that the test can show it is left out of the stored text; the NOTAM type
  // occurs nowhere in the expected JSON.
  p.report = notam;
  p.location = "ZNY";
  return p;
}

TEST(FisbProductJson, WritesEveryFieldButTheReportAndReadsItBack) {
  const auto p = storedProduct();
  const std::string expected =
      R"({"id":"8-ZNY-24-123","kind":"notamTfr","productId":8,"stationId":18446744073709551615,)"
      R"("stationLatitude":40.5,"stationLongitude":-74.25,"productTime":1709649000000,"apduHour":14,)"
      R"("apduMinute":30,"timeOption":2,"apduFlags":0,"firstHeard":1709649000000,"lastHeard":1709649000000,)"
      R"("timesHeard":2,"expires":1709649000000,"text":"TFR","byteCount":90,"twgoLocation":"ZNY",)"
      R"("textRecord":{"length":20,"reportNumber":123,"reportYear":24,"isActive":true,"reservedBits":0,"text":"TFR"},)"
      R"("graphics":[{"length":0,"reportNumber":123,"reportYear":0,"startYearOffset":0,"endYearOffset":0,)"
      R"("overlayRecordId":1,"hasElement":false,"hasQualifiers":false,"hasParameter":false,"element":0,)"
      R"("objectType":0,"objectStatus":0,"qualifiers":[0,1,128],"applicability":0,"dateTimeFormat":0,)"
      R"("geometry":7,"overlayOperator":0,"vertexCount":1,"start":{"day":5,"hour":14,"minute":30},)"
      R"("vertices":[{"prism":{"_0":{"bottomLongitude":-74.5,"bottomLatitude":40.25,"topLongitude":-74.5,)"
      R"("topLatitude":40.25,"bottomAltitude":0,"topAltitude":30,"majorRadius":5.2,"minorRadius":5.2,"alpha":0}}},)"
      R"({"point":{"longitude":-74,"latitude":40,"altitude":100}}]}],"location":"ZNY"})";
  const auto text = qelFisbProductJsonText(p);
  EXPECT_EQ(text, expected);

  const auto read = qelFisbProductFromJson(*QelJsonValue::parse(text));
  EXPECT_FALSE(read.report);
  EXPECT_NE(read, p);  // until the report is derived again
  // Dropping the report from the original leaves what the text can carry, so equality here means
  // that nothing else was lost.
  auto withoutReport = p;
  withoutReport.report.reset();
  EXPECT_EQ(read, withoutReport);
}

TEST(FisbProductJson, RefusesWhatIsNotAProduct) {
  const auto json = *QelJsonValue::parse(qelFisbProductJsonText(storedProduct()));
  // Copies a valid product minus one key, so a refusal can have no other cause than that missing
  // key.
  const auto without = [&](std::string_view key) {
    std::vector<QelJsonValue::Member> members;
    for (const auto& m : json.members())
      if (m.key != key) members.push_back(m);
    return QelJsonValue::object(std::move(members));
  };
  EXPECT_THROW(qelFisbProductFromJson(without("graphics")), QelJsonDecodeError);
  EXPECT_THROW(qelFisbProductFromJson(without("stationId")), QelJsonDecodeError);
  // The text record is optional and may be absent, unlike graphics and the station.
  EXPECT_NO_THROW(qelFisbProductFromJson(without("textRecord")));

  const auto vertex = [](const char* text) {
    return QelFisbVertex(qelRecordFromJson<QelFisbVertex::PlainForm>(*QelJsonValue::parse(text)));
  };
  EXPECT_EQ(vertex(R"({"point":{"longitude":1,"latitude":2,"altitude":3},"other":1})"), QelFisbVertex::point(1, 2, 3));
  // A vertex needs exactly one known shape key: none and two are both refused. The unknown "other"
  // above is not counted.
  for (const char* bad : {R"({})", R"({"point":{"longitude":1,"latitude":2,"altitude":3},"prism":{"_0":{}}})"}) {
    // Caught by hand because the message is checked too. If nothing is thrown, ADD_FAILURE reports
    // it, since the catch block would just be passed by.
    try {
      vertex(bad);
      ADD_FAILURE() << bad;
    } catch (const QelJsonDecodeError& e) {
      EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
  }
  // The old kind is removed before the new one is appended, so the object has a single "kind" key
  // and the unknown text is what gets refused.
  auto kind = without("kind").members();
  kind.push_back({"kind", QelJsonValue::string("CWA")});
  EXPECT_THROW(qelFisbProductFromJson(QelJsonValue::object(kind)), QelJsonDecodeError);
}

TEST(FisbProductHash, EqualValuesHashAlike) {
  const auto p = storedProduct();
  EXPECT_EQ(qelHash(p), qelHash(storedProduct()));
  auto heard = p;
  heard.timesHeard = 3;
  EXPECT_NE(heard, p);
  EXPECT_NE(qelHash(heard), qelHash(p));
  auto vertex = p;
  // Changes one altitude from 100 to 200 deep inside the graphics, which shows that the product
  // hash reaches down to single vertices.
  vertex.graphics[0].vertices[1] = QelFisbVertex::point(-74, 40, 200);
  EXPECT_NE(qelHash(vertex), qelHash(p));
  EXPECT_EQ(qelRecordHash(p.graphics[0]), qelRecordHash(storedProduct().graphics[0]));

  QelPirep a;
  a.fields = {{"FL", "080"}, {"TP", "C172"}};
  a.reported = QelDate::fromUnixSeconds(1);
  QelPirep b = a;
  // The reported time takes no part in the equality of PIREPs, so the hash must leave it out as
  // well. The order of the fields does count, as the swap shows.
  b.reported = QelDate::fromUnixSeconds(2);
  EXPECT_EQ(QelFisbReport(a), QelFisbReport(b));
  EXPECT_EQ(qelHash(QelFisbReport(a)), qelHash(QelFisbReport(b)));
  std::swap(b.fields[0], b.fields[1]);
  EXPECT_NE(QelFisbReport(a), QelFisbReport(b));
  EXPECT_NE(qelHash(QelFisbReport(a)), qelHash(QelFisbReport(b)));
  // Both reports are empty, so nothing but their type can tell them apart; comparison and hash
  // have to include it.
  EXPECT_NE(QelFisbReport(QelMetar{}), QelFisbReport(QelTaf{}));
  EXPECT_NE(qelHash(QelFisbReport(QelMetar{})), qelHash(QelFisbReport(QelTaf{})));
}

}  // namespace fisb_product_json_test
