#pragma once
// One of the maker's other apps as the service lists it, the places its links lead to and the
// platforms it names.
//
// The service's artwork addresses are taken only when they are https: anything else (a file or
// data address, plain http) reads as no artwork, so the service can never make the app read a local
// file. Links are kept as sent; only https ones (and the store schemes) are ever opened.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

#include "common/json_value.h"

enum class OurAppDestination { appStore, testFlight, website };

QString toString(OurAppDestination destination);  // "appstore", "testflight", "website"
QString title(OurAppDestination destination);     // "App Store", "TestFlight", "Website"

struct PromotedApp {
  QString id;
  QString project;
  QString name;
  QString shortDescription;
  QStringList platforms;
  std::optional<QUrl> iconURL;
  std::optional<QUrl> headerURL;
  std::optional<QUrl> appStoreURL;
  std::optional<QUrl> testflightURL;
  std::optional<QUrl> websiteURL;
  std::optional<QString> bundleID;
  std::optional<QUrl> appStoreClickURL;
  std::optional<QUrl> testflightClickURL;
  std::optional<QUrl> websiteClickURL;

  std::optional<QUrl> link(OurAppDestination destination) const;
  std::optional<QUrl> clickURL(OurAppDestination destination) const;
  std::optional<QUrl> firstLink() const;
  // True only for a present, non-empty identifier equal to the record's.
  bool matchesBundleID(const std::optional<QString>& other) const;
  // "Mac", "Apple Watch", ... ; unknown codes unchanged.
  static QStringList platformTitles(const QStringList& codes);

  static std::optional<PromotedApp> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  // A whole list or nothing: one bad element fails it.
  static std::optional<std::vector<PromotedApp>> listFromJson(const QelJsonValue& json);
  static QelJsonValue listToJson(const std::vector<PromotedApp>& apps);

  bool operator==(const PromotedApp&) const = default;
};

// True for the addresses the app may hand to the system to open: https, and the store's own schemes.
bool isOpenableLink(const QUrl& url);
