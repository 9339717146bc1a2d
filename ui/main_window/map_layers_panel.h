#pragma once
// The map window's Layers panel: every switch that decides what the map shows, in one scrolling
// column — the base-map layers, the traffic decorations and filters, the FIS-B weather overlays
// (with a FIS-B source configured) and, per configured source, whether its tracks are shown. Each
// switch writes straight through to the world's stored settings, so a change acts at once and
// survives a relaunch; the panel keeps no state of its own and follows the world's changes.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include <span>
#include <vector>

#include "common/uuid.h"
#include "ui/main_window/layers_tile_grid.h"
#include "world/world_settings.h"

class QScrollArea;
class QVBoxLayout;
class QelLayersSourceRow;
class QelMapController;
class QelPanelHeader;
class QelToggleTile;
class QelWorld;

class QelMapLayersView : public QWidget {
  Q_OBJECT

 public:
  enum class Section { map, traffic, weather, sources };

  struct Tile {
    QelWorldSettings::Key key;
    const char* title;
    const char* systemImage;
  };

  // The tiles of a section in display order; the Traffic list ends with "Internet", which is shown
  // only while an internet source is configured. Sources has no tiles.
  static std::span<const Tile> tiles(Section section);

  QelMapLayersView(QelWorld& world, QelMapController& controller,
                   QelLayersTileGrid::Columns columns = {}, QWidget* parent = nullptr);

  QelPanelHeader* header() const { return header_; }
  bool hasSection(Section section) const;
  // The tile of a setting, or null when it is not shown.
  QelToggleTile* tile(QelWorldSettings::Key key) const;
  // The tiles shown in a section, in order.
  std::vector<QelToggleTile*> shownTiles(Section section) const;
  const std::vector<QelLayersSourceRow*>& sourceRows() const { return sourceRows_; }
  QelLayersSourceRow* sourceRow(const QelUuid& id) const;

  // Shows or hides a configured source's tracks: stores the flag (present, also when true) in the
  // stored list and republishes the tracks. A source no longer configured changes nothing.
  static void setSourceVisible(QelWorld& world, const QelUuid& id, bool visible);
  // Writes a tile's setting; "Objects" also republishes the tracks so the lists filter again.
  static void setTile(QelWorld& world, QelWorldSettings::Key key, bool on);

  // 360 wide, or as wide as three columns of tiles with their whole titles need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(300, 300); }

 private:
  struct ShownTile {
    Section section;
    QelWorldSettings::Key key;
    QelToggleTile* tile;
  };

  void rebuild();
  void addTileSection(Section section, const QString& title, bool withInternet);
  void addSourcesSection();
  QWidget* sectionBox(const QString& title, QWidget* content);
  void settingChanged(QelWorldSettings::Key key);

  QelWorld& world_;
  QelMapController& controller_;
  QelLayersTileGrid::Columns columns_;
  QScrollArea* scroll_;
  QVBoxLayout* body_;
  QelPanelHeader* header_;
  std::vector<QWidget*> sections_;
  std::vector<Section> shownSections_;
  std::vector<ShownTile> tiles_;
  std::vector<QelLayersSourceRow*> sourceRows_;
};
