/*
 * Edits one internet source through a draft that the rows read and write. An edit goes from a
 * control into draft_ and then through the base sheet's changed(), which refreshes the rows in
 * place or, when shape() gives another text, builds them again. The section methods make the rows
 * and leave updates that copy the draft back into the controls, so a preset chosen in a menu shows
 * in the fields it fills. problems() decides both whether the sheet can be confirmed and whether
 * save() goes through. A download of route names reports back through download_ and a refresh.
 */
#include "app/sources_window/internet_source_editor.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/sources_window/form_rows.h"
#include "common/qt/settings.h"
#include "common/text.h"
#include "common/typed_number.h"
#include "feeds/ogn/ogn_login_name.h"
#include "texts/display_formats.h"
#include "ui/controls/group_box.h"
#include "ui/controls/opening_size.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_badge.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbol_view.h"
#include "ui/theme/theme.h"

namespace internet_source_editor_detail {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The order of the choices on the sheet, and the order in which the constructor looks for a feed
// that is still free.
constexpr QelInternetFeed kFeeds[] = {QelInternetFeed::aprsIs, QelInternetFeed::aisStream, QelInternetFeed::adsbJson,
                                      QelInternetFeed::gtfsRealtime, QelInternetFeed::ogn};

QString aircraftName() { return qs(QelInternetOptions::kBuiltInAircraftName); }

QString aisPresetLabel() {
  return QStringLiteral("Norwegian Coastal Administration, %1:%2")
      .arg(qs(qelAisStreamPresetHost(QelAisStreamPreset::norway)))
      .arg(qelAisStreamPresetPort(QelAisStreamPreset::norway));
}

QString transitPresetLabel() {
  const std::string url(qelTransitPresetStaticUrl(QelTransitPreset::atlanta));
  const auto parsed = QelUrl::parse(url);
  std::string domain = parsed ? parsed->host : std::string();
  if (domain.rfind("www.", 0) == 0) domain.erase(0, 4);
  return QStringLiteral("Atlanta transit (%1)").arg(qs(domain));
}

// The trimmed static feed URL when it is an https URL with a host.
std::optional<std::string> routeNamesUrl(const QelInternetOptions& options) {
  // Asked by shape(), by the feed section and by the download, so that all three agree on what a
  // usable URL is.
  if (!options.staticUrl) return std::nullopt;
  std::string trimmed(qelTrimSpacesAndTabs(*options.staticUrl));
  if (!qelIsValidHttpsUrl(trimmed)) return std::nullopt;
  return trimmed;
}

// Gives the day in local time with the default locale's month name; the time, if wanted, follows
// in that locale's short form.
QString abbreviatedDate(QelDate date, bool withTime) {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(date.unixMillis());
  const QLocale locale;
  QString text = locale.toString(time.date(), QStringLiteral("d MMM yyyy"));
  if (withTime) text += QLatin1Char(' ') + locale.toString(time.time(), QLocale::ShortFormat);
  return text;
}

// Slider positions are whole steps; the value they stand for is position × step.
struct RangeSpec {
  // low and high have to be whole multiples of step, because rangeRow() divides them by it in
  // whole numbers to get the slider's ends.
  int low;
  int high;
  int step;
  // The value shown while none is stored, or when the stored one is not a number.
  double unset;
  const char* unit;
};
// Kilometres run over positions 1 to 50, so position 12 stands for 120 km. With a step of 1, a
// position in nautical miles is the value itself.
constexpr RangeSpec kKilometres{10, 500, 10, 100, " km"};
constexpr RangeSpec kNauticalMiles{1, 250, 1, 50, " NM"};

}  // namespace internet_source_editor_detail

// The base class is initialised first, so it can still read config before config_ takes it over;
// the body has to use config_ from then on. Having no config means adding, which decides the
// title, the confirm button's text and whether the feed can be chosen.
QelInternetSourceEditor::QelInternetSourceEditor(std::optional<QelNetworkConfig> config,
                                                 std::set<QelInternetFeed> unavailable, OnSave onSave,
                                                 Environment environment, QWidget* parent)
    : QelFormSheet(config ? tr("Edit Internet Source") : tr("Add Internet Source"),
                   QStringLiteral("internetSourceEditor"), !config, parent),
      config_(std::move(config)),
      unavailable_(std::move(unavailable)),
      onSave_(std::move(onSave)),
      environment_(std::move(environment)) {
  using namespace internet_source_editor_detail;
  draft_ = config_ ? QelInternetDraft::of(*config_) : QelInternetDraft::initial();
  // A new source starts as APRS-IS unless that is taken, and then as the first free feed: with
  // APRS-IS and AIS Stream taken, adsbJson. If no feed is free, the draft stays as it is and
  // problems() keeps it from being saved.
  if (!config_ && unavailable_.contains(draft_.feed)) {
    for (const QelInternetFeed feed : kFeeds)
      if (!unavailable_.contains(feed)) {
        draft_.applyFeed(feed);
        break;
      }
  }

  setBody(form());
  // Has to run here and not in the base constructor: it calls shape() and addSections(), which are
  // overridden in this class and read draft_.
  rebuild();
  resize(qelOpeningSize(*this, QSize(500, 660)));
}

