#pragma once
// The foldable "Details" block of the inspector and of opened message rows: a header row (a chevron, "Details" and the number
// of rows) over the detail sections of a track, each a title in small capitals above a two-column
// grid of labels and values, in a scroll area at most 240 points tall. Titles, labels and values
// are shown exactly as given, as plain text; values can be selected.
//
// Whether the block is unfolded is a setting under the key the caller names (one per kind of
// track, default folded): every block bound to the same key, in any window, folds and unfolds
// together, and the choice outlives the process.
//
// Folding and unfolding play on the fold spring (kQelFoldSpring): the chevron turns, the scroll
// area fades, and the block's height follows. A block that is given content or a key starts at
// its stored state without playing anything.
//
// Updating the content reuses the rows already built and touches only the texts that changed, so
// a new report of the same track costs little; a folded block builds no rows at all. Main thread.

#include <QtWidgets/QWidget>

#include <vector>

#include "texts/detail_section.h"

class QAbstractButton;
class QScrollArea;
class QSpacerItem;
class QVariantAnimation;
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
  // How far the block is unfolded, 0 to 1: the chevron's turn, the scroll area's opacity and the
  // share of its height shown. It follows the spring while the fold animation runs.
  double unfolded() const { return unfolded_; }
  QVariantAnimation* foldAnimation() const { return fold_; }

 Q_SIGNALS:
  // The block's height changed: it folded or unfolded, or its spring moved on.
  void heightChanged();

 private:
  class Header;
  class HeaderAccessible;
  class SectionGroup;
  class Scroll;

  // Makes the header answer assistive technology with its fold state as its value; once.
  static void installAccessible();
  void applyFoldState(bool animated);
  void setUnfolded(double unfolded);
  void buildSections();

  QelSettings& settings_;
  QString storageKey_;
  std::vector<QelDetailSection> sections_;
  std::vector<QelDetailSection> built_;
  bool builtValid_ = false;
  int rowTotal_ = 0;
  Header* header_;
  QSpacerItem* gap_;
  Scroll* scroll_;
  QVariantAnimation* fold_;
  double unfolded_ = 0;
  bool heading_ = false;  // where the block is going: unfolded or folded
  QWidget* container_;
  QVBoxLayout* containerLayout_;
  std::vector<SectionGroup*> groups_;
};
