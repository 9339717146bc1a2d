// The account pane's views over a real account model (its transport answered by hand): the Sign
// in with Apple control of each distribution channel (the native one unavailable on Linux), the
// account section's rows in each account state, the deletion confirmation, the support form's
// limits, the notice section, and the presentation anchor reader; with screenshots to look at.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <vector>

#include "nembrel/account_pane_text.h"
#include "nembrel/account_sections.h"
#include "nembrel/apple_sign_in.h"
#include "nembrel/presentation_anchor_reader.h"
#include "nembrel/sign_in_with_apple_control.h"
#include "tests/nembrel/account_fixtures.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"

namespace {

using namespace std::chrono_literals;
using account_fixtures::account;
using account_fixtures::checkInAnswer;

class AccountViewsTest : public QelWidgetsTestApplication, public account_fixtures::AccountModelFixture {
 protected:
  // A model of this channel whose browser is never opened for real.
  std::unique_ptr<AccountModel> model(const QString& channel = QStringLiteral("direct")) {
    auto o = options();
    o.openBrowser = [this](const QUrl&, const QString&, QWidget*, std::function<void(AccountModel::BrowserResult)>) {
      ++browsers;
    };
    return makeModel(std::move(o), QStringLiteral("1.2"), channel);
  }
  // Checks in and answers with these extra status keys.
  void answerStatus(AccountModel& m, const std::string& extra) {
    m.checkInIfDue(0s);
    transport->answer(200, checkInAnswer("none", false, extra));
  }