// A download may finish after the sheet is gone. Its callback holds its own copy of alive_ and
// finds false there.
QelInternetSourceEditor::~QelInternetSourceEditor() { *alive_ = false; }

// The one list behind canConfirm() and save(). A taken feed counts only while adding, since a
// source being edited may be the very one that takes it.
std::vector<std::string> QelInternetSourceEditor::problems() const {
  std::vector<std::string> problems;
  if (isAdding() && unavailable_.contains(draft_.feed))
    problems.push_back("There's an " + std::string(QelInternetDraft::title(draft_.feed)) +
                       " source already; Tolvane takes one at a time.");
  for (auto& problem : draft_.validationProblems()) problems.push_back(std::move(problem));
  return problems;
}

// Refused while editing, as a stored source keeps its feed, and for a feed that is taken. Moving
// to another feed replaces the name, server, port and options, and its number in shape() has the
// form built again.
void QelInternetSourceEditor::chooseFeed(QelInternetFeed feed) {
  if (!isAdding() || unavailable_.contains(feed)) return;
  draft_.applyFeed(feed);
  changed();
}

void QelInternetSourceEditor::save() {
  if (saved_ || !problems().empty()) return;
  // Set before onSave_ runs, so a second click, or a call to save() from within the callback,
  // stores nothing more.
  saved_ = true;
  // An edited source keeps its id and its enabled and visible states. A new one gets a random id,
  // is enabled and leaves visible unset.
  const QelNetworkConfig config = config_ ? draft_.config(config_->id, config_->enabled, config_->visible)
                                          : draft_.config(QelUuid::random(), true, std::nullopt);
  if (onSave_) onSave_(config);
  accept();
}

void QelInternetSourceEditor::downloadRouteNames() {
  const auto url = internet_source_editor_detail::routeNamesUrl(draft_.options);
  if (!url || !environment_.downloadRouteNames || download_.value == Download::Case::downloading) return;
  // Has to come before the call below: a callback that ran at once would otherwise have its result
  // overwritten with downloading. It also makes a second click return early.
  download_ = {Download::Case::downloading, {}};
  refresh();
  // The user asked for it: metered networks are fine. The sheet may close meanwhile; the store
  // keeps what it fetched either way.
  environment_.downloadRouteNames(*url, true, [this, alive = alive_](std::optional<std::string> error) {
    // Checked before any member is touched, since the sheet that this points to may be gone.
    if (!*alive) return;
    // Success has no message of its own: the state returns to idle, and the refresh looks up the
    // names.
    download_ = error ? Download{Download::Case::failed, "Couldn't download: " + *error} : Download{};
    refresh();
  });
}

// ---------------------------------------------------------------------------------------------
// Texts

QString QelInternetSourceEditor::feedDescription(QelInternetFeed feed) {
  switch (feed) {
    case QelInternetFeed::aprsIs: return tr("APRS stations around you, from the amateur radio network's servers");
    case QelInternetFeed::aisStream: return tr("Ships, from any AIS receiver or service that serves NMEA over TCP");
    case QelInternetFeed::adsbJson:
      return tr("Aircraft around you, from %1 or a readsb-compatible API")
          .arg(internet_source_editor_detail::aircraftName());
    case QelInternetFeed::gtfsRealtime: return tr("Buses and trains, from a transit agency's GTFS-realtime feed");
    case QelInternetFeed::ogn:
      return tr("Gliders and light aircraft around you, from the Open Glider Network's receivers");
  }
  return {};
}

QString QelInternetSourceEditor::feedNote(QelInternetFeed feed) {
  switch (feed) {
    case QelInternetFeed::aprsIs:
      return tr("APRS-IS is run by volunteer amateur radio operators. Tolvane connects read-only and identifies "
                "itself as Tolvane; it never sends your position, so no passcode is needed.");
    case QelInternetFeed::aisStream:
      return tr("Any AIS receiver or service that serves NMEA over TCP. The Norwegian stream is open data (NLOD) "
                "and covers the Norwegian coast. An unfiltered stream can be heavy: the status shows its rate.");
    case QelInternetFeed::adsbJson: {
      const QString name = internet_source_editor_detail::aircraftName();
      // %1 stands in the text twice, and the single arg() fills both places.
      return tr("Data: %1, ODbL. %1 allows 500 requests a day per address, so Tolvane asks every 20 seconds while "
                "the map is in view, less often after half an hour or on cellular, and stops when it isn't in "
                "view.")
          .arg(name);
    }
    case QelInternetFeed::gtfsRealtime:
      return tr("Transit agencies publish these feeds for app developers. Check the agency's terms; some ask that "
                "their name and logo not be used as branding.");
    case QelInternetFeed::ogn:
      return tr("Data: Open Glider Network, ODbL; device data: OGN Devices Database, ODC-BY. Tolvane connects "
                "read-only to OGN's filtered port, as a name of this install's own, and follows each owner's "
                "choices in the device database: some aircraft are never shown, some only by their address. It "
                "shows what OGN's receivers hear, so quiet days and places show little.");
  }
  return {};
}

