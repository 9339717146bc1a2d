/*
 * Checks how lookup services read from a settings file end up in the links of a track: untouched
 * keys give the built-in services, stored ones replace them, and a plain http address is not used
 * for a link.
 */
#include "world/lookup_service_settings.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "common/qt/settings.h"
#include "tests/support/qt_application.h"

namespace lookup_service_settings_test {

QelTrack track(std::string sender, std::string source) {
  return QelTrack::make(std::move(sender), std::move(source), std::nullopt, std::nullopt,
                        QelDate{});
}

const QelLookupServices kDefaults;

TEST(LookupLinks, ServicesComeFromSettings) {
  qelEnsureTestApplication();
  // A fresh directory, so the first read finds no stored key and must equal the defaults.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QelSettings settings(dir.filePath("settings.ini"));
  EXPECT_EQ(QelLookupServiceSettings::fromSettings(settings), kDefaults);

  settings.setString(QString::fromUtf8(kQelLookupAprsBaseUrlKey.data()),
                     "https://aprs.example.org");
  settings.setString(QString::fromUtf8(kQelLookupAprsNameKey.data()), "Example APRS");
  settings.setString(QString::fromUtf8(kQelLookupSondeTrackerBaseUrlKey.data()), "http://insecure");
  const QelLookupServices services = QelLookupServiceSettings::fromSettings(settings);
  EXPECT_EQ(services.aprsBaseUrl, "https://aprs.example.org");
  EXPECT_EQ(services.aprsName, "Example APRS");
  EXPECT_EQ(services.ognMapBaseUrl, kDefaults.ognMapBaseUrl);
  // For "N0CALL" the slash after the "a" prefix is escaped as %2F, and " Map" follows the
  // configured name.
  EXPECT_EQ(qelLookupLinks(track("N0CALL", "aprs"), services)[1],
            (QelLookupLink{"Example APRS Map", "https://aprs.example.org/#!call=a%2FN0CALL"}));
  EXPECT_TRUE(qelLookupLinks(track("S1", "sonde"), services).empty());
}

}  // namespace lookup_service_settings_test
