// The Sources window's views of a receiver box that reports its dongles, laid out like every other
// window (tests/app/window_layout_test.cpp) at the size they open at and at their smallest: the
// receiver's page with its Dongles section, its confirmations (shut down, restart, new admin code),
// the admin-code entry, the serial-number and update sheets, the dongle set-up guide at every
// step and a dongle's page.

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

#include "app/dongles/dongles_section.h"
#include "app/dongles/set_up_dongles_view.h"
#include "app/sources_window/dongle_page.h"
#include "app/sources_window/receiver_page.h"
#include "app/sources_window/sources_view.h"
#include "tests/app/dongles/dongle_fixtures.h"
#include "tests/support/layout_check.h"

namespace dongle_layout_test {

// Two dongles on their jobs, a spare, and the jobs without one.
constexpr const char* kState = R"({"authorized":true,"allowShutdown":true,
  "dongles":[{"serial":"ADSB1","usb":"1-1.1","role":"adsb","how":"chosen","ppm":0},
             {"serial":"UAT1","usb":"1-1.2","role":"uat"},
             {"serial":"SPARE1","how":"none","ppm":-3}],
  "roles":[{"role":"adsb","title":"ADS-B","job":"Aircraft","band":"1090 MHz","dongle":"ADSB1","service":"active",
            "feeds":{"adsb":30047}},
           {"role":"uat","title":"UAT","job":"Aircraft and weather","band":"978 MHz","dongle":"UAT1"},
           {"role":"ais","title":"AIS","job":"Ships","band":"162 MHz"},
           {"role":"aprs","title":"APRS","job":"Radio amateurs","band":"144 MHz"}],
  "settings":{"APRS_FREQUENCY":"144.390","LATITUDE":"47.0","LONGITUDE":"8.0"},
  "choices":{"aprs":[["North America","144.390"],["Europe","144.800"]]}})";

class DongleLayout : public QelDongleBoxFixture, public QelLayoutCheck {
 protected:
  using QelLayoutCheck::settleLayout;

  // The Sources window's view, as the application makes it, on the box's page.
  std::unique_ptr<QelSourcesView> openReceiver() {
    auto context = this->context();
    context.receiverInstallCommand = "curl -fsSL https://example.org/receiver | sudo bash";
    context.donglesSection = [](const QelReceiver& receiver, QelReceiverAdmin& admin, const QelSourcesContext& context) {
      QelDonglesSection::Environment environment;
      environment.clipboard = context.clipboard;
      environment.installCommand = context.receiverInstallCommand;
      return new QelDonglesSection(receiver, admin, *context.world, std::move(environment));
    };
    auto view = std::make_unique<QelSourcesView>(context, &navigator);
    view->setMinimumSize(QelSourcesView::kMinimumSize);  // as the Sources window holds it
    view->resize(560, 720);
    view->show();
    view->setPath({QelSourceRoute::receiver(kReceiverId)});
    return view;
  }
  // The box's page in `view` once the box has greeted it and its Dongles section is there; null
  // when it does not come.
  QelReceiverPage* greetedPage(QelSourcesView& view) {
    greet(kState);
    auto* page = qobject_cast<QelReceiverPage*>(view.currentPage());
    if (!page || !until([&] { return page->showsReceiverSection() && page->donglesSection(); })) return nullptr;
    return page;
  }
};

TEST_F(DongleLayout, ReceiverPageItsConfirmationsAndTheDongleSheets) {
  auto view = openReceiver();
  QelReceiverPage* page = greetedPage(*view);
  ASSERT_NE(page, nullptr);
  settleLayout();
  checkBoth(*view, QStringLiteral("receiver-dongles"));

  for (auto [ask, name] : {std::pair{&QelReceiverPage::askToShutDown, "receiver-shut-down"},
                           {&QelReceiverPage::askToRestart, "receiver-restart"},
                           {&QelReceiverPage::askToResetCode, "receiver-new-code"}}) {
    (page->*ask)();
    checkAndDismiss(page->confirmation(), QString::fromLatin1(name));
  }

  auto* section = qobject_cast<QelDonglesSection*>(page->donglesSection());
  ASSERT_NE(section, nullptr);
  section->enterCode();
  checkAndDismiss(section->codeDialog(), QStringLiteral("admin-code"));
  section->confirmSerials();
  checkAndDismiss(section->serialsConfirmation(), QStringLiteral("serials-confirmation"));
  section->showUpdate();
  checkAndDismiss(section->updateAlert(), QStringLiteral("receiver-update"));

  view->setPath({QelSourceRoute::receiver(kReceiverId), QelSourceRoute::dongle(kReceiverId, "ADSB1")});
  ASSERT_TRUE(until([&] {
    auto* dongle = qobject_cast<QelDonglePage*>(view->currentPage());
    return dongle && dongle->face() == QelDonglePage::Face::dongle;
  }));
  settleLayout();
  checkBoth(*view, QStringLiteral("dongle-page"));
}

// The guide opened from the Dongles section, laid out at each of its steps as a user walks them:
// the dongles, listening band by band, the jobs the survey proposes, the region's frequencies, the
// work being applied and the summary when it is done.
TEST_F(DongleLayout, TheSetUpGuideAtEveryStep) {
  auto view = openReceiver();
  QelReceiverPage* page = greetedPage(*view);
  ASSERT_NE(page, nullptr);
  auto* section = qobject_cast<QelDonglesSection*>(page->donglesSection());
  ASSERT_NE(section, nullptr);
  section->openGuide(QelSetUpDonglesMode::setUp());
  settleLayout();
  auto* guide = section->findChild<QelSetUpDonglesView*>();
  ASSERT_NE(guide, nullptr);
  const auto press = [&] {
    const auto action = guide->navigation().primaryAction();
    ASSERT_TRUE(action && action->isEnabled);
    action->action();
    settleLayout();
  };
  const auto lay = [&](QelSetUpDonglesView::Step step, const char* name) {
    ASSERT_EQ(guide->step(), step) << name;
    checkBoth(*guide, QStringLiteral("set-up-dongles-") + QString::fromLatin1(name));
  };
  using Step = QelSetUpDonglesView::Step;

  lay(Step::dongles, "dongles");
  press();
  lay(Step::listen, "listen");
  press();
  waitFor("listen");
  settleLayout();
  ASSERT_TRUE(guide->listening().isListeningTaskHeld());
  lay(Step::listen, "listening");
  answer("listen", R"("results":{"ADSB1":{"adsb":1520},"UAT1":{"uat":40},"SPARE1":{"aprs":12}},
                      "suggested":{"ADSB1":"adsb","UAT1":"uat","SPARE1":"aprs"})");
  ASSERT_TRUE(until([&] { return guide->step() == Step::jobs; }));
  settleLayout();
  lay(Step::jobs, "jobs");
  press();  // APRS needs its region
  lay(Step::settings, "settings");
  press();
  ASSERT_TRUE(guide->applying().isApplying());
  lay(Step::done, "applying");
  answer("assign", R"("ok":true)");
  ASSERT_TRUE(until([&] { return guide->applying().applied().has_value(); }));
  settleLayout();
  lay(Step::done, "done");
}

}  // namespace dongle_layout_test
