#pragma once
// Shared pieces of the view tests of the maker's service: a promotion model over a loopback server
// and temporary settings, waiting on the test thread's event loop, app records, and saving
// screenshots for a look.

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>

#include "common/qt/settings.h"
#include "nembrel/network_transport.h"
#include "nembrel/promo_model.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/http_test_server.h"

namespace views_fixtures {

// Runs the event loop until `done` says so (at most 10 s).
inline bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

inline PromotedApp app(const QString& id, const QString& name, const QString& description = {}) {
  return PromotedApp{id, "other", name, description, {"macos"}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

inline QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A picture with a colour per quadrant, so a glow of it has colour.
inline QImage testIcon(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, x < width / 2 ? (y < height / 2 ? qRgb(30, 120, 230) : qRgb(250, 180, 40))
                                         : (y < height / 2 ? qRgb(240, 70, 90) : qRgb(60, 200, 120)));
  return image;
}

// Grabs the widget into /tmp/<name>.png.
inline void saveScreenshot(QWidget& widget, const QString& name) {
  widget.grab().save(QStringLiteral("/tmp/") + name + QStringLiteral(".png"));
}

class PromoFixture {
 protected:
  PromoFixture() { settings = std::make_unique<QelSettings>(dir.filePath("settings.ini")); }

  NembrelClient client() const {
    NembrelClient c;
    c.configuration = {"tolvane", QUrl(QString::fromStdString(server.url(""))), "com.vomri.tolvane"};
    c.identity = {"com.vomri.tolvane", "1.2", "1", DistributionChannel("direct"), ClientPlatform::macos};
    c.transport = std::make_shared<NetworkTransport>();
    c.clock = clock;
    return c;
  }
  // A model that starts from this cache (none: no cache).
  std::unique_ptr<PromoModel> model(std::optional<PromoModel::Cache> cache = std::nullopt) {
    if (cache) settings->setBytes(PromoModel::kCacheKey, QByteArray::fromStdString(cache->toJson().jsonText()));
    return std::make_unique<PromoModel>(client(), *settings, PromoModel::kCacheKey, false);
  }
  void refresh(PromoModel& promo) {
    bool done = false;
    promo.refresh([&] { done = true; });
    waitUntil([&] { return done; });
  }
  size_t tapCount() const {
    size_t taps = 0;
    for (const auto& request : server.requests())
      if (request.path().ends_with("/clicks")) ++taps;
    return taps;
  }

  bool application = (qelEnsureWidgetsTestApplication(), true);
  QTemporaryDir dir;
  std::unique_ptr<QelSettings> settings;
  QelHttpTestServer server;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(QelDate{1000});
};

}  // namespace views_fixtures
