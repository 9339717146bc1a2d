#pragma once
// The log category of the maker-service glue.

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(qelNembrelLog)
