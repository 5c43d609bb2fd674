// TFrameTerminalParams, the trading terminal's tab of the options dialog: its own options
// in the user's profile, in the section of the terminal kind ("TARSK_MAIN") where the
// terminal reads them. Changing one of the announced ones makes the dialog tell the open
// terminal windows, by the tab's Tag, to read them again.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QTabWidget;
class QToolButton;
class TBrdPanel;
class TOptionContainer;

class TFrameTerminalParams : public QWidget {
 public:
  TFrameTerminalParams(QWidget *parent, TOptionContainer &options, const QString &kindName, int tag,
                       const QString &helpFile, bool saleOverBuy);

  const QString &KindName() const { return kindName_; }
  int Tag() const { return tag_; }
  const QString &HelpFile() const { return helpFile_; }
  QToolButton *HelpButton() const { return bHelp_; }

 private:
  void TryChangeColour(TBrdPanel *panel);

  TOptionContainer &options_;
  QString kindName_;
  int tag_;
  QString helpFile_;
  QCheckBox *chShowRestoreWindosDialog_ = nullptr;  // child
  QCheckBox *chRestoreWindowsAtStart_ = nullptr;    // child
  TBrdPanel *hour1_ = nullptr, *hour2_ = nullptr, *hour4_ = nullptr, *hour8_ = nullptr;  // children
  QToolButton *bHelp_ = nullptr;  // child
};

// Adds the tab (Tag = tag) with the frame "FrameTerminalParams_<kind>" on it; a help file
// that does not exist as given is looked for beside the program, else there is none.
QWidget *CreateTerminalOptionsPage(QTabWidget *pages, TOptionContainer &options, const QString &caption,
                                   bool saleOverBuy, int tag, const QString &helpTopic,
                                   const QString &helpFile, const QString &kindName);
