#pragma once
// Files decoded UAT ground uplinks into the FIS-B store: the station statistics, frame counts,
// report lists and service status of every uplink, and per FIS-B APDU its statistics and its
// content: generic text records become text products, text-with-graphics payloads become report
// products (text and graphics of one report under one identifier, with cancellations), grid
// blocks go into their grid, and segments are collected until their file is complete. Each product
// is parsed with the FIS-B text decoder into its report.
//
// Everything here is a pure function of its arguments and the store it changes; the world calls it
// on the main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_store.h"
#include "model/records/uat_uplink.h"

struct QelFisbIngest {
  using Changed = std::vector<QelFisbProduct>;

  // Files one uplink; answers the products it created or whose text or graphics changed, each
  // identifier once in its last version, ordered by where that version came. Never fails.
  static Changed ingest(QelFisbStore& store, const QelUatUplink& uplink);

  // The steps of ingest, open for tests.
  static void recordStation(QelFisbStore& store, const QelUatUplink& uplink);
  static void ingestApdu(QelFisbStore& store, const QelFisbApdu& apdu, const QelUatUplink& uplink,
                         Changed& changed);
  static void ingestText(QelFisbStore& store, const std::string& record, const QelFisbApdu& apdu,
                         QelDate productTime, const QelUatUplink& uplink, Changed& changed);
  static void ingestGridBlock(QelFisbStore& store, const QelFisbBlock& block, QelDate productTime,
                              const QelUatUplink& uplink);
  static void ingestSegment(QelFisbStore& store, const QelFisbApdu& apdu, const QelUatUplink& uplink,
                            Changed& changed);
  static void ingestTwgo(QelFisbStore& store, const QelFisbTwgo& twgo, const QelFisbApdu& apdu,
                         QelDate productTime, const QelUatUplink& uplink, int64_t byteCount,
                         std::optional<int> segmentCount, Changed& changed);

  // Whether a bin value of a grid kind is worth keeping (has something to show).
  static bool isMeaningfulBin(QelFisbKind kind, uint8_t bin);

  // The product time of an APDU resolved against when it was heard: month and day (both present
  // and a real date) to the nearest year, else hour and minute to the nearest day, else the time
  // heard.
  static QelDate apduProductTime(const QelFisbApdu& apdu, QelDate heard);
  // Trailing blanks off every line, line breaks off both ends.
  static std::string cleanText(std::string_view text);

  // The kind of a text-with-graphics product from its identifier and, for NOTAMs (8) and SIGMETs
  // (12), its text and graphics.
  static QelFisbKind kindFromText(int productId, const std::optional<std::string>& text,
                                  const std::vector<QelFisbGraphicRecord>& graphics);
  // Derives the kind, report, location, report time, validity and expiry of a text-with-graphics
  // product afresh from its text record, graphics and times.
  static void reportFromText(QelFisbProduct& product, QelDate reference);
  // A copy with its report derived again, for a product read back without one.
  static QelFisbProduct rederiveReports(const QelFisbProduct& product);
};
