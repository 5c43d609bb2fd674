/*
 * Writes a terminal's request windows to its window file and opens them again from it, with a
 * checklist dialog in between when the options call for one. LoadTerminalWindows reads the file
 * and follows DecideRestore; the dialog's buttons end in the same calls as the ways without a
 * question. Both buttons store the user's answer first, in the settings file and in the running
 * options. RestoreTerminalWindows replaces the open windows as a whole and does not add to them.
 */
#include "terminal/widgets/UnitFormRestoreTerminalWindows.h"

#include "controls/UnitResImages.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBusyCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr char kChildFormsStrip[] = "TERMINAL_CHILDFORMS";
constexpr int kClientWidth = 474;
constexpr int kClientHeight = 308;

}  // namespace

void SaveTerminalWindows(TTerminalWindowsHost &host) {
  TTerminalOptions *options = host.Options();
  // Without a child window the file is left untouched, so closing an empty terminal does not wipe
  // the set saved earlier.
  if (!options || host.ChildWindowCount() == 0) return;
  const QString fileName = TerminalWindowsFileName(*options);
  QString error;
  if (!WriteTerminalWindowsFile(fileName, host.RequestWindows(), error))
    WriteLog(QStringLiteral("Не удалось записать файл окон терминала \"%1\": %2").arg(fileName, error));
}

void LoadTerminalWindows(TTerminalWindowsHost &host) {
  TTerminalOptions *options = host.Options();
  if (!options) return;
  std::vector<TChildWindowInfo> infos = ReadTerminalWindowsFile(TerminalWindowsFileName(*options));
  switch (DecideRestore(options->ShowRestoreWindowsDialog, options->RestoreWindowsAtStart, infos.size())) {
    case TRestoreDecision::rdRestoreAll:
      RestoreTerminalWindows(host, infos);
      break;
    case TRestoreDecision::rdAsk:
      (new TFormRestoreTerminalWindows(host, std::move(infos)))->show();
      break;
    case TRestoreDecision::rdPostedRequests:
      host.OpenPostedRequestsView();
      break;
  }
}

void RestoreTerminalWindows(TTerminalWindowsHost &host, const std::vector<TChildWindowInfo> &infos) {
  // Chosen inside the block but activated after it, when the bar arranges windows again and the
  // busy cursor is gone.
  QWidget *toActivate = nullptr;
  {
    // Declared before the scope exit and so destroyed after it: the cursor stays busy until
    // EndWindowsUpdate has run.
    const TBusyCursor busy;
    host.BeginWindowsUpdate();
    // Whatever a window does while it opens, the bar arranges again.
    TScopeExit release([&host] { host.EndWindowsUpdate(); });
    host.CloseAllChildWindows();
    QWidget *active = nullptr;
    QWidget *last = nullptr;
    for (const TChildWindowInfo &info : infos) {
      QWidget *window = host.OpenRequestWindow(info);
      // Handles waiting events, so that each window can draw itself before the next one opens.
      QCoreApplication::processEvents();
      // A window that could not be opened is passed over and the rest still open.
      if (!window) continue;
      last = window;
      if (info.Minimized) host.MinimizeChild(window);
      if (info.Active) active = window;
    }
    // Of three windows with the second marked active, the second comes to the front; with none
    // marked, the third does. If several are marked, the last of them wins, and an empty list
    // activates nothing.
    toActivate = active ? active : last;
  }
  if (toActivate) host.ActivateChild(toActivate);
  host.InvalidateCommands();
}

void SaveRestoreOptions(TTerminalOptions &options, bool showDialog, bool restoreAtStart) {
  TIniFile ini(options.GetProfileFileName());
  const QString section = options.Section(kTerSectionMain);
  ini.WriteBool(section, QString::fromLatin1(kTerKeyShowRestoreWindowsDialog), showDialog);
  ini.WriteBool(section, QString::fromLatin1(kTerKeyRestoreWindowsAtStart), restoreAtStart);
  // LoadTerminalWindows reads these fields and not the file, so without them the answer would not
  // count in the running session.
  options.ShowRestoreWindowsDialog = showDialog;
  options.RestoreWindowsAtStart = restoreAtStart;
}

