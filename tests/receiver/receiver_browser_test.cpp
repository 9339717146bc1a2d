// Receiver boxes from their network announcements: the instance-name rule, the resolved host, the
// TXT ports, the sort, a list that only notifies on a real change, and the Avahi browser on a
// machine without an Avahi daemon.

#include <gtest/gtest.h>

#include "receiver/avahi_receiver_browser.h"
#include "tests/support/loopback_tcp_server.h"

namespace receiver_browser_test {

// The using declaration makes setResults callable from the tests, so they can feed announcements
// in directly, with no network or daemon.
class FakeBrowser final : public QelReceiverBrowser {
 public:
  using QelReceiverBrowser::setResults;
};

using Result = QelReceiverBrowser::Result;
using Txt = std::map<std::string, std::string>;

}  // namespace receiver_browser_test

using receiver_browser_test::FakeBrowser;
using receiver_browser_test::Result;
using receiver_browser_test::Txt;

TEST(ReceiverBrowser, AnnouncementsOfReceiverBoxesBecomeReceivers) {
  const auto pi = QelReceiverBrowser::receiver({"Tolvane on pi #2", "raspberrypi.local", std::nullopt});
  ASSERT_TRUE(pi);
  // The id keeps the whole instance name, while the shown name loses the leading "Tolvane on " and
  // the trailing " #2".
  EXPECT_EQ(pi->id, "Tolvane on pi #2");
  EXPECT_EQ(pi->name, "pi");
  EXPECT_EQ(pi->host, "raspberrypi.local");  // the resolved host, not the name
  EXPECT_TRUE(pi->ports.empty());
  EXPECT_FALSE(pi->adminPort);
  // Only a number after the # is cut off, so "Roof #2b" stays whole.
  EXPECT_EQ(QelReceiverBrowser::receiver({"Tolvane on Roof #2b", "roof.local", std::nullopt})->name, "Roof #2b");
  // Refused are an empty name, one that is empty once " #3" is cut off, another prefix, and the
  // right prefix in the wrong case.
  for (const char* name : {"Tolvane on ", "Tolvane on  #3", "Other on pi", "tolvane on pi"})
    EXPECT_FALSE(QelReceiverBrowser::receiver({name, "pi.local", std::nullopt})) << name;

  // A port counts from 1 to 65535, and a bad entry drops only itself: 0, 65536, "", "80 01" and
  // "-1" vanish, while "+5010" reads as 5010. The ADS-B feed is announced as adsbjson, so the
  // plain adsb entry is ignored, and admin goes to adminPort instead of the feed map.
  const auto ports = QelReceiverBrowser::receiver(
      {"Tolvane on Roof", "roof.local",
       Txt{{"adsbjson", "30047"}, {"uat", "0"}, {"fisb", "65536"}, {"rid", ""}, {"aprs", "80 01"},
           {"ais", "+5010"}, {"acars", "-1"}, {"gps", "65535"}, {"admin", "30100"}, {"adsb", "1"}}});
  ASSERT_TRUE(ports);
  EXPECT_EQ(ports->ports, (std::map<QelFeed, int64_t>{{QelFeed::adsb, 30047}, {QelFeed::ais, 5010}, {QelFeed::gps, 65535}}));
  EXPECT_EQ(ports->adminPort, 30100);
}

TEST(ReceiverBrowser, TheListIsSortedByNameAndOnlyARealChangeNotifies) {
  qelEnsureTestApplication();
  FakeBrowser browser;
  int changes = 0;
  QObject::connect(&browser, &QelReceiverBrowser::receiversChanged, [&] { ++changes; });
  // Names sort by byte value, capitals first: Roof, attic, roof. The printer is no receiver box
  // and drops out, leaving three of four.
  const std::vector<Result> results = {{"Tolvane on roof", "a.local", std::nullopt},
                                       {"Tolvane on Roof", "b.local", std::nullopt},
                                       {"Printer", "c.local", std::nullopt},
                                       {"Tolvane on attic", "d.local", std::nullopt}};
  browser.setResults(results);
  ASSERT_EQ(browser.receivers().size(), 3u);
  EXPECT_EQ(browser.receivers()[0].name, "Roof");
  EXPECT_EQ(browser.receivers()[1].name, "attic");
  EXPECT_EQ(browser.receivers()[2].name, "roof");
  // The same results again give an equal list and no signal, so changes stays at 1; emptying the
  // list is a real change and makes it 2.
  browser.setResults(results);
  EXPECT_EQ(changes, 1);
  browser.setResults({});
  EXPECT_EQ(changes, 2);
}

TEST(ReceiverBrowser, WithoutAnAvahiDaemonTheBrowserIsUnavailable) {
  qelEnsureTestApplication();
  QelAvahiReceiverBrowser browser;
  browser.start();
  // The failure is reported through the event loop, so the test runs events until it arrives. If
  // it never does, a daemon is present and the test skips instead of failing.
  qelRunEventsUntil([&] { return browser.unavailable().has_value(); }, 2000);
  if (!browser.unavailable()) GTEST_SKIP() << "an Avahi daemon answers on this machine";
  EXPECT_EQ(*browser.unavailable(),
            "Tolvane can't look for receivers on your network because the Avahi service isn't running.");
  EXPECT_TRUE(browser.receivers().empty());
  browser.cancel();
  // A browser that has failed and been cancelled must accept another start, and a cancel straight
  // after it, before any events have run.
  browser.start();  // again, cleanly
  browser.cancel();
}
