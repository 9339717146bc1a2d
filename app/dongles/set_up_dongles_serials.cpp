/*
 * Builds the step that lists the dongles found and offers to write new serial numbers where theirs
 * cause a problem. writeSerials() starts the write and its callback records the outcome in three
 * members: whether a write is running, the error's text, and whether the dongles must be plugged
 * in again. Both then rebuild the guide, and donglesStep() chooses its cards from those members
 * together with the receiver's state.
 */
#include "app/dongles/set_up_dongles_serials.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

#include <set>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_rows.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/group_box.h"
#include "ui/controls/settings_fonts.h"

using namespace qel_dongles;
using namespace qel_set_up_dongles;

// The results of an earlier attempt are cleared before the request goes out, so an old error or
// replug card can't stand beside a new attempt. Setting the members first also means the
// callback's values are the last ones written, however soon it runs.
void QelDonglesGuideSerials::writeSerials() {
  if (!guide_.admin) return;
  isWritingSerials_ = true;
  serialError_.reset();
  needsReplug_ = false;
  guide_.admin->fixSerials(
      guide_.guarded([this](std::variant<QelReceiverAdmin::SerialWritten, QelReceiverAdminError> result) {
        // The result holds either an error or a written record, so once the error is ruled out
        // std::get can't throw.
        if (const auto* error = std::get_if<QelReceiverAdminError>(&result))
          serialError_ = error->localizedDescription();
        else needsReplug_ = std::get<QelReceiverAdmin::SerialWritten>(result).replug;
        // Cleared after success and failure alike, and before the rebuild, which would otherwise
        // still draw the write as running.
        isWritingSerials_ = false;
        guide_.rebuild();
      }));
  // Shows the write as running while the answer is awaited.
  guide_.rebuild();
}

// Sends the request and leaves needsReplug_ as it is, so the replug card stays up after the press.
void QelDonglesGuideSerials::restartReceiver() {
  if (!guide_.admin) return;
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"what", QelJsonValue::string("receiver")});
  // What the box answers changes nothing here.
  guide_.admin->request("restart", std::move(arguments), QelReceiverAdmin::kRequestWait, [](QelReceiverAdmin::Reply) {});
}

