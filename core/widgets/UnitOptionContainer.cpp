/*
 * Binds settings keys of one ini file to widgets by treating the content of each widget as text.
 * An added option first shows its default and is then hooked to its control's change signal;
 * loading reads the stored text, offers it to OnOptionLoaded and shows it. A user's edit travels
 * from the signal through ControlChanged to the container's OnChange, which stays silent while
 * loading_ is set. Whether an option changed is found by comparing the control's text with the
 * stored text, and saving writes the differing ones. Options should be added first, then loaded,
 * then saved.
 */
#include "core/widgets/UnitOptionContainer.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <stdexcept>

#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"

namespace {

// A logic_error on purpose of type: SaveValue lets this kind through to the caller, while other
// standard exceptions become an error text.
[[noreturn]] void NoIniObject() {
  throw std::logic_error("Ini Object must be not nil.");
}

// The value inside the quotes, doubled quotes made single; the text after the closing
// quote when the quotes hold nothing.
QString Unquote(const QString &value) {
  // Text without a leading quote passes unchanged. For "a""b" in quotes the loop takes a, then
  // turns the doubled quote into one, then takes b and stops at the closing quote. A missing
  // closing quote simply ends the value at the end of the text.
  if (!value.startsWith(u'"')) return value;
  QString inner;
  qsizetype i = 1;
  for (; i < value.size(); ++i) {
    if (value[i] == u'"') {
      if (i + 1 < value.size() && value[i + 1] == u'"') {
        inner += u'"';
        ++i;
        continue;
      }
      break;
    }
    inner += value[i];
  }
  // For two quotes followed by x, the loop breaks at i = 1 with nothing collected, and the text
  // from position 2, x, is returned.
  if (inner.isEmpty() && i < value.size()) return value.mid(i + 1);
  return inner;
}

// The inverse of Unquote: inner quotes are doubled before the outer pair is added, otherwise the
// outer pair would be doubled as well.
QString Quote(QString value) {
  value.replace(QLatin1String("\""), QLatin1String("\"\""));
  return u'"' + value + u'"';
}

// Text "x" with fallback "5" gives 5; when neither is a whole number the result is 0.
int NumberOr(const QString &text, const QString &fallback) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (ok) return value;
  const int other = fallback.toInt(&ok);
  return ok ? other : 0;
}

}  // namespace

TOptionContainer::TOptionContainer(QString iniFileName) : fileName_(std::move(iniFileName)) {}

TOptionContainer::~TOptionContainer() = default;

// Takes ownership of a fully constructed option. SetControlValue and HookControl are virtual, and
// calls from the TOption constructor would not reach a descendant's overrides, so they are made
// here.
void TOptionContainer::Adopt(std::unique_ptr<TOption> option) {
  TOption *raw = option.get();
  // The default shows before anything is loaded; this first write notifies nobody.
  const bool wasLoading = loading_;
  loading_ = true;
  raw->SetControlValue(raw->DefaultValue());
  // The former state is put back, not plain false, so that an option added while the flag is
  // already on does not switch notifications on early.
  loading_ = wasLoading;
  options_.push_back(std::move(option));
  raw->HookControl();
}

TOption *TOptionContainer::AddOption(const QString &section, const QString &key,
                                     const QString &defaultValue, QWidget *control) {
  return Add<TOption>(section, key, defaultValue, control);
}

void TOptionContainer::LoadAll() {
  TIniFile ini(fileName_);
  // Showing the loaded values fires the controls' signals; the flag keeps NotifyChange from
  // reporting them as edits.
  loading_ = true;
  TScopeExit done([this] { loading_ = false; });
  for (const auto &option : options_) option->LoadValue(&ini);
}

bool TOptionContainer::SaveChanged(QString &errorText) {
  bool result = true;
  {
    // The inner block ends the life of the ini object before listeners are told, so a handler does
    // not run while it is still open here.
    TIniFile ini(fileName_);
    for (const auto &option : options_) {
      // A failure does not stop the loop. Each failing option overwrites errorText, so after
      // several failures it holds the last message.
      if (option->IsChanged() && !option->SaveValue(&ini, errorText)) result = false;
    }
  }
  // Sent with a null sender, also when a write failed or nothing had changed, so that listeners
  // can ask IsChanged again.
  NotifyChange(nullptr);
  return result;
}

bool TOptionContainer::IsChanged() const {
  for (const auto &option : options_) {
    if (option->IsChanged()) return true;
  }
  return false;
}

void TOptionContainer::NotifyChange(QObject *sender) {
  if (!loading_ && OnChange) OnChange(sender);
}

