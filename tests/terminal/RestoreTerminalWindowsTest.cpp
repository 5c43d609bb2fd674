// The terminal's saved window set: three request windows saved with their views, filters
// and placement, read back at the next start and restored as the terminal's options
// say (at once, after the dialog, or not at all), the dialog's choices kept for the start
// after; and a window file that is not one of ours ignored with a log line.
#include "terminal/UnitTerminalWindowsFile.h"
#include "terminal/widgets/UnitFormRestoreTerminalWindows.h"
#include "tests/core/ProgramLogCapture.h"
#include "tests/terminal/TerminalFixture.h"

#include "core/SDK/IniFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

namespace {

// A terminal window as the restore sees it: its request windows are plain widgets, and
// what was done to them is written down.
class FakeTerminalWindow : public TTerminalWindowsHost {
 public:
  explicit FakeTerminalWindow(TTerminalOptions *options) : options_(options) {}

  TTerminalOptions *Options() const override { return options_; }
  QWidget *HostWindow() override { return &window_; }
  // Counts the open request windows plus children of other kinds, so a test can have child windows
  // without any request window being open.
  int ChildWindowCount() const override { return int(open.size()) + otherChildren; }
  // What a save sees is set by the test and is independent of what a restore has opened.
  std::vector<TSavedWindow> RequestWindows() const override { return saved; }
  void CloseAllChildWindows() override {
    done << "close all";
    // Only the records are dropped. The widgets stay in children_, so pointers already handed out
    // remain valid until the fake is destroyed.
    open.clear();
  }
  QWidget *OpenRequestWindow(const TChildWindowInfo &info) override {
    // This caption stands for a window that fails to open; nothing is recorded for it and the
    // caller gets null.
    if (info.Caption == QStringLiteral("не откроется")) return nullptr;
    open.push_back(info);
    children_.push_back(std::make_unique<QWidget>());
    // The caption becomes the object name, which is how the minimise and activate entries say
    // which window they were called for.
    children_.back()->setObjectName(info.Caption);
    // The fake keeps ownership. Each widget is allocated on its own, so its address holds while
    // the vector grows.
    return children_.back().get();
  }
  void MinimizeChild(QWidget *w) override { done << "minimise " + w->objectName(); }
  void ActivateChild(QWidget *w) override { done << "activate " + w->objectName(); }
  void OpenPostedRequestsView() override { done << "posted requests"; }

  std::vector<TSavedWindow> saved;
  int otherChildren = 0;
  std::vector<TChildWindowInfo> open;
  QStringList done;

 private:
  TTerminalOptions *options_;
  // The dialog is looked up among this widget's children, and any dialog still there is destroyed
  // with it.
  QWidget window_;
  std::vector<std::unique_ptr<QWidget>> children_;
};

TSavedWindow Saved(const char *caption, int kind, std::int32_t left, bool minimised, bool active,
                   QStringList state) {
  // The geometry follows from left alone, so each window gets different numbers: left 40 gives top
  // 20, width 440 and height 300.
  TSavedWindow w;
  w.Caption = QString::fromUtf8(caption);
  w.Left = left;
  w.Top = left / 2;
  w.Width = 400 + left;
  w.Height = 300;
  w.Minimized = minimised;
  w.Active = active;
  w.ViewKind = kind;
  w.StateLines = std::move(state);
  return w;
}

// Three windows as a trader leaves them: two posted views filtered, the archive minimised.
std::vector<TSavedWindow> ThreeWindows() {
  // Between them the windows cover each flag: the second is minimised, the third active, the first
  // neither. The Cyrillic search text also tests the encoding of the file.
  return {Saved("Выставленные заявки - Пшеница", 1, 10, false, false,
                {QStringLiteral("BUYSorting=2;1;9;"), QStringLiteral("Search=пшеница 3 кл.")}),
          Saved("Архив заявок", 2, 40, true, false, {QStringLiteral("DateFrom=7")}),
          Saved("Выставленные заявки на продажу", 1, 70, false, true, {QStringLiteral("Sides=1")})};
}

class TerminalWindowSet : public TerminalTest {
 protected:
  TTerminalOptions &Options() { return terminal.Options(); }
  QString WindowsFile() { return TerminalWindowsFileName(Options()); }
  // The file a terminal window of the last run left.
  void SaveThree() {
    FakeTerminalWindow last(&Options());
    last.saved = ThreeWindows();
    last.otherChildren = 1;
    SaveTerminalWindows(last);
    // An ASSERT in a helper leaves only the helper, so the test calling it would carry on after
    // the failure is recorded.
    ASSERT_TRUE(QFile::exists(WindowsFile()));
  }
  // The dialog the start shows, if any.
  TFormRestoreTerminalWindows *Dialog(FakeTerminalWindow &host) {
    return host.HostWindow()->findChild<TFormRestoreTerminalWindows *>();
  }
  static void ExpectRestored(const FakeTerminalWindow &host, const std::vector<TSavedWindow> &expected) {
    // Stops here when the counts differ, since the loop indexes both lists by the same number. The
    // order of opening has to match as well.
    ASSERT_EQ(host.open.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TChildWindowInfo &info = host.open[i];
      const TSavedWindow &w = expected[i];
      EXPECT_EQ(info.Caption, w.Caption);
      EXPECT_EQ(info.ViewKind, w.ViewKind);
      EXPECT_EQ(info.StateLines, w.StateLines) << w.Caption.toStdString();
      EXPECT_EQ(QRect(info.Left, info.Top, info.Width, info.Height), QRect(w.Left, w.Top, w.Width, w.Height));
      EXPECT_EQ(info.Minimized, w.Minimized);
      EXPECT_EQ(info.Active, w.Active);
    }
  }
};

}  // namespace

