/*
 * Builds a small dialog, loads a group's style into it, previews each change on a sample panel and
 * writes the style back on OK. ShowGroupStyle finds or creates the form, then TakeGroup fills the
 * controls and OnChanged paints the preview from them. Checkbox toggles and colour picks lead back
 * to OnChanged, which does nothing while changeGuard_ is raised. The controls alone hold the
 * edited style until bOkClick passes it to the group; Cancel just closes.
 */
#include "messenger/UnitSetFolderStyle.h"

#include "controls/UnitChooseColor.h"
#include "controls/UnitColors.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitWTGroupBox.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTSplitButton.h"
#include "core/UnitErrorGuard.h"
#include "messenger/UnitContactList.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kClientWidth = 297;
// Exactly what resizeEvent stacks up: 4 border + 32 preview + 4 gap + 102 group box + 31 buttons +
// 4 border = 177. A change to one of those heights has to be matched here.
constexpr int kClientHeight = 177;
constexpr int kBorder = 4;
constexpr int kButtonGap = 6;
// Zero marks a group without a font colour of its own, while both backgrounds use clNone for that.
// OnChanged and bCancelClick depend on this difference.
constexpr TColor kNoFontColor = 0;

}  // namespace

// The list is kept as a plain pointer and used again by bOkClick, so it must outlive the open
// dialog.
TFormSetStyleForGroup::TFormSetStyleForGroup(QWidget *owner, std::int32_t groupId, TBaseContactList *list)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), groupId_(groupId), list_(list) {
  setObjectName(QStringLiteral("FormSetStyleForGroup"));
  // Closing destroys the form, so a pointer from ShowGroupStyle must not be kept past that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Стиль группы"));

  bpResult_ = new TBrdPanel(this);
  bpResult_->setObjectName(QStringLiteral("bpResult"));
  bpResult_->SetCaption(QStringLiteral("Результат"));
  QFont bold = bpResult_->font();
  bold.setBold(true);
  bpResult_->setFont(bold);

  groupBox_ = new TWTGroupBox(QStringLiteral("Выбор цвета и начертания"), this);
  groupBox_->setObjectName(QStringLiteral("WTGroupBox1"));
  // The tops 20, 46 and 72 step by 26: a 23-pixel button and a 3-pixel gap. The buttons end at x =
  // 136, 12 pixels before the checkboxes.
  const auto split = [this](const char *name, const QString &caption, int top) {
    auto *button = new TWTSplitButton(groupBox_);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption(caption);
    button->setGeometry(8, top, 128, 23);
    return button;
  };
  sbFontColor_ = split("sbFontColor", QStringLiteral("Цвет шрифта"), 20);
  sbBgColor_ = split("sbBgColor", QStringLiteral("Цвет фона"), 46);
  sbBgCntColor_ = split("sbBgCntColor", QStringLiteral("Фон контактов"), 72);
  const auto check = [this](const char *name, const QString &caption, int top) {
    auto *box = new QCheckBox(caption, groupBox_);
    box->setObjectName(QString::fromLatin1(name));
    box->move(148, top);
    box->adjustSize();
    connect(box, &QCheckBox::toggled, this,
            [this] { GuardBoundary("TFormSetStyleForGroup.OnChanged", [this] { OnChanged(); }, this); });
    return box;
  };
  chBold_ = check("chBold", QStringLiteral("Утолщенный"), 18);
  chItalic_ = check("chItalic", QStringLiteral("Наклонный"), 38);
  chUnderline_ = check("chUnderline", QStringLiteral("Подчеркнутый"), 58);
  chStrikeOut_ = check("chStrikeOut", QStringLiteral("Зачеркнутый"), 78);
  {
    // The toggled signal is already connected, but the choosers don't exist yet. Without the guard
    // OnChanged would run here and read colours through null pointers.
    ++changeGuard_;
    chBold_->setChecked(true);
    --changeGuard_;
  }

  fontColor_ = MakeChooser(sbFontColor_, kNoFontColor);
  bgColor_ = MakeChooser(sbBgColor_, clNone);
  bgCntColor_ = MakeChooser(sbBgCntColor_, clNone);

  buttonPanel_ = new QWidget(this);
  buttonPanel_->setObjectName(QStringLiteral("pButtons"));
  bOk_ = new QPushButton(QStringLiteral("OK"), buttonPanel_);
  bOk_->setObjectName(QStringLiteral("bOk"));
  bOk_->setDefault(true);
  bCancel_ = new QPushButton(QStringLiteral("Отмена"), buttonPanel_);
  bCancel_->setObjectName(QStringLiteral("bCancel"));
  for (QPushButton *b : {bOk_, bCancel_}) b->resize(75, 25);
  connect(bOk_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormSetStyleForGroup.bOkClick", [this] { bOkClick(); }, this); });
  // Passes the button itself as the sender: it matches no chooser, so bCancelClick takes its
  // closing branch.
  connect(bCancel_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormSetStyleForGroup.bCancelClick", [this] { bCancelClick(bCancel_); }, this);
  });

  // As wide as the style column's right edge plus the chooser column's margin.
  const int width = kBorder + chBold_->geometry().right() + 1 + sbFontColor_->x() + kBorder;
  // QRect::right() is one less than the true edge, hence the + 1 above. A checkbox 100 wide gives
  // 4 + 247 + 1 + 8 + 4 = 264, so 297 stands; one 150 wide gives 314.
  setFixedSize(qMax(kClientWidth, width), kClientHeight);
}

