// TFormCatalogue, the directory window "Справочник": the directory and phone-book trees
// on the left, the chosen element's information page on the right with its title,
// buttons, public note and the user's own comment, and the pages terminals add. The
// decisions it acts on live in the viewer and in UnitCatalogViewerRules; the window
// holds the current element (the one shown on the right) and the status balloon.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class TCatTree;
class TCatalogViewer;
class TCustomShortMsgJob;
class TBaseElement;
class TWTBalloonHint;
class TWTBrowser;
class TWTRichViewAutoHeight;

// A top-level window of its own, never parented: it has its own taskbar entry and stays
// up when the contact window hides. It frees itself on closing; the viewer owns it until
// then and frees it when the viewer goes.
class TFormCatalogue : public QWidget {
 public:
  explicit TFormCatalogue(TCatalogViewer *viewer);
  ~TFormCatalogue() override;

  void Setup();
  void ShowDirectory();
  void ShowUserByID(std::int32_t userID);
  void ShowElementOf(std::int32_t elementID, std::int32_t catalogID, bool activate);
  void SelectInTrees(TBaseElement *element);
  void ShowAndFocus();
  void ShowElementInfo(TBaseElement *element);
  void ShowLiveMessage(std::int64_t time, const QString &text);
  void UpdateButtons();
  void BAddClick();
  void BWaitStatusClick();
  void StatusJobDone(std::unique_ptr<TCustomShortMsgJob> &job, std::int32_t userID);
  void ShowStatusBalloon(std::int32_t userID, const QString &statusText, std::int64_t time);
  void TreeColumnDblClick();
  void OnEvent(QObject *sender);
  void MemoMarkKillFocus();
  void PMenuCatPopup(bool onTree);
  void RefreshPhoneBook();

  TBaseElement *CurrentElement() const { return currentElement_; }
  QTabWidget *Pages() const { return pages_; }
  QWidget *PanelLeft() const { return panelLeft_; }
  QWidget *PanelMemo() const { return panelMemo_; }
  TCatTree *CatTree() const { return catTree_; }
  TCatTree *CatTreePhones() const { return catTreePhones_; }
  QSplitter *Splitter1() const { return splitter1_; }
  QSplitter *SplitPhoneBook() const { return splitPhoneBook_; }
  QSplitter *SplitComment() const { return splitComment_; }
  TWTBrowser *Browser() const { return browser_; }
  QWidget *Title() const { return pFullName_; }
  QToolButton *FullName() const { return sbFullName_; }
  QPushButton *BWaitStatus() const { return bWaitStatus_; }
  QPushButton *BAdd() const { return bAdd_; }
  QPushButton *BEditContact() const { return bEditContact_; }
  QPushButton *BDelContact() const { return bDelContact_; }
  QPushButton *BSendMsg() const { return bSendMsg_; }
  QToolButton *SbAddContact() const { return sbAddContact_; }
  QPlainTextEdit *MemoMark() const { return memoMark_; }
  QWidget *NoteStrip() const { return pPars_; }
  TWTRichViewAutoHeight *NoteView() const { return noteView_; }
  QMenu *PMenuCat() const { return pMenuCat_; }
  QMenu *PMenuPhoneBook() const { return pMenuPhoneBook_; }
  TWTBalloonHint *BalloonHint() const { return balloon_; }
  bool CommentEnabled() const { return commentEnabled_; }

  int LeftWidth() const;
  void SetLeftWidth(int width);
  int CommentHeight() const;
  void SetCommentHeight(int height);
  int PhoneBookHeight() const;
  void SetPhoneBookHeight(int height);

  static constexpr int kMaxCommentLength = 2000;
  static constexpr int kMinimumWidth = 550;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  QPushButton *MakeButton(const char *name, const QString &caption, const QString &image);
  TWTBalloonHint *GetBalloonHint();
  void ShowLiveMessagePanel(bool visible, std::int64_t time, const QString &text);
  void SetupCatTree();
  void ApplyMinimumWidth();
  TBaseElement *SelectedPhoneContact() const;
  void ShowInfo(const QString &text);
  void SetTitleMenu(QMenu *menu);
  void BindMenuTarget();

  TCatalogViewer *viewer_;  // not owned; outlives the window
  // The hosts whose addresses in descriptions may carry the session id; read once.
  const QStringList serviceHosts_;
  QTabWidget *pages_ = nullptr;
  QWidget *panelMain_ = nullptr;
  QWidget *panelLeft_ = nullptr;
  TCatTree *catTree_ = nullptr;
  TCatTree *catTreePhones_ = nullptr;
  QSplitter *splitter1_ = nullptr;
  QSplitter *splitPhoneBook_ = nullptr;
  QSplitter *splitComment_ = nullptr;
  QWidget *pFullName_ = nullptr;
  QLabel *fullNameLabel_ = nullptr;
  QToolButton *sbFullName_ = nullptr;
  QToolButton *sbAddContact_ = nullptr;
  QWidget *panel5_ = nullptr;
  QPushButton *bWaitStatus_ = nullptr;
  QPushButton *bAdd_ = nullptr;
  QPushButton *bSharedFolder_ = nullptr;
  QPushButton *bEditContact_ = nullptr;
  QPushButton *bDelContact_ = nullptr;
  QPushButton *bSendMsg_ = nullptr;
  QWidget *pBrowse_ = nullptr;
  QWidget *pPars_ = nullptr;
  TWTRichViewAutoHeight *noteView_ = nullptr;  // made on first use, with a smiley reference
  TWTBrowser *browser_ = nullptr;
  QWidget *panelMemo_ = nullptr;
  QPlainTextEdit *memoMark_ = nullptr;
  QMenu *pMenuCat_ = nullptr;
  QMenu *pMenuPhoneBook_ = nullptr;
  TWTBalloonHint *balloon_ = nullptr;  // child, made on first use
  // The element shown on the right. Elements live as long as the catalog client; the
  // directory never frees one while it runs (deleted elements stay, marked).
  TBaseElement *currentElement_ = nullptr;
  std::int64_t noteTime_ = -1;  // the time of the note shown; -1: none
  QString noteText_;            // and its text
  bool commentEnabled_ = false;
  bool menuOnTree_ = false;
};
