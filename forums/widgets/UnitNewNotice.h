// TFormNewNotice: the editor of a notice, new, changed or an answer. It checks the text,
// builds the notice body (and for a change the deletion of the old version) and sends
// them to the forum; the window closes once the server has them, and keeps its text
// whenever they did not go. Several can be open, one per mode, forum and notice.
//
//   editing --Записать, checked, queued--> sending --done--> closed
//                                           sending --failed--> editing (text kept)
#pragma once

#include "forums/UnitBoardRows.h"
#include "forums/widgets/UnitNoticeTexts.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TForumController;
class TForumElement;
class TIdJob;
class TWTRichEdit;

class TFormNewNotice : public QWidget {
 public:
  TFormNewNotice(TForumController &controller, QWidget *parent = nullptr);
  ~TFormNewNotice() override;

  void Fill(TNoticeMode mode, TForumElement &forum, const TFVBRec *row);
  // Checks, builds and sends; false when nothing went (the reason was shown).
  bool Save();
  // The group's completion.
  void JobDone(TIdJob &job);
  bool Matches(TNoticeMode mode, const TForumElement &forum, const TFVBRec *row) const;
  void BringToFront();
  // Emptied and closed without asking (a user change).
  void Discard();

  TNoticeMode Mode() const { return mode_; }
  QString BodyText() const;

  QLineEdit *eSubject = nullptr;
  TWTRichEdit *Body = nullptr;
  QCheckBox *chPriority = nullptr;
  QPushButton *BSave = nullptr;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void Warn(const QString &text);

  TForumController &controller_;
  TNoticeMode mode_ = nmNew;
  std::int32_t forumId_ = 0;
  TNoticePoint edited_;
  TNoticePoint root_;
  TNoticePoint parent_;
  QString initialBody_;
  bool discarding_ = false;
};

// Opens an editor, or brings back the one already editing or answering that notice.
TFormNewNotice *OpenNoticeEditor(TNoticeMode mode, TForumElement &forum, const TFVBRec *row);
void CloseAllNoticeEditors();