QWidget* QelDonglesGuideSerials::donglesStep(const QelReceiverAdminState& state) {
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  // May be empty; the step then uses the plain antenna symbol.
  const auto found = guide_.receiver();
  const std::string symbol =
      found && found->isBluetooth ? "dot.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right";
  const size_t n = state.dongles.size();
  if (n == 0)
    column->addWidget(stepHeader(guide_.palette(), symbol, "No Dongles Found",
                                 "Plug an RTL-SDR dongle into " + guide_.receiverName() +
                                     ". It shows up here a few seconds later."));
  else
    column->addWidget(stepHeader(
        guide_.palette(), symbol,
        qelCapitalizedFirst(qelNumberWord(int64_t(n))) + " Dongle" + (n == 1 ? "" : "s") + " on " +
            guide_.receiverName(),
        std::string("Next, Tolvane can listen on ") + (n == 1 ? "it" : "them") +
            " to find out what each antenna hears. Then you choose what each dongle does."));

  // Taken once and used twice: it decides whether the serial card appears, and it holds back the
  // hint under the list when that card does.
  const auto serialProblems = state.serialProblems();
  if (n > 0) {
    std::vector<QWidget*> rows;
    for (const auto& dongle : state.dongles) {
      const auto* entry = entryOf(state, dongle.key);
      // Three cases: a role held by the dongle gives that role's title, no role with `how` at
      // "none" gives "Spare", and anything else gives "No job yet".
      const bool spare = !entry && dongle.how == "none";
      auto* name = text(dongle.name && !dongle.name->empty() ? *dongle.name : "RTL-SDR dongle", QelTheme::headlineFont());
      name->setWrapping(false);
      auto* subtitle = text(dongle.subtitle(), QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
      auto* job = text(entry ? entry->title : spare ? "Spare" : "No job yet", QelSettingsFonts::caption(QFont::DemiBold),
                       QelSettingsText::Tone::secondary);
      job->setObjectName(QStringLiteral("job"));
      job->setWrapping(false);
      QWidget* row = listRow(new QelDongleBadge(entry ? entry->role : std::nullopt, spare, 36), lines({name, subtitle}, 2), job);
      row->setObjectName(qs("found:" + dongle.key));
      rows.push_back(row);
    }
    // Finds repeated serial numbers by comparing the distinct ones with the dongles that report
    // one. Serials A, A and none give 1 distinct against 2 reporting, so the hint is shown; A and
    // B give 2 against 2, so it isn't. Dongles without a serial count on neither side, or they
    // would look like repeats.
    std::set<std::string> serials;
    size_t reporting = 0;
    for (const auto& dongle : state.dongles)
      if (dongle.serial) {
        ++reporting;
        serials.insert(*dongle.serial);
      }
    std::optional<QString> footer;
    if (serialProblems.empty() && n >= 2 && serials.size() < reporting)
      footer = QStringLiteral("Dongles that look the same can be told apart by unplugging one: it goes from the list, "
                              "and comes back when it's plugged in again.");
    auto* section = new QelGroupSection(QStringLiteral("Found"), footer, rowsBox(rows, 62));
    section->setObjectName(QStringLiteral("found"));
    column->addWidget(section);
  }

  if (!serialProblems.empty()) {
    // Picks the wording for the title, the message and the button alike. If the state has this
    // problem along with another, the text about shared numbers wins.
    const bool shared = state.hasProblem("duplicate-serials");
    QelDongleProblemCard problem;
    problem.id = "serials";
    problem.fix = QelDongleProblemCard::Fix::giveSerials;
    problem.title = shared ? "First, Serial Numbers of Their Own" : "First, a Serial Number of Its Own";
    problem.message =
        shared ? "These dongles share a serial number, so the receiver can tell them apart only by the USB port "
                 "they're in, and their jobs would swap if they were plugged in again the other way round. Tolvane "
                 "writes a serial number of its own into each one (TOLVANE1, TOLVANE2\u2026). The feeds pause for a "
                 "moment."
               : "The weather balloon decoder can't use a dongle whose serial number is all digits. Tolvane writes "
                 "one of its own into it. The feeds pause for a moment.";
    // The button needs an admin whose connection is ready and which isn't busy with another
    // request. The null test comes first because the other two go through the pointer.
    const auto& admin = guide_.admin;
    auto* view = new QelDongleProblemView(
        problem,
        shared ? QStringLiteral("Give Them Their Own Serial Numbers") : QStringLiteral("Give It Its Own Serial Number"),
        isWritingSerials_, admin && admin->connection().isReady() && !admin->isBusy(),
        guide_.guarded([this] { writeSerials(); }));
    view->setObjectName(QStringLiteral("serialCard"));
    column->addWidget(view);
  } else if (!needsReplug_ && !isWritingSerials_ && serialError_) {
    column->addWidget(errorCard(guide_.palette(), "Couldn't Write Serial Numbers", *serialError_));
  }

  // Tested apart from the cards above, so this one can appear below the serial card when the
  // receiver still reports a problem.
  if (needsReplug_) {
    QWidget* restart = nullptr;
    // The restart is offered only where the receiver's state allows it. Otherwise `restart` stays
    // null and the card has just its instructions.
    if (state.allowShutdown) {
      auto* button = new QelCapsuleButton(QStringLiteral("Restart Receiver Instead"), std::string(),
                                          QelCapsuleButtonStyle::Prominence::secondary);
      button->setObjectName(QStringLiteral("restartInstead"));
      // With the sheet as context the connection ends when the sheet is destroyed.
      QObject::connect(button, &QAbstractButton::clicked, guide_.sheet, [this] { restartReceiver(); });
      restart = button;
    }
    auto* replug = card("cable.connector", kOrange.resolved(guide_.palette()), "Unplug Them and Plug Them In Again",
                        "The new serial numbers are written, but the receiver couldn't reset the dongles to read them. "
                        "Unplug them and plug them back in; they show up here with their new serial numbers.",
                        restart);
    replug->setObjectName(QStringLiteral("replugCard"));
    column->addWidget(replug);
  }
  // Takes up the spare height, so that the cards stay at the top.
  column->addStretch(1);
  return step;
}