QString QelInternetSourceEditor::sectionTitle(QelInternetFeed feed) {
  if (feed == QelInternetFeed::gtfsRealtime) return tr("Transit (GTFS-realtime)");
  return internet_source_editor_detail::qs(QelInternetDraft::title(feed));
}

// A database that is there comes before an error, so a later failure does not hide it. The error
// is told only when there is no database to describe; with neither, the first download is still to
// come.
QString QelInternetSourceEditor::deviceDatabaseText(const DeviceDatabase& state) {
  if (state.downloaded && state.count)
    return tr("%1 devices, %2")
        .arg(QString::fromStdString(qelLocaleIntegerText(*state.count)),
             internet_source_editor_detail::abbreviatedDate(*state.downloaded, false));
  if (!state.lastError) return tr("Downloads when the source starts");
  return tr("Not downloaded yet: %1").arg(QString::fromStdString(*state.lastError));
}

// A running or failed download is told first, even when older names exist. Only the idle state
// goes on to describe the names passed in.
QString QelInternetSourceEditor::routeNamesText(const Download& download, const std::optional<RouteNames>& names) {
  switch (download.value) {
    case Download::Case::downloading: return tr("Downloading\u2026");
    case Download::Case::failed: return QString::fromStdString(download.message);
    case Download::Case::idle: break;
  }
  if (!names) return tr("Not downloaded yet");
  return tr("Downloaded %1 \u00B7 %2 routes, %3 trips")
      .arg(internet_source_editor_detail::abbreviatedDate(names->downloaded, true))
      .arg(qlonglong(names->routes))
      .arg(qlonglong(names->trips));
}

// ---------------------------------------------------------------------------------------------
// Building the form

std::string QelInternetSourceEditor::shape() const {
  // The feed's number, then M or F for the centre, then U for a custom aircraft URL or R for a
  // usable static feed URL. If adsbJson were number 2, a draft centred on the user with a custom
  // URL would give "2MU". A new condition that adds or removes rows has to show here too, or an
  // edit would leave the old rows standing.
  std::string shape = std::to_string(int(draft_.feed));
  shape += draft_.followsMe ? "M" : "F";
  if (draft_.feed == QelInternetFeed::adsbJson && draft_.options.service == QelInternetOptions::kCustomService)
    shape += "U";
  if (draft_.feed == QelInternetFeed::gtfsRealtime && internet_source_editor_detail::routeNamesUrl(draft_.options))
    shape += "R";
  return shape;
}

void QelInternetSourceEditor::addSections(QVBoxLayout& column) {
  column.addWidget(sourceSection());
  column.addWidget(nameSection());
  column.addWidget(feedSection());
  // AIS Stream and GTFS-realtime measure no range, so they get no centre section.
  if (draft_.usesCentre()) column.addWidget(centreSection());
  column.addWidget(recordSection());
}

bool QelInternetSourceEditor::canConfirm() const { return problems().empty(); }

// Sentences are taken off a copy of the list, matched by their full text, and canConfirm() still
// counts them. With a port of 70000, the port's row says why, nothing is repeated under the form,
// and the confirm button stays disabled.
std::vector<std::string> QelInternetSourceEditor::shownProblems() const {
  auto problems = this->problems();
  // The port's problem is said at its field.
  if (const auto port = draft_.portProblem()) std::erase(problems, *port);
  // So is a typed coordinate's; the centre's sentence stays only for a coordinate not typed yet.
  if (!qelTrimSpacesAndTabs(draft_.latitude).empty() && !qelTrimSpacesAndTabs(draft_.longitude).empty())
    std::erase(problems, std::string(QelInternetDraft::centreProblem()));
  return problems;
}