TEST_F(TerminalWindowSet, ThreeSavedWindowsComeBackThroughTheDialogAsTheyWere) {
  SaveThree();
  // Reads the raw bytes so that line ends and encoding can be checked. A file that cannot be
  // opened gives an empty array, which fails the checks below.
  const QByteArray bytes = [&] {
    QFile f(WindowsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_TRUE(bytes.startsWith("[MAIN]\r\nWindowCount=3\r\n[WINDOW0]\r\nCaption="));
  // The archive's entry in full: left 40, top 20, width 440, height 300, minimised 1, active 0,
  // then its view kind, then its state lines as they are.
  EXPECT_TRUE(bytes.contains("wpositions=40:20:440:300:1:0\r\nDefFilter=2\r\nDateFrom=7\r\n[WINDOW2]"));
  // The text is stored in the 1251 code page, not in UTF-8.
  EXPECT_TRUE(bytes.contains(WideToAnsi1251(QStringLiteral("Search=пшеница 3 кл.\r\n"))));

  // The next start: both options at their defaults ask.
  FakeTerminalWindow next(&Options());
  LoadTerminalWindows(next);
  TFormRestoreTerminalWindows *dialog = Dialog(next);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(next.open.empty()) << "nothing opens before the user chose";
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(kRestoreWindowsCaption));
  ASSERT_EQ(dialog->WTree()->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialog->WTree()->topLevelItem(i)->text(0), ThreeWindows()[std::size_t(i)].Caption);
    EXPECT_EQ(dialog->WTree()->topLevelItem(i)->checkState(0), Qt::Checked);
  }
  // Turns null when the dialog is destroyed, where a plain pointer would be left dangling.
  const QPointer<TFormRestoreTerminalWindows> alive(dialog);
  dialog->findChild<QPushButton *>(QStringLiteral("bOpen"))->click();
  ExpectRestored(next, ThreeWindows());
  // The order matters: old windows are closed first, and activation comes last so that nothing
  // done to another window takes it away. A minimised window is opened like the rest and minimised
  // afterwards.
  EXPECT_EQ(next.done, (QStringList{"close all", "minimise Архив заявок", "activate Выставленные заявки на продажу"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000)) << "the dialog frees itself";
  // Opening without ticking the box must leave both options as they were, so the next start asks
  // again.
  EXPECT_TRUE(Options().ShowRestoreWindowsDialog);
  EXPECT_TRUE(Options().RestoreWindowsAtStart);
}

TEST_F(TerminalWindowSet, TheDialogsChoicesDecideTheStartsAfter) {
  SaveThree();
  {
    // Only the first and the third, and no more questions.
    FakeTerminalWindow start(&Options());
    LoadTerminalWindows(start);
    TFormRestoreTerminalWindows *dialog = Dialog(start);
    ASSERT_NE(dialog, nullptr);
    // Item 1 is the archive; the list follows the order of the saved windows.
    dialog->WTree()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    dialog->DontAskAgain()->setChecked(true);
    dialog->bOpenClick();
    const std::vector<TSavedWindow> all = ThreeWindows();
    ExpectRestored(start, {all[0], all[2]});
  }
  // Read from the file and not from the options in memory, which shows that the choice was written
  // out at once.
  TIniFile profile(Options().GetProfileFileName());
  EXPECT_EQ(profile.ReadString(QStringLiteral("TARSK_MAIN"), QStringLiteral("ShowRestoreWindowsDialog"), {}), "0");
  EXPECT_EQ(profile.ReadString(QStringLiteral("TARSK_MAIN"), QStringLiteral("RestoreWindowsAtStart"), {}), "1");
  {
    // Not asked again: every saved window comes back at once.
    FakeTerminalWindow start(&Options());
    LoadTerminalWindows(start);
    EXPECT_EQ(Dialog(start), nullptr);
    // Leaving the archive out applied to that one start. The saved file was not rewritten, so all
    // three return.
    ExpectRestored(start, ThreeWindows());
  }
  {
    // Asked again, and a new session chosen for good: the posted-requests view alone.
    Options().ShowRestoreWindowsDialog = true;
    FakeTerminalWindow start(&Options());
    LoadTerminalWindows(start);
    ASSERT_NE(Dialog(start), nullptr);
    Dialog(start)->DontAskAgain()->setChecked(true);
    Dialog(start)->bNewSessionClick();
    // Choosing a new session closes what is open before the posted requests are shown.
    EXPECT_EQ(start.done, (QStringList{"close all", "posted requests"}));
    EXPECT_TRUE(start.open.empty());
  }
  // Both options are now off. The start goes straight to the posted requests and, unlike the
  // dialog's button, closes nothing first.
  FakeTerminalWindow start(&Options());
  LoadTerminalWindows(start);
  EXPECT_EQ(Dialog(start), nullptr);
  EXPECT_TRUE(start.open.empty());
  EXPECT_EQ(start.done, QStringList{"posted requests"});
}

TEST(RestoreDecision, TheOptionsAndTheNumberOfWindowsDecide) {
  using D = TRestoreDecision;
  // The number of windows weighs first: none gives the posted requests whatever the options say.
  // With several, the dialog option decides whether to ask, and atStart counts only when it is
  // off.
  struct Case {
    bool dialog, atStart;
    std::size_t windows;
    D decision;
  } cases[] = {
      {true, true, 1, D::rdRestoreAll},  // one window is restored without asking
      {true, false, 1, D::rdRestoreAll},
      {true, true, 3, D::rdAsk},
      {true, false, 3, D::rdAsk},
      {false, true, 3, D::rdRestoreAll},
      {false, false, 3, D::rdPostedRequests},
      {true, true, 0, D::rdPostedRequests},
      {false, true, 0, D::rdPostedRequests},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DecideRestore(c.dialog, c.atStart, c.windows), c.decision) << c.dialog << c.atStart << c.windows;
}

TEST(TerminalWindowsFile, OnlyWindowSectionsAreReadAndMissingPositionsStayUnset) {
  // Only keys under a WINDOW section count: the stray line, MAIN and OTHER are passed over, and
  // WindowCount=9 is not relied on. Section numbers may have gaps, as WINDOW7 simply becomes the
  // second entry.
  const std::vector<TChildWindowInfo> infos = ParseTerminalWindows(QStringLiteral(
      "Stray=1\r\n[MAIN]\r\nWindowCount=9\r\n[WINDOW0]\r\nCaption=Окно\r\nwpositions=5:6\r\n"
      "DefFilter=x\r\nBUYSorting=2;1;9;\r\n\r\n[OTHER]\r\nCaption=Не окно\r\n[WINDOW7]\r\n"
      "wpositions=1:2:3:4:1:1\r\nDefFilter=2\r\n"));
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Caption, QStringLiteral("Окно"));
  EXPECT_EQ(infos[0].Left, 5);
  EXPECT_EQ(infos[0].Top, 6);
  // 5:6 fills the first two of six positions; width and height stay at kNoPosition, so they can be
  // told from a real size, and both flags stay off.
  EXPECT_EQ(infos[0].Width, kNoPosition);
  EXPECT_EQ(infos[0].Height, kNoPosition);
  EXPECT_FALSE(infos[0].Minimized);
  EXPECT_FALSE(infos[0].Active);
  // A view kind that is not a number is read as 0.
  EXPECT_EQ(infos[0].ViewKind, 0);
  // Keys the parser knows are taken into fields, and only the remaining lines are kept as state,
  // without the blank one.
  EXPECT_EQ(infos[0].StateLines, QStringList{"BUYSorting=2;1;9;"});
  EXPECT_TRUE(infos[1].Minimized && infos[1].Active);
  EXPECT_EQ(infos[1].ViewKind, 2);
}

