#pragma once
// The detail sections of an SUA schedule and of a TWGO graphic overlay record (its shape,
// altitudes, times, object, label, qualifiers and parameter).

#include <optional>
#include <string>

#include "common/date.h"
#include "model/records/fisb_text_reports.h"
#include "model/records/fisb_twgo.h"
#include "texts/detail_section.h"

// "Special use airspace".
QelDetailSection suaDetailSection(const QelSuaSchedule& schedule);
// "Surface to 10,000 ft MSL", "5,000 ft AGL"...; none for a record without vertices.
std::optional<std::string> overlayAltitudeRangeText(const QelFisbGraphicRecord& record);
// The record time resolved near the reference in UTC and local time, then "(sent as ...)"; the
// time as sent alone when it resolves to no date.
std::string recordTimeText(const QelFisbRecordTime& time, QelDate reference);
// "Overlay" for a product's only record, else "Overlay <index + 1>"; the reference (the product's
// last-heard time) resolves the record's start and stop.
QelDetailSection graphicRecordDetailSection(const QelFisbGraphicRecord& record, int index, int count,
                                            QelDate reference);
