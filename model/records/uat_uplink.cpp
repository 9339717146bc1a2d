/*
 * Turns a frame's type number into display text, without checking its range.
 */
#include "model/records/uat_uplink.h"

std::string QelUatFrame::typeName(int type) {
  switch (type) {
    case 0: return "FIS-B APDU";
    case 1: return "Development";
    case 14: return "Current report list";
    case 15: return "TIS-B/ADS-R service status";
    // Keeps the number visible: 2 gives "Reserved (2)", -1 gives "Reserved (-1)".
    default: return "Reserved (" + std::to_string(type) + ")";
  }
}
