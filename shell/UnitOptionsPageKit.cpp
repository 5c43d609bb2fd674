/*
 * Makes option controls from entries of the settings table and supplies the colour and question
 * dialogs the option pages use. A Bind function looks up its entry with KeyOf, names the control
 * after it, places it in the layout and binds it to the container, in that order. Colour panels
 * get their click through an event filter, from which a page calls ChooseColourFor and, where
 * wanted, OfferGradient. The dialogs are reached through three global function objects that can be
 * replaced; the two that return an answer are tested for being set before they are called.
 */
#include "shell/UnitOptionsPageKit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QIcon>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QGroupBox>
#include <QRadioButton>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitWTPanels.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExDialogs.h"
#include "shell/UnitSettingsBinding.h"

namespace {

// Turns a left-button release on the watched widget into a call of the action. The release is
// consumed, so the widget's own handler does not see it; other events pass through. The filter is
// a child of the panel and goes with it.
class TClickFilter : public QObject {
 public:
  TClickFilter(QObject *parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      GuardBoundary("TBrdPanel.OnClick", action_, watched);
      return true;
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

// A key missing from the table is a programming error and throws, which ends the building of the
// page instead of leaving an unbound control on it.
const TSettingsKey &KeyOf(const QString &section, const char *key) {
  const TSettingsKey *entry = FindSettingsKey(section, QLatin1String(key));
  if (entry == nullptr)
    throw std::logic_error(std::string("Unknown settings key ") + key);
  return *entry;
}

template <class T>
T *Named(T *control, const TSettingsKey &key) {
  control->setObjectName(key.Control);
  return control;
}

// A caption on the left and the control on the right, in one row.
void AddRow(QBoxLayout *layout, QWidget *page, const QString &caption, QWidget *control) {
  auto *row = new QHBoxLayout;
  if (!caption.isEmpty()) {
    auto *label = new QLabel(caption, page);
    label->setBuddy(control);
    row->addWidget(label);
  }
  row->addWidget(control, 1);
  layout->addLayout(row);
}

// The captions of a group's colour rows take the widest one's width, so that the
// colour panels stand in one column.
void AlignColourCaptions(QBoxLayout *layout) {
  std::vector<QLabel *> captions;
  int widest = 0;
  for (int i = 0; i < layout->count(); ++i) {
    QLayout *row = layout->itemAt(i)->layout();
    // Rows without a caption have a single item and are skipped. The buddy set in AddRow tells
    // colour rows from combo rows, so a long combo caption does not widen the colour column.
    if (row == nullptr || row->count() < 2) continue;
    auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget());
    if (label == nullptr || qobject_cast<TBrdPanel *>(label->buddy()) == nullptr) continue;
    captions.push_back(label);
    widest = std::max(widest, label->sizeHint().width());
  }
  // With captions 40, 62 and 90 pixels wide all three get a minimum of 90.
  for (QLabel *label : captions) label->setMinimumWidth(widest);
}

template <class T>
T *BindInRow(TOptionContainer &options, QBoxLayout *layout, const TSettingsKey &key,
             const QString &caption, T *control) {
  AddRow(layout, layout->parentWidget(), caption, control);
  BindSettingsKey(options, key.Section, key.Key, control);
  return control;
}

}  // namespace

std::function<bool(QWidget *owner, TColor &colour)> ChooseOptionColour = [](QWidget *owner, TColor &colour) {
  QColorDialog dialog(ColorToQColor(colour), owner);
  LoadColorDialogSettings(&dialog, QStringLiteral("OptionsColorDialog"));
  // On cancel both the caller's colour and the stored dialog settings stay untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  SaveColorDialogSettings(&dialog, QStringLiteral("OptionsColorDialog"));
  colour = QColorToColor(dialog.selectedColor());
  return true;
};

std::function<bool(QWidget *owner, const QString &text)> AskOptionQuestion = [](QWidget *owner,
                                                                               const QString &text) {
  // Every result other than Yes counts as No.
  return ExMessageDlg(owner, text, mtConfirmation, mbYes | mbNo) == mrYes;
};

std::function<void(QWidget *owner, const QString &text)> ShowOptionError = [](QWidget *owner,
                                                                             const QString &text) {
  ExMessageDlg(owner, text, mtError, MsgButtons(mbOK));
};

QCheckBox *BindCheck(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                     const char *key, const QString &caption) {
  const TSettingsKey &entry = KeyOf(section, key);
  auto *box = Named(new QCheckBox(caption, layout->parentWidget()), entry);
  layout->addWidget(box);
  BindSettingsKey(options, entry.Section, entry.Key, box);
  return box;
}

QComboBox *BindCombo(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                     const char *key, const QString &caption) {
  const TSettingsKey &entry = KeyOf(section, key);
  auto *combo = Named(new QComboBox(layout->parentWidget()), entry);
  // Items and Tag are set before the bind, so the option meets a complete list and already knows
  // whether the text or the index is stored.
  combo->addItems(entry.Items);
  // Combo boxes that store their text carry Tag 1; the others store the index.
  if (entry.Form != TValueForm::vfItemIndex) combo->setProperty(kTagProperty, 1);
  return BindInRow(options, layout, entry, caption, combo);
}

TBrdPanel *BindColour(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                      const char *key, const QString &caption) {
  const TSettingsKey &entry = KeyOf(section, key);
  auto *panel = Named(new TBrdPanel(layout->parentWidget()), entry);
  panel->setMinimumSize(60, 20);
  panel->setCursor(Qt::PointingHandCursor);
  BindInRow(options, layout, entry, caption, panel);
  // Repeated after each new panel: a wider caption added later also widens the rows before it.
  AlignColourCaptions(layout);
  return panel;
}

void SetGlyph(QAbstractButton *button, const QString &strip, int frame) {
  QIcon icon;
  // Without an image registry the button gets an empty icon. The release belongs to a successful
  // acquire only.
  if (TResourceImages *images = AcquireResourceImages()) {
    images->GetIcon(icon, strip, frame);
    ReleaseResourceImages();
  }
  button->setIcon(icon);
}

// The panel owns the filter. A second call adds another filter beside the first rather than
// replacing it.
void OnPanelClick(TBrdPanel *panel, std::function<void()> action) {
  panel->installEventFilter(new TClickFilter(panel, std::move(action)));
}

bool ChooseColourFor(TBrdPanel *panel) {
  TColor colour = ColorToRGB(panel->Color());
  // An unset dialog function is treated like a cancel: false is returned and the panel keeps its
  // colour.
  if (!ChooseOptionColour || !ChooseOptionColour(panel->window(), colour)) return false;
  panel->SetColor(colour);
  return true;
}

void OfferGradient(QWidget *owner, TBrdPanel *hour1, TBrdPanel *hour2, TBrdPanel *hour4,
                   TBrdPanel *hour8) {
  if (!hour1 || !hour2 || !hour4 || !hour8) return;
  if (!AskOptionQuestion ||
      !AskOptionQuestion(owner, QStringLiteral("Установить градиент для промежуточных цветов?")))
    return;
  const TColor first = ColorToRGB(hour1->Color()), last = ColorToRGB(hour8->Color());
  // Both blends start from the saved end colours with weights 33 and 66, so the second does not
  // depend on the first. The end panels themselves are not changed.
  hour2->SetColor(BlendColors(first, last, 33));
  hour4->SetColor(BlendColors(first, last, 66));
}

TRadioOption::TRadioOption(TOptionContainer *container, const TSettingsKey &key, QGroupBox *group)
    : TSettingsOption(container, key, group), group_(group) {}

QString TRadioOption::GetControlValue() const {
  // The first checked button gives the value, for instance Tag 2 gives "2". With no button checked
  // the key's default stands in, so the option still has a value to report.
  for (QRadioButton *button : group_->findChildren<QRadioButton *>())
    if (button->isChecked()) return QString::number(button->property(kTagProperty).toInt());
  return DefaultValue();
}

void TRadioOption::SetControlValue(const QString &text) {
  // A value that names no button leaves the buttons as they are.
  for (QRadioButton *button : group_->findChildren<QRadioButton *>())
    if (QString::number(button->property(kTagProperty).toInt()) == text) button->setChecked(true);
}

void TRadioOption::HookControl() {
  // Moving the choice from one button to another toggles both. Only the one switched on reports,
  // so one choice is one change. The group is the connection's context, which ends the connection
  // with it.
  for (QRadioButton *button : group_->findChildren<QRadioButton *>())
    QObject::connect(button, &QRadioButton::toggled, group_, [this, button](bool on) {
      if (on) ControlChanged(button);
    });
}
