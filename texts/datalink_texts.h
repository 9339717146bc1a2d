#pragma once
// The short texts about one ACARS or VDL2 message that the messages panel shows and searches:
// who sent it, its kind tag, one line about its contents and its display category; and the small
// vocabularies they share with the message's detail sections (ACARS label meanings, protocol layer
// names, AVLC supervisory commands, OOOI clock times). Pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>

#include "model/records/datalink_message.h"

// The display category of a message; the numbers are the messages panel's switches: 0 pings, 6
// free text, 8 and 9 link frames.
enum class QelDatalinkCategory {
  emptyOrLinkTest = 0,
  gateAndRunwayTimes = 1,
  positionReport = 2,
  trafficControl = 3,
  weather = 4,
  maintenance = 5,
  freeText = 6,
  airline = 7,
  linkManagement = 8,
  atn = 9,
};

QelDatalinkCategory qelDatalinkCategory(const QelDatalinkMessage& message);
std::string_view qelDatalinkCategoryTitle(QelDatalinkCategory category);

// A text of at least 16 characters, 12 of them lower-case letters, with a blank: words someone
// typed rather than a coded report.
bool qelDatalinkIsFreeText(const QelDatalinkMessage& message);
// Whom the row names: registration, flight, frame or aircraft address, AVLC source, else the link.
std::string qelDatalinkSenderTitle(const QelDatalinkMessage& message);
// The label with sublabel and MFI ("H1 · M1"), else the frame's kind ("CPDLC", "XID", "RR", ...).
std::string qelDatalinkKindTag(const QelDatalinkMessage& message);
// The one readable line about the contents; "No text" when there is nothing to show.
std::string qelDatalinkSummaryText(const QelDatalinkMessage& message);

// The label's meaning from the built-in table; "Airline defined (80 to 8~)" for labels from "8",
// else "Label " and the label.
std::string acarsLabelName(std::string_view label);
std::string datalinkLayerName(std::string_view layer);
// "RR", "RNR", "REJ", "SREJ" for the supervisory commands; any other command unchanged.
std::string avlcCommandAbbreviation(std::string_view command);
// oooiClockText (datalink_summary_texts.h) with " UTC" when it made a clock time of the value.
std::string oooiUtcText(std::string_view time);

// A public page that documents ACARS message labels.
inline constexpr std::string_view kQelAcarsLabelDocumentationUrl = "https://en.wikipedia.org/wiki/ACARS";
