// TFormComment: the one read-only window of a caption and a BBCode text, shared by the
// whole run: the forums show the versions of an edited notice in it. Made on first use,
// forgotten when closed.
#pragma once

#include "forums/UnitForumController.h"

#include <QWidget>

class QPushButton;
class TWTRichView;

class TFormComment : public QWidget {
 public:
  explicit TFormComment(QWidget *parent = nullptr);
  ~TFormComment() override;

  void Fill(const QString &caption, const QString &bbcode);
  void BringToFront();

  TWTRichView *View() const { return view_; }
  QPushButton *bClose = nullptr;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  TWTRichView *view_ = nullptr;
};

// Fills the shared window; with show it comes to the front, without it is hidden.
TFormComment *ShowFormComment(const QString &caption, const QString &bbcode, bool show);
TFormComment *FormCommentInstance();

// What the forum controller shows through it.
class TFormCommentShow : public TForumCommentWindow {
 public:
  void ShowComment(const QString &caption, const QString &bbcode) override {
    ShowFormComment(caption, bbcode, true);
  }
};
