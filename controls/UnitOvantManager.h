// TPasteCommandMenuItem and TOvantManager, the one shared object behind every text view
// and text input: the style sheet that all rich views of the messenger, forums and
// directory share, the fonts and paste templates of the program folder's settings file,
// the default edit menu, and what a click on a link does.
#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class TExPopupMenu;
class TRVStyle;
class TWTRichView;

// A menu item that inserts a paste template.
class TPasteCommandMenuItem : public QAction {
  Q_OBJECT
 public:
  TPasteCommandMenuItem(const QString &caption, QString templateText, QObject *parent)
      : QAction(caption, parent), Template(std::move(templateText)) {}
  QString Template;
};

class TOvantManager : public QObject {
  Q_OBJECT
 public:
  // Settings come from iniFileName once; a missing file leaves the defaults.
  explicit TOvantManager(const QString &iniFileName, QObject *parent = nullptr);
  ~TOvantManager() override;

  // The shared manager on the program folder's "ovant-center.ini".
  static void Initialize();

  TRVStyle *StyleSheet() const { return styleSheet_.get(); }
  bool FontsFromIni() const { return fontsFromIni_; }
  bool ColoredStylesBold() const { return coloredStylesBold_; }
  void SetColoredStylesBold(bool value);
  // Re-applies the styles in every registered rich view.
  void FormatAll();

  int MonoStyle() const { return monoStyle_; }
  int CodeCaptionStyle() const { return codeCaptionStyle_; }
  int BlueStyle() const { return blueStyle_; }
  int LightBlueStyle() const { return lightBlueStyle_; }
  int RedStyle() const { return redStyle_; }
  int BrownStyle() const { return brownStyle_; }
  int GrayStyle() const { return grayStyle_; }
  int SmallStyle() const { return smallStyle_; }
  int NoticeStyle() const { return noticeStyle_; }
  int CodeParaStyle() const { return codeParaStyle_; }
  int CenteredParaStyle() const { return centeredParaStyle_; }

  TExPopupMenu *DefEditPopupMenu() const { return menuGuard_ ? menu_ : nullptr; }
  // "caption=shortcut;template" lines of [PASTE_EX], CR LF between them.
  const QString &PasteTemplates() const { return pasteTemplates_; }

  void RegisterControl(QWidget *control);
  void UnregisterControl(QWidget *control);
  bool IsRegistered(const QWidget *control) const;
  int ControlCount() const;
  int RefCount() const { return refCount_; }
  void AddRef() { ++refCount_; }
  void Release() { --refCount_; }

  // Follows a link; view may be none.
  void OpenLink(TWTRichView *view, const QString &link);

  // The menu prepared for control, as its context menu shows it.
  void PrepareMenu(QWidget *control);
  // Runs a menu item's command on the control the menu was prepared for.
  void RunCommand(QAction *item);
  // The control the menu was last prepared for.
  QWidget *MenuControl() const { return menuControl_; }

 private:
  void ReadSettings(const QString &iniFileName);
  void AddStyles();
  void CreateMenu();
  void AddPasteItems(QWidget *menuOwner);
  void ShowMenu(QWidget *control, const QPoint &position);
  void SelectLinkAt(TWTRichView *view, const QPoint &position);
  void Quote(TWTRichView *view);
  void PasteTemplate(QWidget *edit, const QString &templateText);

  std::unique_ptr<TRVStyle> styleSheet_;
  QList<QPointer<QWidget>> controls_;
  int refCount_ = 0;
  bool fontsFromIni_ = false;
  bool coloredStylesBold_ = true;
  QString pasteTemplates_;
  QString mainFontName_;
  int mainFontSize_ = 0;
  int monoStyle_ = 0, codeCaptionStyle_ = 0, blueStyle_ = 0, lightBlueStyle_ = 0, redStyle_ = 0,
      brownStyle_ = 0, grayStyle_ = 0, smallStyle_ = 0, noticeStyle_ = 0;
  int codeParaStyle_ = 0, centeredParaStyle_ = 0;
  TExPopupMenu *menu_ = nullptr;  // owned; the guard tells when the application took it
  QPointer<QObject> menuGuard_;
  QPointer<QWidget> menuControl_;
};

// The shared manager: created by the first registration, freed by the last
// unregistration. A none control only counts a reference.
void RegisterRichControl(QWidget *control);
void UnregisterRichControl(QWidget *control);
TOvantManager *GetOvantManager();
TExPopupMenu *GetDefEditPopupMenu();
// The selected text of the focused edit or rich view; empty otherwise.
void GetActiveSelText(QString &text);
// The link of the view's selection or the one under the mouse; the selection itself
// when it reads as an address.
QString GetLinkAtCursor(const TWTRichView *view);
