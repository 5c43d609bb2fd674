/*
 * Builds one tab of the options dialog for a terminal kind and binds its checkboxes, combo box and
 * colour panels to that kind's settings keys. CreateTerminalOptionsPage settles the help file,
 * makes the sheet and puts the frame on it; the frame's constructor creates the controls through
 * the page kit's Bind functions, which tie them to the option container. Afterwards the frame only
 * reacts: a clicked colour panel goes to TryChangeColour, and one restore checkbox enables or
 * disables the other. The container is held by reference and has to outlive the frame.
 */
#include "shell/UnitFrameTerminalParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/UnitWTPanels.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitOptionContainer.h"
#include "shell/UnitOptionsPageKit.h"
#include "terminal/UnitTerminalOptions.h"

TFrameTerminalParams::TFrameTerminalParams(QWidget *parent, TOptionContainer &options,
                                           const QString &kindName, int tag, const QString &helpFile,
                                           bool saleOverBuy)
    : QWidget(parent), options_(options), kindName_(kindName), tag_(tag), helpFile_(helpFile) {
  setObjectName(QStringLiteral("FrameTerminalParams_") + kindName);
  // The section comes from the kind: "Tarsk" gives "TARSK_MAIN". The Bind functions throw for a
  // section and key that the settings table lacks, so a new kind needs its rows there before this
  // page can be built.
  const QString section = kindName.toUpper() + QStringLiteral("_MAIN");
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  layout->addLayout(top);
  auto *checks = new QVBoxLayout;
  // A layout joins its parent before controls are bound into it: the Bind functions take the
  // control's parent from layout->parentWidget(), which is null while the layout is not installed
  // on a widget.
  top->addLayout(checks, 1);
  chShowRestoreWindosDialog_ = BindCheck(options, checks, section, kTerKeyShowRestoreWindowsDialog,
                                         QStringLiteral("Отображать диалог восстановления окон предыдущего сеанса"));
  auto *indented = new QHBoxLayout;
  checks->addLayout(indented);
  indented->addSpacing(16);
  chRestoreWindowsAtStart_ = BindCheck(options, indented, section, kTerKeyRestoreWindowsAtStart,
                                       QStringLiteral("Восстанавливать окна предыдущего сеанса"));
  auto *deleteRow = new QHBoxLayout;
  checks->addLayout(deleteRow);
  BindCheck(options, deleteRow, section, kTerKeyAutoDeleteOldRq, QStringLiteral("Автоматически удалять заявки старше"));
  BindCombo(options, deleteRow, section, kTerKeyAutoDeleteOldRqTime, QString());
  BindCheck(options, checks, section, kTerKeyAskBeforeDeleteRq, QStringLiteral("Выводить предупреждение перед удалением"));
  BindCheck(options, checks, section, kTerKeyNewRqOnTop, QStringLiteral("Показывать новые сообщения сверху"));
  QCheckBox *saleOnTop = BindCheck(options, checks, section, kTerKeySaleAreaOnTop, QStringLiteral("Продажа над Покупкой"));
  // Hidden rather than left out, so the option stays bound to its key for the kinds that do not
  // offer the choice.
  saleOnTop->setVisible(saleOverBuy);
  bHelp_ = new QToolButton(this);
  bHelp_->setObjectName(QStringLiteral("bHelp"));
  bHelp_->setToolTip(QStringLiteral("Справка"));
  SetGlyph(bHelp_, QStringLiteral("BTN_HELP"), 0);
  bHelp_->setVisible(!helpFile.isEmpty());
  top->addWidget(bHelp_, 0, Qt::AlignTop | Qt::AlignRight);
  connect(bHelp_, &QToolButton::clicked, this, [] { GuardBoundary("TFrameTerminalParams.bHelp", [] { ShowContextHelp(); }); });

  auto *background = new QGroupBox(QStringLiteral("Фоновые цвета таблицы"), this);
  auto *backgroundLayout = new QVBoxLayout(background);
  TBrdPanel *even = BindColour(options, backgroundLayout, section, kTerKeyEvenColor, QStringLiteral("Четные"));
  TBrdPanel *odd = BindColour(options, backgroundLayout, section, kTerKeyOddColor, QStringLiteral("Нечетные"));
  auto *ages = new QGroupBox(QStringLiteral("Цветовое выделение даты внесения"), this);
  auto *agesLayout = new QVBoxLayout(ages);
  hour1_ = BindColour(options, agesLayout, section, kTerKey1HourColor, QStringLiteral("до 1 часа"));
  hour2_ = BindColour(options, agesLayout, section, kTerKey2HourColor, QStringLiteral("от 1 до 2 часов"));
  hour4_ = BindColour(options, agesLayout, section, kTerKey4HourColor, QStringLiteral("от 2 до 4 часов"));
  hour8_ = BindColour(options, agesLayout, section, kTerKey8HourColor, QStringLiteral("от 4 до 8 часов"));
  auto *colours = new QHBoxLayout;
  colours->addWidget(background);
  colours->addWidget(ages);
  layout->addLayout(colours);
  auto *defaults = new QPushButton(QStringLiteral("Установить цвета по умолчанию"), this);
  defaults->setObjectName(QStringLiteral("bSetDefColorsTer"));
  layout->addWidget(defaults, 0, Qt::AlignRight);
  layout->addStretch();

  const std::vector<QWidget *> panels = {even, odd, hour1_, hour2_, hour4_, hour8_};
  for (QWidget *panel : panels) {
    // The cast back is valid only while the list holds nothing but results of BindColour.
    auto *brd = static_cast<TBrdPanel *>(panel);
    OnPanelClick(brd, [this, brd] { TryChangeColour(brd); });
  }
  // The list is captured by value because the local ends with the constructor. It names the six
  // colour panels, so the checkboxes and the combo box are not handed to this reset.
  connect(defaults, &QPushButton::clicked, this, [this, panels] { options_.ResetCheckBoxes(panels); });
  // Showing the restore dialog at each start asks the user anyway: restoring on its own
  // is offered only without it.
  const auto follow = [this] { chRestoreWindowsAtStart_->setEnabled(!chShowRestoreWindosDialog_->isChecked()); };
  connect(chShowRestoreWindosDialog_, &QCheckBox::toggled, this, follow);
  // toggled fires only on a change, so the state the checkbox already has is applied once by hand.
  // Disabling the second checkbox leaves its own check mark as it is.
  follow();
}

