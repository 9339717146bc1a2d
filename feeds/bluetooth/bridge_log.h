#pragma once
// The Bluetooth bridge's debug log, shared by the link's parts. Off unless asked for
// (QT_LOGGING_RULES="Tolvane.bluetooth.bridge.debug=true").

#include <QtCore/QLoggingCategory>

namespace bluetooth_connection_manager_detail {
Q_DECLARE_LOGGING_CATEGORY(bridgeLog)
}  // namespace bluetooth_connection_manager_detail