TFormRestoreTerminalWindows::TFormRestoreTerminalWindows(TTerminalWindowsHost &host,
                                                         std::vector<TChildWindowInfo> infos)
    : QDialog(host.HostWindow(), Qt::Dialog), host_(host), infos_(std::move(infos)) {
  setObjectName(QStringLiteral("FormRestoreTerminalWindows"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8(kRestoreWindowsCaption));
  // Must come before the icons are fetched below; the destructor releases the images again.
  AcquireResourceImages();

  wTree_ = new QTreeWidget(this);
  wTree_->setObjectName(QStringLiteral("WTree"));
  wTree_->setHeaderHidden(true);
  wTree_->setRootIsDecorated(false);
  // Row i of the tree stands for infos_[i]. bOpenClick relies on this, so rows may not be sorted,
  // moved or left out.
  for (const TChildWindowInfo &info : infos_) {
    auto *node = new QTreeWidgetItem(wTree_, {info.Caption});
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Checked);
    QIcon icon;
    if (TResourceImages *images = GetResourceImages())
      images->GetIcon(icon, QString::fromLatin1(kChildFormsStrip), info.ViewKind);
    node->setIcon(0, icon);
  }
  chDontAskAgain_ = new QCheckBox(QStringLiteral("БОЛЬШЕ НЕ ЗАДАВАТЬ ЭТОТ ВОПРОС !"), this);
  chDontAskAgain_->setObjectName(QStringLiteral("chDontAskAgain"));
  bOpen_ = new QPushButton(QStringLiteral("Открыть"), this);
  bOpen_->setObjectName(QStringLiteral("bOpen"));
  bOpen_->setDefault(true);
  bNewSession_ = new QPushButton(QStringLiteral("Начать новую сессию"), this);
  bNewSession_->setObjectName(QStringLiteral("bNewSession"));

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(chDontAskAgain_);
  buttons->addStretch();
  buttons->addWidget(bOpen_);
  buttons->addWidget(bNewSession_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(wTree_);
  layout->addLayout(buttons);
  resize(kClientWidth, kClientHeight);
  if (QWidget *owner = host.HostWindow()) {
    const QRect frame = owner->frameGeometry();
    // The corner lies 237 to the left of and 154 above the middle of the host window's frame.
    move(frame.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }
  connect(bOpen_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormRestoreTerminalWindows.bOpenClick", [this] { bOpenClick(); }, this); });
  connect(bNewSession_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormRestoreTerminalWindows.bNewSessionClick", [this] { bNewSessionClick(); }, this);
  });
}

TFormRestoreTerminalWindows::~TFormRestoreTerminalWindows() {
  ReleaseResourceImages();
}

void TFormRestoreTerminalWindows::bOpenClick() {
  std::vector<TChildWindowInfo> chosen;
  for (int i = 0; i < wTree_->topLevelItemCount(); ++i)
    if (wTree_->topLevelItem(i)->checkState(0) == Qt::Checked) chosen.push_back(infos_[std::size_t(i)]);
  // Hidden before the restore, which handles events between windows and would otherwise leave the
  // buttons there to be pressed a second time.
  hide();
  // The dialog goes once the click is over, whatever the restore does.
  TScopeExit closing([this] { close(); });
  if (TTerminalOptions *options = host_.Options())
    SaveRestoreOptions(*options, !chDontAskAgain_->isChecked(), true);
  RestoreTerminalWindows(host_, chosen);
}

// Stores the opposite restore answer to bOpenClick: a ticked box gives showDialog false in both,
// but restoreAtStart is false here and true there. With no options nothing is stored and the new
// session starts all the same.
void TFormRestoreTerminalWindows::bNewSessionClick() {
  hide();
  TScopeExit closing([this] { close(); });
  if (TTerminalOptions *options = host_.Options())
    SaveRestoreOptions(*options, !chDontAskAgain_->isChecked(), false);
  // This way does not pass through RestoreTerminalWindows, so the open windows have to be closed
  // here.
  host_.CloseAllChildWindows();
  host_.OpenPostedRequestsView();
}
