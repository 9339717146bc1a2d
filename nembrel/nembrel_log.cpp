/*
 * Defines the glue's log category, with messages below warning off by default.
 */
#include "nembrel/nembrel_log.h"

Q_LOGGING_CATEGORY(qelNembrelLog, "Tolvane.nembrel", QtWarningMsg)