// Ties a colour chooser to its button. A picked colour only refreshes the preview, while the reset
// goes to bCancelClick with the chooser as sender, which tells that method what to clear.
TChooseColor *TFormSetStyleForGroup::MakeChooser(TWTSplitButton *button, std::uint32_t defaultColor) {
  auto *chooser = new TChooseColor(this);
  chooser->SetButton(button);
  chooser->SetColor(defaultColor);
  chooser->OnSelectColor = [this](QObject *) {
    GuardBoundary("TFormSetStyleForGroup.OnChanged", [this] { OnChanged(); }, this);
  };
  chooser->OnSelectDefault = [this](QObject *sender) {
    GuardBoundary("TFormSetStyleForGroup.bCancelClick", [&] { bCancelClick(sender); }, this);
  };
  return chooser;
}

TFormSetStyleForGroup *TFormSetStyleForGroup::ShowGroupStyle(TBaseGroup *group, TBaseContactList *list,
                                                             QWidget *owner) {
  if (!group || !list) return nullptr;
  TFormSetStyleForGroup *form = nullptr;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    auto *open = dynamic_cast<TFormSetStyleForGroup *>(window);
    // A closed form can linger until its deferred deletion; it is hidden by then, so the
    // visibility test keeps it from being reused. The list is compared too, because two lists may
    // use the same group id.
    if (open && open->isVisible() && open->groupId_ == group->ID() && open->list_ == list) form = open;
  }
  if (!form) {
    form = new TFormSetStyleForGroup(owner, group->ID(), list);
    // Only a new form is centred; a reused one stays where the user put it. With a free area of
    // 1920 x 1040 at the origin and a 297 x 177 form, the corner is (959 - 148, 519 - 88) = (811,
    // 431).
    if (QScreen *screen = QGuiApplication::primaryScreen())
      form->move(screen->availableGeometry().center() - form->rect().center());
  }
  // Runs for a reused form as well, so edits not yet confirmed there are replaced by the group's
  // stored style.
  form->TakeGroup(*group);
  // TakeGroup loads the checkboxes with the guard up, so the preview has to be painted explicitly
  // afterwards.
  form->OnChanged();
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

