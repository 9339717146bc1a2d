#pragma once
// The maker's other apps, as the other-apps sheet lists them. Empty until something fills it.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <vector>

class PromoModel : public QObject {
  Q_OBJECT

 public:
  struct App {
    QString name;
    QString summary;
    bool operator==(const App&) const = default;
  };

  using QObject::QObject;

  const std::vector<App>& apps() const { return apps_; }
  void setApps(std::vector<App> apps);

 Q_SIGNALS:
  void appsChanged();

 private:
  std::vector<App> apps_;
};