// A cancelled dialog ends the method with every panel unchanged. A new colour for the table
// background or for a middle age panel touches that panel alone; the two outer ages go on to the
// gradient because the middle colours are computed from them.
void TFrameTerminalParams::TryChangeColour(TBrdPanel *panel) {
  if (!ChooseColourFor(panel)) return;
  // Here both ends of the age scale offer the gradient.
  if (panel == hour1_ || panel == hour8_) OfferGradient(this, hour1_, hour2_, hour4_, hour8_);
}

QWidget *CreateTerminalOptionsPage(QTabWidget *pages, TOptionContainer &options, const QString &caption,
                                   bool saleOverBuy, int tag, const QString &helpTopic,
                                   const QString &helpFile, const QString &kindName) {
  // A help file is a folder of pages that the help system finds beside the program; the
  // name stays as given, for the help system to resolve.
  THelpSystem *system = HelpSystem();
  // Without a help system the index is -1 and help stays empty. The empty text hides the frame's
  // help button and skips the topic below; the tab is created either way.
  const std::int32_t fileIndex = system != nullptr ? system->RegisterHelpFile(helpFile) : -1;
  const QString help =
      system != nullptr && system->HelpFileExists(fileIndex) ? helpFile : QString();
  auto *sheet = new QWidget(pages);
  sheet->setProperty(kTagProperty, tag);
  auto *layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *frame = new TFrameTerminalParams(sheet, options, kindName, tag, help, saleOverBuy);
  layout->addWidget(frame);
  pages->addTab(sheet, caption);
  if (!help.isEmpty()) {
    // A non-empty help means HelpFileExists was asked, so system is not null here. Frame and sheet
    // share one context.
    const std::int32_t context = system->RegisterHelpTopic(helpTopic, fileIndex);
    SetHelpContext(frame, context);
    SetHelpContext(sheet, context);
  }
  return sheet;
}
