#pragma once
// The sheet in which the user adds an internet source or changes one. It keeps a QelInternetDraft
// and shows it as a grouped form: the kind of source (one row per feed while adding, the fixed
// feed while editing), the name, the section of the feed, the centre of its range where it has
// one, the History switch and, while the draft cannot be saved, its problems. Add or Save hands
// the finished configuration to `onSave` and closes the sheet; Cancel closes it and calls nothing.
// It stores nothing itself.
//
// Every control writes straight into the draft; the form is built anew only when rows come or go
// (another feed, the custom URL row, the fixed centre's rows, the route names row), otherwise the
// controls are brought up to date in place so typing is never disturbed.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/sources_window/form_sheet.h"
#include "app/sources_window/internet_draft.h"
#include "common/date.h"
#include "model/source_config.h"

class QLineEdit;
class QVBoxLayout;
class QelSettings;

class QelInternetSourceEditor : public QelFormSheet {
  Q_OBJECT

 public:
  using OnSave = std::function<void(const QelNetworkConfig&)>;

  // The route names download of the Transit section.
  struct Download {
    enum class Case { idle, downloading, failed };
    Case value = Case::idle;
    std::string message;  // of a failure
    friend bool operator==(const Download&, const Download&) = default;
  };
  // The cached route names of a static feed.
  struct RouteNames {
    QelDate downloaded;
    int64_t routes = 0;
    int64_t trips = 0;
  };
  // The OGN device database's download state.
  struct DeviceDatabase {
    std::optional<QelDate> downloaded;
    std::optional<int64_t> count;
    std::optional<std::string> lastError;
  };

  struct Environment {
    QelSettings* settings = nullptr;  // the per-install OGN login name; null: the shared settings
    // The OGN device database's state now; null: nothing downloaded yet.
    std::function<DeviceDatabase()> deviceDatabase;
    // The route names cached for a static feed URL (trimmed); null: none are ever cached.
    std::function<std::optional<RouteNames>(const std::string& url)> routeNames;
    // Downloads a static feed's route names into that cache, allowing metered networks when
    // asked; `done` runs on the main thread with nothing or the error's description. Null: the
    // Download button is disabled.
    std::function<void(const std::string& url, bool allowsExpensive,
                       std::function<void(std::optional<std::string> error)> done)>
        downloadRouteNames;
  };

  QelInternetSourceEditor(std::optional<QelNetworkConfig> config, std::set<QelInternetFeed> unavailable,
                          OnSave onSave, Environment environment, QWidget* parent = nullptr);
  ~QelInternetSourceEditor() override;

  bool isAdding() const { return !config_; }
  const QelInternetDraft& draft() const { return draft_; }
  const Download& download() const { return download_; }
  // The draft's problems, led by the one-at-a-time sentence when adding a feed that takes one.
  std::vector<std::string> problems() const;

  // A kind-of-source row: switches the draft to that feed (again: back to its defaults).
  void chooseFeed(QelInternetFeed feed);
  // Add or Save.
  void save() override;
  // The route names download of the Transit section's button.
  void downloadRouteNames();

  // The one line under a feed's title in the kind-of-source rows.
  static QString feedDescription(QelInternetFeed feed);
  // The fixed text that ends the footer of a feed's section.
  static QString feedNote(QelInternetFeed feed);
  // The header of a feed's section.
  static QString sectionTitle(QelInternetFeed feed);
  // The Device Database row's text.
  static QString deviceDatabaseText(const DeviceDatabase& state);
  // The Route Names row's status line.
  static QString routeNamesText(const Download& download, const std::optional<RouteNames>& names);

 protected:
  std::string shape() const override;
  void addSections(QVBoxLayout& column) override;
  bool canConfirm() const override;
  std::vector<std::string> shownProblems() const override;

 private:

  QWidget* sourceSection();
  QWidget* nameSection();
  QWidget* feedSection();
  QWidget* centreSection();
  QWidget* recordSection();
  QWidget* rangeRow(bool kilometres);
  QWidget* routeNamesRow(const std::string& url);
  // A field bound to a text of the draft.
  QWidget* textRow(const QString& title, const QString& placeholder, std::function<std::string&()> text,
                   bool titled = false, std::function<void()> afterEdit = {});
  QLineEdit* boundField(const QString& title, const QString& placeholder, std::function<std::string&()> text,
                        std::function<void()> afterEdit);
  // A coordinate of the fixed centre, its example as placeholder, with what is wrong with it under it.
  QWidget* coordinateRow(const QString& title, std::string_view example, std::function<std::string&()> text,
                         std::function<std::optional<std::string>()> problem);
  // The server's port, with what is wrong with it under it.
  QWidget* portRow(std::function<void()> afterEdit = {});
  QWidget* optionalTextRow(const QString& title, const QString& placeholder,
                           std::optional<std::string> QelInternetOptions::*member, bool titled = false);

  std::optional<QelNetworkConfig> config_;
  std::set<QelInternetFeed> unavailable_;
  OnSave onSave_;
  Environment environment_;
  QelInternetDraft draft_;
  Download download_;
  bool saved_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
