#pragma once
// The process's one OGN device database, kept in the folder "OGN" of the application's data
// directory and shared by every OGN reader and the world for the life of the process.

#include <memory>

#include "feeds/ogn/decoders/ogn_device_database.h"

std::shared_ptr<QelOgnDeviceDatabase> qelSharedOgnDeviceDatabase();