  int browsers = 0;
};

TEST_F(AccountViewsTest, TheDirectBuildsButtonRunsTheWebFlowWhenItMay) {
  auto m = model();
  QWidget anchor;
  SignInWithAppleControl control(*m, &anchor);
  EXPECT_FALSE(control.usesPlatformButton());
  EXPECT_EQ(control.button()->text(), "Sign in with Apple");
  EXPECT_EQ(qelChildOrNull<QLabel>(control, "unavailableNote"), nullptr);
  EXPECT_TRUE(control.button()->isEnabled());  // online, idle, no status yet

  answerStatus(*m, R"(,"accountConfigured":false)");
  EXPECT_FALSE(control.button()->isEnabled());
  answerStatus(*m, R"(,"accountConfigured":true)");
  EXPECT_TRUE(control.button()->isEnabled());
  m->connectivityChanged(false);
  EXPECT_FALSE(control.button()->isEnabled());
  m->connectivityChanged(true);
  ASSERT_TRUE(control.button()->isEnabled());

  // A press starts the web flow (its first step asks the service) and the busy model disables it.
  const size_t before = transport->sent.size();
  control.button()->click();
  ASSERT_GT(transport->sent.size(), before);
  EXPECT_TRUE(transport->sent.back()->path().endsWith("/auth/apple/start"));
  EXPECT_TRUE(m->isBusy());
  EXPECT_FALSE(control.button()->isEnabled());
}

TEST_F(AccountViewsTest, OtherBuildsShowThePlatformButtonUnavailableHere) {
  auto m = model(QStringLiteral("store"));
  answerStatus(*m, R"(,"accountConfigured":false)");
  SignInWithAppleControl control(*m, nullptr);
  ASSERT_TRUE(control.usesPlatformButton());
  EXPECT_EQ(control.button()->maximumWidth(), 280);
  EXPECT_EQ(control.button()->minimumHeight(), 44);
  EXPECT_EQ(control.button()->maximumHeight(), 44);
  // Apple's sheet does not exist on Linux: the button is disabled and says why beneath.
  EXPECT_FALSE(control.button()->isEnabled());
  ASSERT_NE(qelChildOrNull<QLabel>(control, "unavailableNote"), nullptr);
  EXPECT_EQ(qelChild<QLabel>(control, "unavailableNote")->text(), NativeAppleSignIn::unavailableReason());
  EXPECT_FALSE(control.isWhiteStyle());
  control.setPalette(qelDarkTestPalette());
  EXPECT_TRUE(control.isWhiteStyle());
  control.setPalette(QPalette());
  EXPECT_FALSE(control.isWhiteStyle());
}

TEST_F(AccountViewsTest, TheAccountSectionShowsEachAccountState) {
  const QString control = "[Sign in with Apple]";
  auto m = model();
  AccountSection section(*m, nullptr, "Your data stays here.");
  EXPECT_EQ(section.rowTexts(), (QStringList{"Account", "Sign-in is optional.", control}));

  // Signed in: the control gives way to the account and its two buttons.
  m->updateStoredAccount(account());
  EXPECT_EQ(section.rowTexts(),
            (QStringList{"Account", "Sign-in is optional.", "Ada", "a@example.org", "[Sign Out]", "[Delete Account]"}));
  EXPECT_EQ(section.control(), nullptr);
  EXPECT_EQ(section.signOutButton()->parentWidget()->parentWidget(), &section);

  // Offline: the saved-account line; "Sign Out" stays, "Delete Account" waits for the network.
  m->connectivityChanged(false);
  EXPECT_TRUE(section.rowTexts().contains("Offline. Your saved account remains on this device."));
  EXPECT_TRUE(section.signOutButton()->isEnabled());
  EXPECT_FALSE(section.deleteButton()->isEnabled());
  m->connectivityChanged(true);

  // Expired session: kept with its name and e-mail, asked to sign in again, no deletion.
  m->updateStoredAccount(account(QStringLiteral("ACCOUNT-123456"), QString()));
  EXPECT_EQ(section.rowTexts(), (QStringList{"Account", "Sign-in is optional.", "Ada", "a@example.org",
                                             AccountPaneText::signInAgain(), control, "[Sign Out]"}));

  // Sign out: the account rows give way to the control at once.
  section.signOutButton()->click();
  EXPECT_EQ(section.rowTexts(), (QStringList{"Account", "Sign-in is optional.", control}));

  // Offline without an account: the host's hint completes the line, an empty one leaves the blank.
  m->connectivityChanged(false);
  EXPECT_EQ(section.rowTexts()[2], "Offline. Your data stays here.");
  AccountSection noHint(*m, nullptr, QString());
  EXPECT_EQ(noHint.rowTexts()[2], "Offline. ");
  m->connectivityChanged(true);

  // Accounts not configured: the note above the control.
  answerStatus(*m, R"(,"accountConfigured":false)");
  EXPECT_EQ(section.rowTexts(),
            (QStringList{"Account", "Sign-in is optional.", AccountPaneText::appleSignInUnavailable(), control}));
}

TEST_F(AccountViewsTest, DeletionIsConfirmedThenRunsWithTheSectionBusy) {
  auto m = model();
  m->updateStoredAccount(account());
  AccountSection section(*m, nullptr, QString());
  int requested = 0;
  QObject::connect(&section, &AccountSection::deletionRequested, [&] { ++requested; });
  section.deleteButton()->click();
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(transport->open(), 0u);  // the section only asks for the confirmation

  AccountDeletionConfirmation confirmation(*m);
  EXPECT_EQ(confirmation.text(), "Delete your account?");
  EXPECT_EQ(confirmation.informativeText(), AccountPaneText::deletionExplanation());
  EXPECT_EQ(confirmation.deleteButton()->text(), "Delete Account");
  confirmation.deleteButton()->click();
  ASSERT_EQ(transport->open(), 1u);
  EXPECT_EQ(transport->next()->request.method, "DELETE");
  EXPECT_TRUE(transport->next()->path().endsWith("/account"));
  EXPECT_TRUE(m->isBusy());
  EXPECT_FALSE(section.signOutButton()->isEnabled());
  EXPECT_FALSE(section.deleteButton()->isEnabled());
  ASSERT_NE(section.progressRow(), nullptr);
  EXPECT_EQ(section.rowTexts().last(), QStringLiteral("Working\u2026"));

  // The outcome reaches the user as the model's notice, which the notice section shows.
  QWidget host;
  NoticeSection notice(*m, &host);
  transport->answer(200);
  ASSERT_TRUE(m->notice());
  EXPECT_FALSE(notice.isHidden());
  EXPECT_EQ(qelChild<QLabel>(notice, "titleLabel")->text(), m->notice()->title);
  EXPECT_EQ(qelChild<QLabel>(notice, "textLabel")->text(), m->notice()->text);
  EXPECT_EQ(section.rowTexts(), (QStringList{"Account", "Sign-in is optional.", "[Sign in with Apple]"}));
  qelChild<QPushButton>(notice, "dismissButton")->click();
  EXPECT_EQ(m->notice(), std::nullopt);
  EXPECT_TRUE(notice.isHidden());
}

TEST_F(AccountViewsTest, TheSupportFormKeepsItsLimitsAndGivesWayWhenUploadsAreOff) {
  auto m = model();
  SupportSection support(*m, "Logs of the last hour are sent.");
  int sends = 0;
  QObject::connect(&support, &SupportSection::sendRequested, [&] { ++sends; });
  EXPECT_EQ(qelChild<QLabel>(support, "deviceLine")->text(), "Device: DEVICE-1");
  EXPECT_EQ(qelChild<QPushButton>(support, "sendButton")->text(), "Send to Support");

  // Blank text keeps "Send to Support" disabled; one visible character enables it.
  support.setDescription(" \n\t \n");
  EXPECT_FALSE(qelChild<QPushButton>(support, "sendButton")->isEnabled());
  support.setDescription(" x\n");
  EXPECT_TRUE(qelChild<QPushButton>(support, "sendButton")->isEnabled());
  qelChild<QPushButton>(support, "sendButton")->click();
  EXPECT_EQ(sends, 1);
  for (const auto& [sending, blocked, online] : std::vector<std::tuple<bool, bool, bool>>{
           {true, false, true}, {false, true, true}, {false, false, false}}) {
    support.setSending(sending);
    support.setBlocked(blocked);
    m->connectivityChanged(online);
    EXPECT_FALSE(qelChild<QPushButton>(support, "sendButton")->isEnabled()) << sending << blocked << online;
  }
  support.setSending(true);
  EXPECT_EQ(qelChild<QPushButton>(support, "sendButton")->text(), QStringLiteral("Sending\u2026"));
  support.setSending(false);
  support.setBlocked(false);
  m->connectivityChanged(true);

  // A pasted text is cut at 4000 UTF-16 units, never inside a character.
  qelChild<QPlainTextEdit>(support, "descriptionField")->setPlainText(QString(5000, 'a'));
  EXPECT_EQ(support.description().size(), 4000);
  qelChild<QPlainTextEdit>(support, "descriptionField")->setPlainText(QString(3999, 'a') + QStringLiteral("\U0001F600") + "b");
  EXPECT_EQ(support.description(), QString(3999, 'a'));

  support.setMessage(QStringLiteral("<b>Sent</b>: reference 42"));
  EXPECT_EQ(qelChild<QLabel>(support, "messageLine")->text(), "<b>Sent</b>: reference 42");
  EXPECT_EQ(qelChild<QLabel>(support, "messageLine")->textFormat(), Qt::PlainText);

  // Uploads switched off: the whole form gives way to one line; the device line stays.
  answerStatus(*m, R"(,"diagnosticsEnabled":false)");
  EXPECT_TRUE(qelChild<QWidget>(support, "form")->isHidden());
  EXPECT_FALSE(qelChild<QLabel>(support, "unavailableLine")->isHidden());
  EXPECT_EQ(qelChild<QLabel>(support, "unavailableLine")->text(), AccountPaneText::supportUnavailable());
  EXPECT_FALSE(qelChild<QLabel>(support, "deviceLine")->isHidden());
}

TEST_F(AccountViewsTest, TheAnchorReaderFollowsItsWindow) {
  std::vector<QWidget*> written;
  QWidget first, second;
  auto* holder = new QWidget(&first);
  auto* reader = new PresentationAnchorReader([&](QWidget* window) { written.push_back(window); }, holder);
  EXPECT_EQ(written, std::vector<QWidget*>{&first});

  // Re-rendering without a move writes nothing.
  holder->resize(50, 50);
  reader->update();
  first.show();
  EXPECT_EQ(written.size(), 1u);

  // An ancestor moved into another window takes the reader along; leaving every window writes none.
  holder->setParent(&second);
  EXPECT_EQ(written.back(), &second);
  reader->setParent(nullptr);
  EXPECT_EQ(written.back(), nullptr);
  reader->setParent(&first);
  EXPECT_EQ(written.back(), &first);
  EXPECT_EQ(reader->anchor(), &first);
  EXPECT_EQ(written.size(), 4u);
  EXPECT_EQ(reader->size(), QSize(0, 0));
}

TEST_F(AccountViewsTest, AnAccountPaneLooksRight) {
  for (const bool dark : {true, false}) {
    auto m = model(dark ? QStringLiteral("store") : QStringLiteral("direct"));
    if (dark) {
      m->connectivityChanged(false);
    } else {
      m->updateStoredAccount(account());
      store->failSave = true;
      m->updateStoredAccount(account(QStringLiteral("ACCOUNT-123456"), QString()));  // a notice to show
    }
    QWidget pane;
    if (dark) pane.setPalette(qelDarkTestPalette());
    auto* column = new QVBoxLayout(&pane);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(22);
    auto* notice = new NoticeSection(*m, &pane);
    column->addWidget(notice);
    column->addWidget(new AccountSection(*m, &pane, "Sign in when you are back online.", &pane));
    auto* support = new SupportSection(*m, "Sends the last hour of logs with your description.", &pane);
    support->setDescription("The map stays empty after the receiver reconnects.");
    column->addWidget(support);
    column->addStretch();
    pane.resize(460, 640);
    pane.show();
    EXPECT_EQ(notice->isVisible(), !dark);
    pane.grab().save(dark ? "/tmp/account_pane_dark.png" : "/tmp/account_pane_light.png");
  }
}

}  // namespace