// Compares pointers only, so it finds an option by a control of whatever kind; the first match
// wins if a control was bound twice, and null means not bound.
TOption *TOptionContainer::FindByCheckBox(const QWidget *control) const {
  for (const auto &option : options_) {
    if (option->Control() == control) return option.get();
  }
  return nullptr;
}

void TOptionContainer::ResetCheckBoxes(const std::vector<QWidget *> &controls) {
  // One control that cannot take its default must not keep the others from theirs.
  for (QWidget *control : controls) {
    // Each control gets its own guard, and one that has no option is skipped.
    GuardBoundary("TOptionContainer.ResetCheckBoxes", [&] {
      if (TOption *option = FindByCheckBox(control)) option->ResetToDefault();
    });
  }
}

TOption::TOption(TOptionContainer *container, QString section, QString key, QString defaultValue,
                 QWidget *control)
    : container_(container),
      section_(std::move(section)),
      key_(std::move(key)),
      defaultValue_(std::move(defaultValue)),
      control_(control) {}

// The connected lambdas hold a bare pointer to this option, so both kinds of hook are undone here.
// The colour control gets its former handler back, unless the control was destroyed first and
// control_ is null.
TOption::~TOption() {
  QObject::disconnect(connection_);
  if (hookedColorEvent_ && control_ != nullptr) {
    if (auto *color = dynamic_cast<TColorOptionControl *>(control_.data()))
      color->ColorChangedEvent() = previousHandler_;
  }
}

// Raises the error for a control that is gone or of a class the binding does not know; "nil"
// stands for the first case.
void TOption::NotLinked() const {
  const char *name = control_ != nullptr ? control_->metaObject()->className() : "nil";
  throw std::logic_error(
      QStringLiteral("Control %1 not linked.").arg(QLatin1String(name)).toStdString());
}

// Sorts the control into a kind once and caches it. Specific classes are tested before general
// ones: QSpinBox and QDoubleSpinBox both derive from QAbstractSpinBox and would otherwise end up
// as kOtherSpin. A combo box's tag is read at this moment, so it has to be set before the option
// is added; a later change has no effect.
TOption::TKind TOption::Kind() const {
  if (kind_ != TKind::kUnknown) return kind_;
  QWidget *c = control_;
  if (c == nullptr) NotLinked();
  // A button that is not checkable has no state to store and falls through to the error at the
  // end.
  if (auto *button = qobject_cast<QAbstractButton *>(c); button != nullptr && button->isCheckable())
    kind_ = TKind::kCheck;
  else if (qobject_cast<QLineEdit *>(c))
    kind_ = TKind::kLineEdit;
  else if (qobject_cast<QTextEdit *>(c))
    kind_ = TKind::kTextEdit;
  else if (qobject_cast<QPlainTextEdit *>(c))
    kind_ = TKind::kPlainEdit;
  else if (qobject_cast<QSpinBox *>(c))
    kind_ = TKind::kSpin;
  else if (qobject_cast<QDoubleSpinBox *>(c))
    kind_ = TKind::kDoubleSpin;
  else if (qobject_cast<QAbstractSpinBox *>(c))
    kind_ = TKind::kOtherSpin;
  else if (qobject_cast<QComboBox *>(c))
    kind_ = c->property(kTagProperty).toInt() == 1 ? TKind::kComboText : TKind::kComboIndex;
  else if (qobject_cast<QAbstractSlider *>(c))
    kind_ = TKind::kSlider;
  else if (dynamic_cast<TColorOptionControl *>(c))
    kind_ = TKind::kColor;
  else if (qobject_cast<QLabel *>(c))
    kind_ = TKind::kLabel;
  else
    NotLinked();
  return kind_;
}

QString TOption::GetControlValue() const {
  QWidget *c = control_;
  switch (Kind()) {
    case TKind::kCheck:
      return static_cast<QAbstractButton *>(c)->isChecked() ? QStringLiteral("1")
                                                            : QStringLiteral("0");
    case TKind::kLineEdit:
      return static_cast<QLineEdit *>(c)->text();
    case TKind::kTextEdit:
      return static_cast<QTextEdit *>(c)->toPlainText();
    case TKind::kPlainEdit:
      return static_cast<QPlainTextEdit *>(c)->toPlainText();
    case TKind::kSpin:
      return QString::number(static_cast<QSpinBox *>(c)->value());
    case TKind::kDoubleSpin: {
      auto *spin = static_cast<QDoubleSpinBox *>(c);
      // The C locale keeps the decimal point independent of the user's language. The number of
      // decimals is fixed: 1.5 with two decimals gives "1.50", and a default written as "1.5"
      // would not compare equal to it.
      return QLocale::c().toString(spin->value(), 'f', spin->decimals());
    }
    case TKind::kOtherSpin:
      return static_cast<QAbstractSpinBox *>(c)->text();
    case TKind::kComboText:
      return static_cast<QComboBox *>(c)->currentText();
    case TKind::kComboIndex:
      // A box with nothing selected gives "-1", which SetControlValue accepts back as "no
      // selection".
      return QString::number(static_cast<QComboBox *>(c)->currentIndex());
    case TKind::kSlider:
      return QString::number(static_cast<QAbstractSlider *>(c)->value());
    case TKind::kColor:
      return dynamic_cast<TColorOptionControl *>(c)->GetColorText();
    case TKind::kLabel:
      return static_cast<QLabel *>(c)->text();
    case TKind::kUnknown:
      break;
  }
  NotLinked();
}