void TFormSetStyleForGroup::TakeGroup(const TBaseGroup &group) {
  bpResult_->SetCaption(group.Name());
  const TGroupStyle &style = group.Style();
  ++changeGuard_;
  {
    // Lowers the guard on leaving the block, also by an exception; a guard left raised would
    // freeze the preview for the rest of the form's life.
    TScopeExit release([this] { --changeGuard_; });
    chBold_->setChecked(style.FontStyle & fsBold);
    chItalic_->setChecked(style.FontStyle & fsItalic);
    chUnderline_->setChecked(style.FontStyle & fsUnderline);
    chStrikeOut_->setChecked(style.FontStyle & fsStrikeOut);
  }
  fontColor_->SetColor(style.FontColor);
  bgColor_->SetColor(style.Background);
  bgCntColor_->SetColor(style.ContactBackground);
}

// Combines the boxes into one bit mask: bold and underline checked give 1 + 4 = 5.
std::uint8_t TFormSetStyleForGroup::ChosenFontStyle() const {
  std::uint8_t style = 0;
  if (chBold_->isChecked()) style |= fsBold;
  if (chItalic_->isChecked()) style |= fsItalic;
  if (chUnderline_->isChecked()) style |= fsUnderline;
  if (chStrikeOut_->isChecked()) style |= fsStrikeOut;
  return style;
}

void TFormSetStyleForGroup::OnChanged() {
  if (changeGuard_ > 0) return;
  const std::uint8_t style = ChosenFontStyle();
  // Starts from the panel's current font, so family and size survive and only the four style flags
  // change.
  QFont font = bpResult_->font();
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  bpResult_->setFont(font);
  QPalette palette = bpResult_->palette();
  const TColor fontColor = fontColor_->Color();
  palette.setColor(QPalette::WindowText,
                   fontColor == kNoFontColor ? ColorToQColor(clWindowText) : ColorToQColor(fontColor));
  bpResult_->setPalette(palette);
  const TColor background = bgColor_->Color();
  // Without a chosen background the preview falls back to the window colour. The contact
  // background is not previewed; it is only read on OK.
  bpResult_->SetColor(background == clNone ? clWindow : background);
  bpResult_->update();
}

void TFormSetStyleForGroup::bCancelClick(QObject *sender) {
  if (sender == fontColor_) {
    fontColor_->SetColor(kNoFontColor);
  } else if (sender == bgColor_ || sender == bgCntColor_) {
    // The cast relies on the branch condition, which has just matched the sender to one of the two
    // choosers.
    static_cast<TChooseColor *>(sender)->SetColor(clNone);
  } else {
    close();
    return;
  }
  OnChanged();
}

void TFormSetStyleForGroup::bOkClick() {
  if (TBaseGroup *group = list_->FindGroup(groupId_)) {
    // A failure to store is the list's to log; the dialog closes all the same.
    GuardBoundary("TFormSetStyleForGroup.SetStyle", [&] {
      // The contact background comes last, after the font style, not beside the other background.
      group->SetStyle(fontColor_->Color(), bgColor_->Color(), ChosenFontStyle(), bgCntColor_->Color());
    }, this);
  }
  close();
}

// Places all the blocks by hand, since the dialog has no layout. At 297 x 177 the inner width is
// 289, and the group box ends at y = 142, just where the button panel begins.
void TFormSetStyleForGroup::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  const int inner = width() - 2 * kBorder;
  bpResult_->setGeometry(kBorder, kBorder, inner, 32);
  groupBox_->setGeometry(kBorder, kBorder + 36, inner, 102);
  buttonPanel_->setGeometry(kBorder, height() - kBorder - 31, inner, 31);
  // A top of 3 centres a 25-pixel button in the 31-pixel panel; the horizontal places are left to
  // CenterControlsInRow.
  for (QPushButton *b : {bOk_, bCancel_}) b->move(b->x(), 3);
  CenterControlsInRow(kButtonGap, {bOk_, bCancel_});
}
