/*
 * Shows a caption and a BBCode text in one reused top-level window. ShowFormComment makes the
 * window when none is alive and restores its stored settings, then fills it and shows or hides it.
 * Closing stores the settings and deletes the widget, so a later call builds a new one.
 */
#include "forums/widgets/UnitFormComment.h"

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Turns null by itself when the widget is destroyed, which is how ShowFormComment learns that it
// must make another.
QPointer<TFormComment> sharedComment;

}  // namespace

TFormComment::TFormComment(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormComment"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(392, 464);
  setMinimumSize(100, 200);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 0);
  view_ = new TWTRichView(this);
  view_->setObjectName(QStringLiteral("View"));
  layout->addWidget(view_, 1);
  auto *bottom = new QWidget(this);
  bottom->setFixedHeight(33);
  auto *row = new QHBoxLayout(bottom);
  bClose = new QPushButton(QStringLiteral("Закрыть"), bottom);
  row->addStretch();
  row->addWidget(bClose);
  row->addStretch();
  layout->addWidget(bottom);
  connect(bClose, &QPushButton::clicked, this, &QWidget::close);
  RegisterRichControl(view_);
}

// This body runs before the base class deletes the child widgets, so view_ is still alive to be
// unregistered.
TFormComment::~TFormComment() { UnregisterRichControl(view_); }

void TFormComment::Fill(const QString &caption, const QString &bbcode) {
  setWindowTitle(caption);
  // The window is reused, so the previous text has to go first.
  view_->Clear();
  if (!bbcode.isEmpty()) AddBBCodeToRichView(view_->RVData(), bbcode, 0, 0, true, bboAll, true);
  view_->Format();
  view_->verticalScrollBar()->setValue(0);
}

void TFormComment::BringToFront() {
  // show() alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void TFormComment::closeEvent(QCloseEvent *event) {
  GuardBoundary("TFormComment.Close", [this] {
    TIniFileHolder ini;
    ini->StoreObjectSettings(this, objectName());
  });
  event->accept();
}

TFormComment *FormCommentInstance() { return sharedComment.data(); }

TFormComment *ShowFormComment(const QString &caption, const QString &bbcode, bool show) {
  if (!sharedComment) {
    sharedComment = new TFormComment();
    GuardBoundary("TFormComment.Restore", [] {
      TIniFileHolder ini;
      ini->ReStoreObjectSettings(sharedComment.data(), sharedComment->objectName());
    });
  }
  sharedComment->Fill(caption, bbcode);
  // Hiding does not go through closeEvent: the filled widget stays alive for the next call.
  if (show) sharedComment->BringToFront();
  else sharedComment->hide();
  return sharedComment.data();
}