void TOption::SetControlValue(const QString &text) {
  QWidget *c = control_;
  switch (Kind()) {
    case TKind::kCheck:
      // Anything other than exactly "1" unchecks the button, "true" included.
      static_cast<QAbstractButton *>(c)->setChecked(text == QLatin1String("1"));
      return;
    case TKind::kLineEdit:
      static_cast<QLineEdit *>(c)->setText(text);
      return;
    case TKind::kTextEdit:
      static_cast<QTextEdit *>(c)->setPlainText(text);
      return;
    case TKind::kPlainEdit:
      static_cast<QPlainTextEdit *>(c)->setPlainText(text);
      return;
    case TKind::kSpin:
      // The spin box clamps the number to its range, so the value read back can differ from the
      // text given.
      static_cast<QSpinBox *>(c)->setValue(NumberOr(text, defaultValue_));
      return;
    case TKind::kDoubleSpin: {
      bool ok = false;
      const double value = QLocale::c().toDouble(text, &ok);
      static_cast<QDoubleSpinBox *>(c)->setValue(ok ? value : QLocale::c().toDouble(defaultValue_));
      return;
    }
    case TKind::kOtherSpin:
      // The line edit of a QAbstractSpinBox is not publicly accessible, so it is looked up as a
      // child. interpretText makes the box take over the text at once.
      if (auto *edit = c->findChild<QLineEdit *>()) {
        edit->setText(text);
        static_cast<QAbstractSpinBox *>(c)->interpretText();
      }
      return;
    case TKind::kComboText: {
      auto *combo = static_cast<QComboBox *>(c);
      // findText gives -1 for an unknown text, which clears the selection; a box that is not
      // editable then stays without one.
      combo->setCurrentIndex(combo->findText(text));
      // An editable box keeps a value that is not among its items.
      if (combo->currentIndex() < 0 && combo->isEditable()) combo->setEditText(text);
      return;
    }
    case TKind::kComboIndex: {
      bool ok = false;
      const int index = text.toInt(&ok);
      // Unreadable text selects the first item; unlike the spin boxes, the option's default is not
      // consulted.
      static_cast<QComboBox *>(c)->setCurrentIndex(ok ? index : 0);
      return;
    }
    case TKind::kSlider:
      static_cast<QAbstractSlider *>(c)->setValue(NumberOr(text, defaultValue_));
      return;
    case TKind::kColor:
      dynamic_cast<TColorOptionControl *>(c)->SetColorText(text);
      return;
    case TKind::kLabel:
      static_cast<QLabel *>(c)->setText(text);
      return;
    case TKind::kUnknown:
      break;
  }
  NotLinked();
}