QWidget* QelInternetSourceEditor::sourceSection() {
  using namespace internet_source_editor_detail;
  // Hands back the row's layout with the label, so the chooser below can add its mark at the end;
  // the fixed row of an edited source needs only the label.
  const auto feedLabel = [](QelInternetFeed feed, bool unavailable, QWidget* parent) {
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new QelSourceBadge(QelInternetDraft::configType(feed), false, 34, label), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QelSettingsText(qs(QelInternetDraft::title(feed)), QelTheme::headlineFont(),
                                      QelSettingsText::Tone::primary, label);
    const QString description =
        unavailable ? tr("There's one already; Tolvane takes one at a time.") : feedDescription(feed);
    auto* subtitle =
        new QelSettingsText(description, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary, label);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return std::pair(label, row);
  };

  std::vector<QWidget*> rows;
  // A stored source shows its feed as a plain row with nothing to click, in line with
  // chooseFeed(), which refuses a change while editing.
  if (!isAdding()) {
    auto* fixed = new QWidget;
    fixed->setObjectName(QStringLiteral("feed"));
    auto* inset = new QHBoxLayout(fixed);
    inset->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                              QelForm::kVerticalInset);
    inset->addWidget(feedLabel(draft_.feed, false, fixed).first);
    rows.push_back(fixed);
    return QelForm::section(tr("Source"), std::nullopt, rows);
  }
  for (const QelInternetFeed feed : kFeeds) {
    const bool unavailable = unavailable_.contains(feed);
    // Read once for each build. Choosing another feed changes shape(), and the new build is what
    // moves the mark.
    const bool selected = draft_.feed == feed;
    auto* button = new QelRowButton;
    button->setObjectName(QStringLiteral("feed:") + qs(qelToString(feed)));
    button->setAccessibleName(qs(QelInternetDraft::title(feed)));
    button->contentLayout()->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset,
                                                QelForm::kHorizontalInset, QelForm::kVerticalInset);
    auto [label, row] = feedLabel(feed, unavailable, button);
    row->addSpacing(8);
    row->addWidget(new QelSymbolView(selected ? "checkmark.circle.fill" : "circle", 20,
                                     selected ? std::optional(QelTheme::aircraftTint) : std::nullopt,
                                     selected ? 1.0 : 0.3, 1.3, label),
                   0, Qt::AlignVCenter);
    button->addWidget(label, 1);
    // The mark drawn above shows which feed is chosen, so the button keeps no checked state that
    // could disagree with the draft.
    button->setCheckable(false);
    button->setEnabled(!unavailable);
    if (unavailable) {
      // The button takes ownership of the effect, which fades the badge, texts and mark along with
      // it.
      auto* faded = new QGraphicsOpacityEffect(button);
      faded->setOpacity(0.5);
      button->setGraphicsEffect(faded);
    }
    connect(button, &QAbstractButton::clicked, this, [this, feed] { chooseFeed(feed); });
    rows.push_back(button);
  }
  return QelForm::section(tr("Kind of Source"), std::nullopt, rows);
}

// text gives access to the draft's own string, so the row has no copy to keep in step. afterEdit
// runs when the user types, not when an update fills in the field.
QWidget* QelInternetSourceEditor::textRow(const QString& title, const QString& placeholder,
                                          std::function<std::string&()> text, bool titled,
                                          std::function<void()> afterEdit) {
  QLineEdit* edit = boundField(title, placeholder, std::move(text), std::move(afterEdit));
  return titled ? QelForm::titledField(title, edit) : QelForm::row(title, edit, 1);
}

// The port stays in the draft as typed, even when it is no number. portProblem() judges it again
// at each refresh, so the mark goes as soon as the port is right.
QWidget* QelInternetSourceEditor::portRow(std::function<void()> afterEdit) {
  QLineEdit* edit = boundField(tr("Port"), QString(), [this]() -> std::string& { return draft_.port; },
                               std::move(afterEdit));
  // A port that cannot be used is marked, and says why, where it is typed.
  const QelForm::CheckedField checked =
      QelForm::checkedField(QelForm::row(tr("Port"), edit, 1), edit,
                            QStringLiteral("portProblem:") + internet_source_editor_detail::qs(qelToString(draft_.feed)));
  keepUpdated([this, checked] {
    const auto problem = draft_.portProblem();
    checked.show(problem ? std::optional(QString::fromStdString(*problem)) : std::nullopt);
  });
  return checked.row;
}

// Serves both coordinates: the caller brings the string to edit and the check to run. A blank text
// gets no reason here, as the centre's sentence under the form speaks for it.
QWidget* QelInternetSourceEditor::coordinateRow(const QString& title, std::string_view example,
                                                std::function<std::string&()> text,
                                                std::function<std::optional<std::string>()> problem) {
  // The example in the user's own form: either separator reads, the user's is the one to show.
  QLineEdit* edit = boundField(title, QString::fromStdString(qelTypedDecimalText(example)), std::move(text), {});
  // A coordinate that cannot be read is marked, and says why, where it is typed.
  const QelForm::CheckedField checked =
      QelForm::checkedField(QelForm::row(title, edit, 1), edit, QStringLiteral("problem:") + title);
  keepUpdated([checked, problem = std::move(problem)] {
    const auto reason = problem();
    checked.show(reason ? std::optional(QString::fromStdString(*reason)) : std::nullopt);
  });
  return checked.row;
}

