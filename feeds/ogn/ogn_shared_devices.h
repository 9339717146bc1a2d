#pragma once
// The process's one OGN device database, kept in the folder "OGN" of the application's data
// directory and shared by every OGN reader and the world for the life of the process. Its service
// is the host named by the setting "ognDeviceDatabaseHost", read once when the database is made.

#include <memory>
#include <string>

#include "feeds/ogn/decoders/ogn_device_database.h"

class QelSettings;

std::shared_ptr<QelOgnDeviceDatabase> qelSharedOgnDeviceDatabase();

// The host of "ognDeviceDatabaseHost": a bare host name (in its ASCII form); when the setting is
// absent or holds anything else (a scheme, a path, a port, a user, blanks only) the default host.
std::string qelOgnDeviceDatabaseHost(const QelSettings& settings);