// Connects the change signal that fits the control's kind to ControlChanged. The connection is
// kept in connection_ because the lambda captures this option and has to be cut when the option is
// destroyed.
void TOption::HookControl() {
  QWidget *c = control_;
  const auto changed = [this, c] { ControlChanged(c); };
  switch (Kind()) {
    case TKind::kCheck:
      connection_ =
          QObject::connect(static_cast<QAbstractButton *>(c), &QAbstractButton::toggled, changed);
      return;
    case TKind::kLineEdit:
      connection_ = QObject::connect(static_cast<QLineEdit *>(c), &QLineEdit::textChanged, changed);
      return;
    case TKind::kTextEdit:
      connection_ = QObject::connect(static_cast<QTextEdit *>(c), &QTextEdit::textChanged, changed);
      return;
    case TKind::kPlainEdit:
      connection_ =
          QObject::connect(static_cast<QPlainTextEdit *>(c), &QPlainTextEdit::textChanged, changed);
      return;
    case TKind::kSpin:
      connection_ = QObject::connect(static_cast<QSpinBox *>(c), &QSpinBox::textChanged, changed);
      return;
    case TKind::kDoubleSpin:
      connection_ =
          QObject::connect(static_cast<QDoubleSpinBox *>(c), &QDoubleSpinBox::textChanged, changed);
      return;
    case TKind::kOtherSpin:
      if (auto *edit = c->findChild<QLineEdit *>())
        connection_ = QObject::connect(edit, &QLineEdit::textChanged, changed);
      return;
    case TKind::kComboText:
      // The text signal also covers typing in an editable box, which need not change the index.
      connection_ =
          QObject::connect(static_cast<QComboBox *>(c), &QComboBox::currentTextChanged, changed);
      return;
    case TKind::kComboIndex:
      connection_ =
          QObject::connect(static_cast<QComboBox *>(c), &QComboBox::currentIndexChanged, changed);
      return;
    case TKind::kSlider:
      connection_ = QObject::connect(static_cast<QAbstractSlider *>(c),
                                     &QAbstractSlider::valueChanged, changed);
      return;
    case TKind::kColor: {
      // The event is held by reference: the former handler is moved out first and the option's own
      // then takes its place. hookedColorEvent_ tells the destructor that there is something to
      // put back.
      TControlEvent &event = dynamic_cast<TColorOptionControl *>(c)->ColorChangedEvent();
      previousHandler_ = std::move(event);
      event = [this](QObject *sender) { ControlChanged(sender); };
      hookedColorEvent_ = true;
      return;
    }
    // QLabel has no signal for a changed text; ResetToDefault reports the change instead.
    case TKind::kLabel:
      return;
    case TKind::kUnknown:
      break;
  }
  NotLinked();
}

void TOption::ControlChanged(QObject *sender) {
  // The container hears of the change first. Its notification is muted while loading, whereas a
  // former colour handler still runs if the event fires then.
  if (container_ != nullptr) container_->NotifyChange(sender);
  if (!previousHandler_) return;
  // The form's own handler must not break the options page's bookkeeping.
  GuardBoundary("TOption.ControlChanged", [&] { previousHandler_(sender); });
}

// Changes the control but not the ini file or storedValue_: the option counts as changed
// afterwards unless the stored value was the default too.
void TOption::ResetToDefault() {
  if (GetControlValue() == defaultValue_) return;
  SetControlValue(defaultValue_);
  // Signal-bound controls reported the change themselves; the colour event did too.
  if (kind_ == TKind::kLabel) ControlChanged(control_);
}

// The comparison is textual and means something once a value has been loaded. Stored text that the
// control rewrites counts as changed right away: "01" in a spin box reads back as "1".
bool TOption::IsChanged() const {
  return GetControlValue() != storedValue_;
}

// The form written to the file; storedValue_ and the comparison in IsChanged use the unquoted
// text.
QString TOption::GetStoreValue() const {
  const QString value = GetControlValue();
  return QuoteValues ? Quote(value) : value;
}

void TOption::LoadValue(TIniFile *ini) {
  if (ini == nullptr) NoIniObject();
  if (QuoteValues) {
    // The file's own read drops the enclosing quotes but not the doubling inside them:
    // a quoted value is unquoted as it was written.
    const QString raw = ini->ReadRawString(section_, key_, defaultValue_);
    storedValue_ =
        Unquote(raw.startsWith(u'"') ? raw : ini->ReadString(section_, key_, defaultValue_));
  } else {
    storedValue_ = ini->ReadString(section_, key_, defaultValue_);
  }
  // Called before the control is filled, because storedValue_ is read again on the next line and a
  // handler may have replaced it.
  if (container_ != nullptr && container_->OnOptionLoaded) container_->OnOptionLoaded(this);
  SetControlValue(storedValue_);
}

bool TOption::SaveValue(TIniFile *ini, QString &errorText) {
  const QString value = GetControlValue();
  if (ini == nullptr) NoIniObject();
  try {
    // A value equal to the default is kept as a missing key. With default "1" and the control at
    // "1" the key is deleted, and the next LoadValue gets "1" back as the default.
    if (value != defaultValue_) {
      ini->WriteString(section_, key_, GetStoreValue());
    } else {
      ini->DeleteKey(section_, key_);
    }
    // Only a value that reached the file counts as stored: a failed write stays changed.
    storedValue_ = value;
    if (container_ != nullptr && container_->OnOptionSaved) container_->OnOptionSaved(this);
    return true;
  } catch (const std::logic_error &) {
    // Programming errors, such as a missing ini object or an unlinked control, are not presented
    // to the user as a failed save.
    throw;
  } catch (const std::exception &e) {
    // One arg call with all four texts fills the places in a single pass, so a "%1" inside the
    // value stays as the user typed it.
    errorText = QStringLiteral("Не удалось сохранить опцию \"%1@%2\"=\"%3\". Ошибка: \"%4\"")
                    .arg(section_, key_, value, QString::fromUtf8(e.what()));
    return false;
  }
}
