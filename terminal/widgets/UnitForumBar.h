// TForumBar, the row of forum buttons in the terminal window's tool bar, and its
// button TForumSpeedButton, which knows its forum and the rights that open it. The
// bar owns its buttons; a click goes to the owner's handler with the button as sender.
#pragma once

#include <QPointer>
#include <vector>

#include "controls/UnitWTSpeedButton.h"

class QFont;
class TImageList;

class TForumSpeedButton : public TWTSpeedButton {
 public:
  explicit TForumSpeedButton(QWidget *Parent = nullptr) : TWTSpeedButton(Parent) {}

  int ForumKey() const { return forumKey_; }
  void SetForumKey(int Value) { forumKey_ = Value; }
  // Comma-separated right keys, any of which allows the forum; empty allows it always.
  QString RightsText() const { return rightsText_; }
  void SetRightsText(const QString &Value) { rightsText_ = Value; }

 private:
  int forumKey_ = 0;
  QString rightsText_;
};

class TForumBar {
 public:
  explicit TForumBar(QWidget *Panel);
  ~TForumBar();
  TForumBar(const TForumBar &) = delete;
  TForumBar &operator=(const TForumBar &) = delete;

  // The main button stands in for the others while none of them shows.
  TForumSpeedButton *AddButton(const QString &Caption, const QString &RightsText, bool Main,
                               const QFont *Font, int ForumKey);
  int Count() const { return static_cast<int>(buttons_.size()); }
  TForumSpeedButton *GetButton(int Index) const;
  TForumSpeedButton *FindByKey(int Key) const;
  TForumSpeedButton *MainButton() const { return mainButton_; }

  void SetButtonVisible(TForumSpeedButton *Button, bool Visible);
  // Shows every button but the first exactly when the user's rights text allows it.
  void FilterByRights(const QString &RightsText);
  // Visible buttons other than the main one.
  int VisibleCount() const;

  void BeginUpdate();
  void EndUpdate();
  void Arrange();

  // The picture new buttons get.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value) { imageIndex_ = Value; }
  QWidget *Panel() const { return panel_; }

  TNotifyEvent OnClick;

 private:
  QPointer<QWidget> panel_;
  QPointer<TImageList> images_;
  std::vector<QPointer<TForumSpeedButton>> buttons_;  // owned; deleted with the bar
  int imageIndex_ = -1;
  QPointer<TForumSpeedButton> mainButton_;
  int updateCount_ = 0;
  int pendingArrange_ = 0;
};
