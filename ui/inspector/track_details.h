#pragma once
// The foldable "Details" block of the inspector: a header row (a chevron, "Details" and the number
// of rows) over the detail sections of a track, each a title in small capitals above a two-column
// grid of labels and values, in a scroll area at most 240 points tall. Titles, labels and values
// are shown exactly as given, as plain text; values can be selected.
//
// Whether the block is unfolded is a setting under the key the caller names (one per kind of
// track, default folded): every block bound to the same key, in any window, folds and unfolds
// together, and the choice outlives the process.
//
// Updating the content reuses the rows already built and touches only the texts that changed, so
// a new report of the same track costs little; a folded block builds no rows at all. Main thread.

#include <QtWidgets/QWidget>

#include <vector>

#include "texts/detail_section.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class QelSettings;

class QelTrackDetails : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumScrollHeight = 240;

  explicit QelTrackDetails(QelSettings& settings, QWidget* parent = nullptr);
  ~QelTrackDetails() override;

  // Shows `sections` under the fold state stored at `storageKey`.
  void setContent(std::vector<QelDetailSection> sections, const QString& storageKey);

  const std::vector<QelDetailSection>& sections() const { return sections_; }
  const QString& storageKey() const { return storageKey_; }
  // The setting under the key; false when it was never written.
  bool isExpanded() const;
  // The header's tap: stores the opposite at once.
  void toggle();
  int rowTotal() const { return rowTotal_; }
  static int rowTotal(const std::vector<QelDetailSection>& sections);

  QAbstractButton* headerButton() const;
  QScrollArea* scrollArea() const;
  // The built section groups (their texts are what is shown).
  QWidget* sectionContainer() const { return container_; }

 Q_SIGNALS:
  // The block folded or unfolded, so its height changed.
  void expandedChanged();

 private:
  class Header;
  class SectionGroup;
  class Scroll;

  void applyFoldState();
  void buildSections();

  QelSettings& settings_;
  QString storageKey_;
  std::vector<QelDetailSection> sections_;
  std::vector<QelDetailSection> built_;
  bool builtValid_ = false;
  int rowTotal_ = 0;
  Header* header_;
  Scroll* scroll_;
  QWidget* container_;
  QVBoxLayout* containerLayout_;
  std::vector<SectionGroup*> groups_;
};
