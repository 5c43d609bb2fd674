// TFrameCatalog: a market terminal's directory page. On the left the catalog tree with
// the terminal's case tabs as buttons; on the right the selected element's information
// as HTML, the user's own comment on it, and for a basis the editor of the colours and
// font style the terminal paints it with. The frame owns its widgets; the terminal and
// its case tabs are the terminal's.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QAction;
class QCheckBox;
class QColorDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class TBasisElement;
class TBaseElement;
class TBrdPanel;
class TCaseTabs;
class TCatTree;
class TFrameCatalogTerminal;
class TMemoKillFocus;
class TWTBrowser;
class TWTSplitter;

class TFrameCatalog : public QWidget {
 public:
  explicit TFrameCatalog(QWidget *owner = nullptr);
  ~TFrameCatalog() override;

  void Setup(TFrameCatalogTerminal *terminal);
  TFrameCatalogTerminal *Terminal() const { return terminal_; }
  // Set by the terminal while it prepares the frame; not owned.
  void SetCaseTabs(TCaseTabs *tabs) { caseTabs_ = tabs; }
  TCaseTabs *CaseTabs() const { return caseTabs_; }

  void CatTree1Selected(QObject *sender, QObject *source, TBaseElement *element);
  void OnBasisPropertyChanged(QObject *sender);
  void pBgColorClick(TBrdPanel *panel);
  void sbDefaultClick();
  void TabSetChange(int index);
  void TabSetChanging();
  void TabsChanged(TCaseTabs *sender);
  void panelLeftResize();
  void MemoMarkKillFocus();
  void PCInfoChanging();
  void FocusTree();
  void pMenuCatPopup();
  void ApplyFilterElement();

  // The page's parts, named as the form names them.
  QTabBar *TabSet = nullptr;
  QWidget *PanelMain = nullptr;
  QWidget *panelLeft = nullptr;
  TCatTree *CatTree1 = nullptr;
  TWTSplitter *Splitter1 = nullptr;
  QWidget *panelRight = nullptr;
  QWidget *pAdditional = nullptr;
  QGroupBox *gbStyle = nullptr;
  TBrdPanel *pExample = nullptr;
  QGroupBox *gbColors = nullptr;
  QLabel *lbBgColor = nullptr;
  QLabel *lbFontColor = nullptr;
  TBrdPanel *pBgColor = nullptr;
  TBrdPanel *pFontColor = nullptr;
  QGroupBox *gbFontStyle = nullptr;
  QCheckBox *cbBold = nullptr;
  QCheckBox *cbItalic = nullptr;
  QCheckBox *cbUnderLine = nullptr;
  QCheckBox *cbStrikeOut = nullptr;
  QPushButton *sbDefault = nullptr;
  QWidget *pBrowse = nullptr;
  QWidget *panelMemo = nullptr;
  TMemoKillFocus *MemoMark = nullptr;
  QMenu *pMenuCat = nullptr;
  QAction *mipOpenInCalc = nullptr;
  QAction *mipSendMsgToUser = nullptr;
  QAction *mipViewMsgHistory = nullptr;
  QAction *miNewRequest = nullptr;
  QAction *mipApplyFilterElement = nullptr;
  QAction *mipSearchElm = nullptr;
  QAction *mipTogleExpandAll = nullptr;

  TWTBrowser *Browser() const { return browser_; }
  // The HTML last put into the browser.
  const QString &ShownHtml() const { return shownHtml_; }
  // The element whose comment the memo shows; none while it shows none.
  TBaseElement *CommentElement() const { return commentElement_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void CreateLayout();
  void CreateMenu();
  void LayoutEditor();
  TBasisElement *SelectedBasis() const;
  void LoadComment(TBaseElement *element, bool editable);
  void StoreComment();
  void KeepOpen(bool value);

  TFrameCatalogTerminal *terminal_ = nullptr;
  TCaseTabs *caseTabs_ = nullptr;
  TWTBrowser *browser_ = nullptr;
  QColorDialog *ColorDialog1 = nullptr;
  bool loading_ = false;  // the editor is being filled: its changes are not the user's
  bool tabsFilling_ = false;
  TBaseElement *commentElement_ = nullptr;
  QString shownHtml_;
  // The hosts whose addresses in descriptions may carry the session id; read once.
  const QStringList serviceHosts_;
};