// Ties a field to a string of the draft in both directions. Typing writes the string and ends in
// changed(); a refresh writes the string back into the field when something else, such as a
// preset, has replaced it. Nothing is trimmed on the way, which is left to the draft's checks and
// config().
QLineEdit* QelInternetSourceEditor::boundField(const QString& title, const QString& placeholder,
                                               std::function<std::string&()> text, std::function<void()> afterEdit) {
  QLineEdit* edit = QelForm::field(title, QString::fromStdString(text()), placeholder);
  connect(edit, &QLineEdit::textChanged, this, [this, text, afterEdit](const QString& typed) {
    text() = typed.toStdString();
    // Comes before changed(), so the refresh already sees what afterEdit did to the draft, such as
    // turning a stream's service to custom.
    if (afterEdit) afterEdit();
    changed();
  });
  keepUpdated([edit, text] {
    const QString value = QString::fromStdString(text());
    // The field being typed in already matches and is left alone; setText() would move its cursor
    // to the end.
    if (edit->text() == value) return;
    // With signals on, filling in a preset's host would count as typing and run afterEdit, which
    // would turn the service straight back to custom.
    const QSignalBlocker blocker(edit);
    edit->setText(value);
  });
  return edit;
}

// Works as boundField() does, but reaches the option through a pointer to member, so one method
// serves the callsign, the extra filter and the URLs. config() later turns a blank static feed URL
// or filter back into an unset one.
QWidget* QelInternetSourceEditor::optionalTextRow(const QString& title, const QString& placeholder,
                                                  std::optional<std::string> QelInternetOptions::*member, bool titled) {
  // An unset option reads as empty; what is typed is stored as typed, an empty text included.
  QLineEdit* edit = QelForm::field(title, QString::fromStdString((draft_.options.*member).value_or(std::string())),
                                   placeholder);
  connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& typed) {
    draft_.options.*member = typed.toStdString();
    changed();
  });
  keepUpdated([this, edit, member] {
    const QString value = QString::fromStdString((draft_.options.*member).value_or(std::string()));
    if (edit->text() == value) return;
    const QSignalBlocker blocker(edit);
    edit->setText(value);
  });
  if (titled) {
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return QelForm::titledField(title, edit);
  }
  return QelForm::row(title, edit, 1);
}

// A blank name is no problem: config() stores the host in its place, or the feed's title when
// there is no host either.
QWidget* QelInternetSourceEditor::nameSection() {
  const QString prompt = internet_source_editor_detail::qs(QelInternetDraft::title(draft_.feed));
  return QelForm::section(std::nullopt, std::nullopt,
                          {textRow(tr("Name"), prompt, [this]() -> std::string& { return draft_.name; })});
}

// The unit picks the bounds and the option together: radiusKm for APRS-IS and OGN, radiusNm for
// the aircraft feed. The two options are separate, and nothing is converted between them here.
QWidget* QelInternetSourceEditor::rangeRow(bool kilometres) {
  using namespace internet_source_editor_detail;
  const RangeSpec spec = kilometres ? kKilometres : kNauticalMiles;
  std::optional<double> QelInternetOptions::*member =
      kilometres ? &QelInternetOptions::radiusKm : &QelInternetOptions::radiusNm;
  auto* slider = new QSlider;
  // Has to come before valueChanged is connected. A new slider stands at 0, so raising its low end
  // to 1 moves it and emits the signal, which would store 10 km as if the user had chosen it.
  slider->setRange(spec.low / spec.step, spec.high / spec.step);
  slider->setPageStep(1);
  auto* value = new QLabel;
  // Shown clamped into the bounds; stored only when the slider moves.
  const auto shown = [this, spec, member] {
    const double stored = (draft_.options.*member).value_or(spec.unset);
    // clamp() would let NaN through, and rounding that gives no usable position, so it is replaced
    // first. A stored 1234 km shows as 500 km.
    const double clamped = std::isnan(stored) ? spec.unset : std::clamp(stored, double(spec.low), double(spec.high));
    return clamped;
  };
  connect(slider, &QSlider::valueChanged, this, [this, spec, member](int position) {
    // The radius is not part of shape(), so a drag ends in a refresh and the slider under the
    // mouse is not replaced.
    draft_.options.*member = double(int64_t(position) * spec.step);
    changed();
  });
  keepUpdated([slider, value, shown, spec] {
    const double current = shown();
    // The position is rounded to a step but the label is not: a stored 123 km puts the slider at
    // 12 while the label still says 123 km.
    const int position = int(std::lround(current / spec.step));
    if (slider->value() != position) {
      // Without the blocker, moving the slider to 12 would store 120 km over that 123.
      const QSignalBlocker blocker(slider);
      slider->setValue(position);
    }
    value->setText(QString::asprintf("%lld", (long long)std::llround(current)) + QLatin1String(spec.unit));
  });
  return QelForm::range(slider, value);
}

