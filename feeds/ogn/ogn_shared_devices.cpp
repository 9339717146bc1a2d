#include "feeds/ogn/ogn_shared_devices.h"

#include "feeds/ogn/ogn_device_fetch.h"

#include <QtCore/QStandardPaths>
#include <filesystem>
#include <string>

std::shared_ptr<QelOgnDeviceDatabase> qelSharedOgnDeviceDatabase() {
  static const std::shared_ptr<QelOgnDeviceDatabase> shared = [] {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    std::filesystem::path folder;
    if (!data.isEmpty()) folder = std::filesystem::path(data.toStdString()) / "OGN";
    return std::make_shared<QelOgnDeviceDatabase>(
        folder, std::string(QelOgnDeviceDatabase::kDefaultDownloadUrl), qelOgnDeviceFetch);
  }();
  return shared;
}
