#pragma once
// The detail sections of one ACARS or VDL2 message, as an open message row shows them, in a fixed
// order: "Message", "Aircraft", "Flight events", "Radio", "Link (VDL2)", "ADS-C", "CPDLC",
// "ARINC 622", "Media advisory", and last every field of the raw line that no other section shows
// ("Layers" for VDL2, "Application" for ACARS). Empty sections are left out. And the "Datalink"
// section of an aircraft's datalink summary (its latest gate or runway event is in
// datalink_summary_texts.h).
// Pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "model/records/datalink_message.h"
#include "model/records/datalink_summary.h"
#include "texts/detail_section.h"

// `hasTrack` tells whether the aircraft the message is filed under is on the map now; without it
// the Aircraft section has no "Track" row.
std::vector<QelDetailSection> qelDetailSections(const QelDatalinkMessage& message, std::optional<bool> hasTrack);

// How the store found the message's aircraft, in words; nothing when it found none.
std::optional<std::string> qelMatchedByText(const QelDatalinkMessage& message);
// "14:03:22.125 UTC (16:03:22 CEST)": UTC to the millisecond, then the local clock time and zone.
std::string receivedTimeText(QelDate date);
// "NAK", "NAK (!)", "ACK (^)", "Block A"; anything else unchanged.
std::string technicalAckText(std::string_view ack);
// The address, its type and "(status)", those present.
std::string avlcAddressText(const QelDatalinkMessage::AvlcAddress& address);
std::string arinc622MessageTypeName(std::string_view type);
std::string adscReportKindName(std::string_view kind);
// Coordinates, altitude and "in" the time to the point, those present, joined by ", ".
std::string adscWaypointText(const QelAdscReport::Waypoint& waypoint);

// The "Datalink" section of an aircraft's summary.
std::vector<QelDetailSection> qelDetailSections(const QelDatalinkSummary& summary);