QWidget* QelInternetSourceEditor::feedSection() {
  using namespace internet_source_editor_detail;
  std::vector<QWidget*> rows;
  QString footer;
  // Used by the three feeds that read a typed server. Their presets write to the same string, and
  // the field follows at the next refresh.
  const auto hostRef = [this]() -> std::string& { return draft_.host; };
  switch (draft_.feed) {
    case QelInternetFeed::aprsIs: {
      // Server: the pool's addresses; a host that is none of them is one more entry, selected.
      auto* menu = QelForm::menu(tr("Server"), {}, -1);
      // The menu is made empty and filled by this update, which rebuild() runs before it places
      // the new content. It runs again at each refresh because the Host field below edits the same
      // string and may match a listed server or leave the list with a keystroke.
      keepUpdated([this, menu] {
        std::vector<QString> labels;
        int selected = -1;
        int index = 0;
        for (const auto& [server, name] : QelEnumStrings<QelAprsIsServer>::values) {
          labels.push_back(QString::fromStdString(qelAprsIsServerTitle(server)));
          // The comparison is exact, so a listed host with a space typed after it counts as a host
          // of the user's own. With two equal hosts, the first entry is selected.
          if (selected < 0 && draft_.host == qelAprsIsServerHost(server)) selected = index;
          ++index;
        }
        // index now equals the number of listed servers. The extra entry takes that place, and the
        // handler below knows it by being past the end of the list.
        if (selected < 0) {
          labels.push_back(QString::fromStdString(draft_.host));
          selected = index;
        }
        const QSignalBlocker blocker(menu);
        // The entries are replaced only when a label differs; otherwise the update just sets the
        // selection.
        bool same = menu->count() == int(labels.size());
        for (int i = 0; same && i < menu->count(); ++i) same = menu->itemText(i) == labels[size_t(i)];
        if (!same) {
          menu->clear();
          for (const QString& label : labels) menu->addItem(label);
        }
        menu->setCurrentIndex(selected);
      });
      // activated comes from a choice by the user and not from setCurrentIndex(), so the selection
      // made by the update does not return here as an edit.
      connect(menu, &QComboBox::activated, this, [this](int index) {
        const auto& values = QelEnumStrings<QelAprsIsServer>::values;
        if (index < 0 || size_t(index) >= std::size(values)) return;  // the typed host: nothing changes
        draft_.host = std::string(qelAprsIsServerHost(values[size_t(index)].first));
        changed();
      });
      rows.push_back(QelForm::row(tr("Server"), menu));
      rows.push_back(textRow(tr("Host"), QString(), hostRef));
      rows.push_back(portRow());
      rows.push_back(optionalTextRow(tr("Callsign"), QStringLiteral("TOLVANE"), &QelInternetOptions::callsign));
      rows.push_back(rangeRow(true));
      rows.push_back(optionalTextRow(tr("Extra Filter"), tr("Optional, such as -t/w"), &QelInternetOptions::extraFilter));
      // Ends in a space because the feed's note is appended to it after the switch.
      footer = tr("If you are a licensed amateur, you may enter your own callsign. Tolvane only listens; it never "
                  "sends your position, so no passcode is needed. The extra filter takes APRS-IS filter commands "
                  "that keep within 500 km, such as exclusions. ");
      break;
    }
    case QelInternetFeed::ogn: {
      rows.push_back(textRow(tr("Server"), qs(kQelOgnAprsHost), hostRef));
      rows.push_back(portRow());
      // Showing the name once is what makes it, so the reader logs in under the name shown here.
      QelSettings& settings = environment_.settings ? *environment_.settings : QelSettings::shared();
      rows.push_back(QelForm::value(tr("Logs In As"), QString::fromStdString(QelOgnLoginName::loginCallsign(settings))));
      rows.push_back(rangeRow(true));
      // Unset counts as on, here and in the update below. A click stores a definite yes or no.
      auto* registrations = QelForm::toggle(tr("Show Registrations"), draft_.options.showsRegistrations.value_or(true));
      connect(registrations, &QAbstractButton::toggled, this, [this](bool on) {
        draft_.options.showsRegistrations = on;
        changed();
      });
      keepUpdated([this, registrations] { registrations->setOn(draft_.options.showsRegistrations.value_or(true)); });
      rows.push_back(QelForm::row(tr("Show Registrations"), registrations));
      // Read once as the form is built and left without an update, so a change in the database
      // shows at the next rebuild.
      const DeviceDatabase state = environment_.deviceDatabase ? environment_.deviceDatabase() : DeviceDatabase{};
      rows.push_back(QelForm::value(tr("Device Database"), deviceDatabaseText(state), QelSettingsFonts::subheadline()));
      footer = tr("Registrations and competition numbers come from OGN's device database, downloaded once a day. "
                  "With Show Registrations off, every aircraft is shown by its address. ");
      break;
    }
    case QelInternetFeed::aisStream: {
      // Custom is only a starting point: the update below selects the right entry in the refresh
      // that is part of the build.
      auto* menu = QelForm::menu(tr("Stream"), {aisPresetLabel(), tr("Custom")}, 1);
      keepUpdated([this, menu] {
        const QSignalBlocker blocker(menu);
        // A service other than "norway", or none at all, shows as Custom.
        menu->setCurrentIndex(draft_.options.service == std::string("norway") ? 0 : 1);
      });
      connect(menu, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
          // The preset also fills in the host, port and name, which the refresh carries into their
          // fields. Custom changes the service alone and keeps the server that is there.
          draft_.options.service = "norway";
          draft_.host = std::string(qelAisStreamPresetHost(QelAisStreamPreset::norway));
          draft_.port = std::to_string(qelAisStreamPresetPort(QelAisStreamPreset::norway));
          draft_.name = "Norwegian Coastal Administration";
        } else {
          draft_.options.service = std::string(QelInternetOptions::kCustomService);
        }
        changed();
      });
      rows.push_back(QelForm::row(tr("Stream"), menu));
      // Typing a server of one's own leaves the preset.
      const auto custom = [this] { draft_.options.service = std::string(QelInternetOptions::kCustomService); };
      // Both the host and the port get this afterEdit, so editing either one makes the service
      // custom, even if the text ends up equal to the preset's.
      rows.push_back(textRow(tr("Host"), QString(), hostRef, false, custom));
      rows.push_back(portRow(custom));
      break;
    }
    case QelInternetFeed::adsbJson: {
      // Holds for one build. Switching the service adds U to shape() or takes it away, so the
      // menu, the URL row and the footer are all made again, and the menu needs no update of its
      // own.
      const bool custom = draft_.options.service == QelInternetOptions::kCustomService;
      auto* menu = QelForm::menu(tr("Service"), {aircraftName(), tr("Custom URL")}, custom ? 1 : 0);
      connect(menu, &QComboBox::activated, this, [this](int index) {
        // Only the service changes. A custom URL stays in the options while the built-in service
        // is chosen and is there again on the way back.
        draft_.options.service =
            std::string(index == 1 ? QelInternetOptions::kCustomService : QelInternetOptions::kBuiltInAircraftService);
        changed();
      });
      rows.push_back(QelForm::row(tr("Service"), menu));
      if (custom)
        rows.push_back(optionalTextRow(tr("URL"), QStringLiteral("https://\u2026/{lat}/{lon}/{radius}"),
                                       &QelInternetOptions::url, true));
      // Nautical miles, the unit in which a custom URL's {radius} is given.
      rows.push_back(rangeRow(false));
      rows.push_back(QelForm::value(tr("Asks"), tr("Every 20 s in view, every minute after 30 min"),
                                    QelSettingsFonts::subheadline()));
      if (custom)
        footer = tr("Any API that answers in readsb's aircraft.json form, with {lat}, {lon} and {radius} (nautical "
                    "miles) where the centre and range go. Its terms are yours to check and accept.");
      break;
    }
    case QelInternetFeed::gtfsRealtime: {
      auto* menu = QelForm::menu(tr("Feed"), {transitPresetLabel(), tr("Custom")}, 1);
      keepUpdated([this, menu] {
        const QSignalBlocker blocker(menu);
        // The selected entry is worked out from the options at each refresh, not remembered from
        // the last choice.
        menu->setCurrentIndex(qelTransitPresetOf(draft_.options) ? 0 : 1);
      });
      connect(menu, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
          // Sets both URLs along with the service and the name. If this makes the static feed URL
          // usable, R joins shape(), and the rebuild brings the route names row.
          draft_.options.url = std::string(qelTransitPresetVehiclePositionsUrl(QelTransitPreset::atlanta));
          draft_.options.staticUrl = std::string(qelTransitPresetStaticUrl(QelTransitPreset::atlanta));
          draft_.options.service = "atlanta";
          draft_.name = transitPresetLabel().toStdString();
        } else {
          draft_.options.service = std::string(QelInternetOptions::kCustomService);
        }
        changed();
      });
      rows.push_back(QelForm::row(tr("Feed"), menu));
      rows.push_back(optionalTextRow(tr("Vehicle Positions"), QStringLiteral("https://\u2026/vehiclepositions.pb"),
                                     &QelInternetOptions::url, true));
      rows.push_back(optionalTextRow(tr("Static GTFS"), tr("Optional: https://\u2026/google_transit.zip"),
                                     &QelInternetOptions::staticUrl, true));
      // The same test as in shape(). With a different one here, an edit could leave the row
      // standing, or missing, when it should change.
      if (const auto url = routeNamesUrl(draft_.options)) rows.push_back(routeNamesRow(*url));
      footer = tr("Route names and headsigns come from the static feed, which can be large (MARTA's is 18 MB). "
                  "Tolvane downloads it on Wi-Fi, or when you tap Download, and keeps only the routes and trips. ");
      break;
    }
  }
  // Every section but the custom aircraft API's ends its footer with the feed's note.
  const bool customApi = draft_.feed == QelInternetFeed::adsbJson && draft_.options.service == QelInternetOptions::kCustomService;
  if (!customApi) footer += feedNote(draft_.feed);
  auto* section = QelForm::section(sectionTitle(draft_.feed), footer, rows);
  section->setObjectName(QStringLiteral("feedSection"));
  return section;
}

