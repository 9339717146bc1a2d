#pragma once
// A report's aircraft record merged straight into a track's packed one, by the rules of
// QelAircraft::merge: the entries a report leaves alone are copied over as bytes, and only the
// fields it brings are packed, so that a report neither unpacks the whole record nor packs it
// again. What it holds after is what unpacking, merging and packing would have given.

#include "model/packed_record.h"
#include "model/records/aircraft.h"

void qelMergePackedAircraft(QelPackedRecord<QelAircraft>& held, const QelAircraft& newer);
