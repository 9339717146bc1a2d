#pragma once
// The inspector's action row: the primary action (Follow or Following, Show, Show Whole Path) and
// the outside links at the leading edge. One link is one capsule button; two or more are a split
// button: its face opens the first link, the chevron beside it a menu of them all. The row keeps
// to one line while the width allows; in a narrower card the links wrap, together, onto a second.
//
// Main thread.

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

#include "texts/lookup_links.h"
#include "ui/inspector/inspector_actions.h"

class QHBoxLayout;
class QMenu;
class QelCapsuleButton;
class QelFlowLayout;

class QelInspectorActionRow : public QWidget {
  Q_OBJECT

 public:
  explicit QelInspectorActionRow(QWidget* parent = nullptr);

  void setPrimaryAction(std::optional<QelPrimaryAction> action);
  void setLinks(std::vector<QelLookupLink> links);

  QelCapsuleButton* primaryButton() const { return primary_; }
  QelCapsuleButton* linkButton() const { return linkFace_; }
  QMenu* linkMenu() const { return linkMenu_; }
  const std::vector<QelLookupLink>& links() const { return links_; }

 Q_SIGNALS:
  void primaryTriggered();
  void linkTriggered(const std::string& url);

 private:
  // Puts the primary action and the links into the row in their order.
  void arrange();

  QelFlowLayout* row_;
  QWidget* linkGroup_;
  QHBoxLayout* linkRow_;
  std::optional<QelPrimaryAction> action_;
  QelCapsuleButton* primary_ = nullptr;
  std::vector<QelLookupLink> links_;
  QelCapsuleButton* linkFace_ = nullptr;
  QelCapsuleButton* linkMenuButton_ = nullptr;
  QMenu* linkMenu_ = nullptr;
};