QWidget* QelInternetSourceEditor::routeNamesRow(const std::string& url) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("Route Names"));
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                          QelForm::kVerticalInset);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new QelSettingsText(tr("Route Names"), QelSettingsFonts::body(), QelSettingsText::Tone::primary, widget));
  auto* status = new QLabel(widget);
  status->setObjectName(QStringLiteral("status"));
  // The status may carry an error message that comes from outside the sheet. As plain text, it is
  // shown letter for letter, with no markup read into it.
  status->setTextFormat(Qt::PlainText);
  status->setWordWrap(true);
  status->setFont(QelSettingsFonts::caption());
  texts->addWidget(status);
  row->addLayout(texts, 1);
  auto* button = new QPushButton(widget);
  button->setObjectName(QStringLiteral("download"));
  button->setFlat(true);
  row->addWidget(button, 0, Qt::AlignVCenter);
  connect(button, &QPushButton::clicked, this, &QelInternetSourceEditor::downloadRouteNames);
  // A download refreshes the sheet as it starts and as it ends, and both pass through here, so the
  // text, the colour and the button follow download_ without a rebuild.
  keepUpdated([this, url, status, button] {
    // Looked up at every refresh: a finished download shows its names at once.
    const auto names = environment_.routeNames ? environment_.routeNames(url) : std::nullopt;
    status->setText(routeNamesText(download_, names));
    QPalette palette = status->palette();
    // The colour goes into the label's own palette. The sheet's palette is untouched, so its
    // changeEvent() does not ask for a rebuild.
    palette.setColor(QPalette::WindowText, download_.value == Download::Case::failed
                                               ? QelTheme::badTint.resolved(palette)
                                               : QelSettingsFonts::secondary(palette));
    status->setPalette(palette);
    button->setText(names ? tr("Update") : tr("Download"));
    // Disabled while a download runs, and for good when the environment offers no way to download.
    // downloadRouteNames() checks both again for itself.
    button->setEnabled(download_.value != Download::Case::downloading && environment_.downloadRouteNames);
  });
  return widget;
}