TEST_F(TerminalWindowSet, SavingWithoutChildWindowsKeepsTheOldFile) {
  SaveThree();
  // Has no child windows at all, so the save must leave the earlier file alone instead of writing
  // an empty set over it.
  FakeTerminalWindow empty(&Options());
  SaveTerminalWindows(empty);
  EXPECT_EQ(ReadTerminalWindowsFile(WindowsFile()).size(), 3u);
  // Without options there is nothing to derive the file name from, so nothing is written even
  // though there is a window to save.
  FakeTerminalWindow noTerminal(nullptr);
  noTerminal.saved = {ThreeWindows()[0]};
  SaveTerminalWindows(noTerminal);
  EXPECT_EQ(ReadTerminalWindowsFile(WindowsFile()).size(), 3u);
}

TEST_F(TerminalWindowSet, ADamagedWindowsFileIsIgnoredWithALogLine) {
  // Opened before the load, so that the line it logs is caught.
  const ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  // Opening a file for writing does not create its folder.
  QDir().mkpath(Options().GetUserFolder());
  QFile file(WindowsFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file begins with a readable section, but the zero bytes after it make the whole file
  // rejected, so that first window is not restored either.
  file.write(QByteArray("[WINDOW0]\r\nCaption=Окно\r\n") + QByteArray(64, '\0') + "\x7f\xff");
  // Closed before loading, so that the bytes are on disk and not in the buffer.
  file.close();
  FakeTerminalWindow start(&Options());
  LoadTerminalWindows(start);
  EXPECT_TRUE(start.open.empty());
  EXPECT_EQ(start.done, QStringList{"posted requests"});
  EXPECT_TRUE(log.Text().contains(QStringLiteral("повреждён"))) << log.Text().toStdString();
  EXPECT_TRUE(log.Text().contains(WindowsFile()));
}

TEST_F(TerminalWindowSet, AWindowThatDoesNotOpenIsLeftOutAndTheLastOpenedIsActivated) {
  std::vector<TChildWindowInfo> infos(3);
  infos[0].Caption = QStringLiteral("Первое");
  infos[1].Caption = QStringLiteral("Второе");
  infos[2].Caption = QStringLiteral("не откроется");
  // The active window is the one that fails to open, which leaves no marked window to activate;
  // the last one that did open takes its place.
  infos[2].Active = true;
  FakeTerminalWindow host(&Options());
  RestoreTerminalWindows(host, infos);
  EXPECT_EQ(host.open.size(), 2u);
  EXPECT_EQ(host.done, (QStringList{"close all", "activate Второе"}));
}

TEST(TerminalWindowsFile, ALineFeedInACaptionOrAStateLineStartsNoEntryOfItsOwn) {
  TSavedWindow w;
  w.Caption = QStringLiteral("Пшеница\n[WINDOW9]");
  w.StateLines = {QStringLiteral("Search=a\nwpositions=1:1:1:1:1:1"), QStringLiteral("DateFrom=7")};
  // Written and read back in one step, so the test covers what the reader makes of the text and
  // not its exact form.
  const std::vector<TChildWindowInfo> infos = ParseTerminalWindows(FormatTerminalWindows({w}));
  // A line feed kept in the caption would make [WINDOW9] a section of its own and give two
  // windows.
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Caption, QStringLiteral("Пшеница [WINDOW9]"));
  // In the caption the line feed becomes a space, but a state line containing one is dropped
  // whole, its Search=a part included.
  EXPECT_EQ(infos[0].StateLines, QStringList{"DateFrom=7"});
  // Had the text after the line feed been read as wpositions, its fifth value, 1, would have set
  // this flag.
  EXPECT_FALSE(infos[0].Minimized);
}