QWidget* QelInternetSourceEditor::centreSection() {
  // Needs no update: the choice is the M or F in shape(), so changing it builds this section
  // again, with or without the two coordinate rows and with the footer that fits.
  auto* menu = QelForm::menu(tr("Centre"), {tr("My Location"), tr("A Fixed Point")}, draft_.followsMe ? 0 : 1);
  connect(menu, &QComboBox::activated, this, [this](int index) {
    // The typed latitude and longitude stay in the draft, so they are back when the fixed point is
    // chosen again.
    draft_.followsMe = index == 0;
    changed();
  });
  std::vector<QWidget*> rows{QelForm::row(tr("Centre"), menu)};
  if (!draft_.followsMe) {
    rows.push_back(coordinateRow(tr("Latitude"), QelInternetDraft::kLatitudeExample,
                                 [this]() -> std::string& { return draft_.latitude; },
                                 [this] { return draft_.latitudeProblem(); }));
    rows.push_back(coordinateRow(tr("Longitude"), QelInternetDraft::kLongitudeExample,
                                 [this]() -> std::string& { return draft_.longitude; },
                                 [this] { return draft_.longitudeProblem(); }));
  }
  const QString footer = draft_.followsMe
                             ? tr("The range is measured from where this device is, and follows it as it moves. "
                                  "Until Tolvane knows where that is, the source waits.")
                             : tr("The range is measured from this point.");
  auto* section = QelForm::section(std::nullopt, footer, rows);
  section->setObjectName(QStringLiteral("centreSection"));
  return section;
}

QWidget* QelInternetSourceEditor::recordSection() {
  auto* toggle = QelForm::toggle(tr("Record in History"), draft_.recordsHistory);
  // Gets an empty footer and not std::nullopt, because the update below writes its sentence into
  // footerText().
  auto* section = QelForm::section(std::nullopt, QString(), {QelForm::row(tr("Record in History"), toggle)});
  section->setObjectName(QStringLiteral("recordSection"));
  connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
    draft_.recordsHistory = on;
    changed();
  });
  // recordsHistory has no part in shape(), so a flick of the switch leads to a refresh, and the
  // footer's sentence has to be exchanged in place here.
  keepUpdated([this, toggle, section] {
    toggle->setOn(draft_.recordsHistory);
    section->footerText()->setText(
        draft_.recordsHistory
            ? tr("What this source brings is kept in History for as long as History keeps things. A wide range "
                 "can add a lot.")
            : tr("What this source brings isn't kept in History. Tolvane still keeps its last six hours, so the "
                 "map can show its traffic when it opens."));
  });
  return section;
}
