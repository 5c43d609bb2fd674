/*
 * Puts a reminder and an attention mark behind two drop-down buttons and mirrors their values in
 * the tags of a stored object. A setter takes the new value, repaints the button, writes the tags
 * and calls OnChange; loading goes the other way and writes nothing back. Tags are read or written
 * only once both the object and the tag name are set, in either order. A registered reminder also
 * has the shared blinker told when its time changes, and the alarm phases then act on its button
 * and window icon.
 */
#include "messenger/UnitRemindDropDown.h"

#include <QAction>
#include <QMenu>

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitImageList.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitRemindPanels.h"

namespace {

const QString kAlarmStrip = QStringLiteral("BTN_ALARMS");
const QString kAttentionStrip = QStringLiteral("BTN_ATTENTION_ON");
// The text lies beside the time under a prefixed name: for tag "15" the time is in "15" and the
// text in "xmsg15".
const QString kTextTagPrefix = QStringLiteral("xmsg");

}  // namespace

// ---------------------------------------------------------------------------------------
// TFormIconChanger

TFormIconChanger::TFormIconChanger(QWidget *Form) : form_(Form) {
  // The window's present icon is the starting point; without a form the icon stays empty.
  if (Form) icon_ = Form->windowIcon();
}

void TFormIconChanger::UpdateIcon() {
  TIconChanger::UpdateIcon();
  // The window may be gone before the changer; the guarded pointer is null then.
  if (form_) form_->setWindowIcon(icon_);
}

int TFormIconChanger::CorrectState(int State) {
  // State 2 is the lit alarm phase that ShowAlarmPhase() sets; other states pass unchanged.
  if (State == 2 && form_ && !form_->isMinimized() && form_->isActiveWindow()) return 0;
  return State;
}

QString FormatReminderCaption(std::int64_t Time, const QDateTime &Now) {
  // Compared in local time. On 5 March 2024, half past two reads "14:30" for the same day, "07.03
  // 14:30" for 7 March and "02.01.25  14:30" for 2 January 2025.
  const QDateTime t = LocalDateTimeOf(Time);
  if (t.date() == Now.date()) return t.toString(QStringLiteral("hh:mm"));
  if (t.date().year() == Now.date().year()) return t.toString(QStringLiteral("dd.MM  hh:mm"));
  return t.toString(QStringLiteral("dd.MM.yy  hh:mm"));
}

// ---------------------------------------------------------------------------------------
// TReminderCmp

TReminderCmp::TReminderCmp(QObject *Owner) : TBaseDropDownCnt(Owner) {}

TReminderCmp::~TReminderCmp() {
  // The blinker holds a plain pointer to this reminder and the button's handler captures it, so
  // both ties must be cut before the object goes.
  SetRegistered(false);
  if (TWTSpeedButton *button = Button()) button->OnClick = nullptr;
}

void TReminderCmp::SetButton(TWTSpeedButton *Value) {
  // The old button's handler still points here; left in place, a click on it would open this
  // drop-down.
  if (TWTSpeedButton *old = Button(); old && old != Value) old->OnClick = nullptr;
  TBaseDropDownCnt::SetButton(Value);
  if (!Value) return;
  Value->OnClick = [this](QObject *Sender) { DropDown(Sender); };
  Value->SetImages(GetResImageList());
  Value->SetImageIndex(GetResImageIndex(kAlarmStrip, 0));
  Value->SetDownImageIndex(GetResImageIndex(kAlarmStrip, 1));
  Value->SetAutoWidth(true);
  Value->SetFlat(true);
  Value->SetUniqueGroupIndex(kReminderGroupIndexStart);
  Value->SetAllowAllUp(true);
  UpdateButton();
}

void TReminderCmp::SetStoredObject(TOnlineObjInfo *Object) {
  storedObject_ = Object;
  if (storedObject_ && !tagName_.isEmpty()) LoadFromObject();
}

void TReminderCmp::SetTagName(const QString &Name) {
  tagName_ = Name;
  if (storedObject_ && !tagName_.isEmpty()) LoadFromObject();
}

void TReminderCmp::SetReminder(const QString &Text, std::int64_t Time) {
  // The lock folds both setters into one Changed(): a new time and a new text give one write and
  // one OnChange, never a half-changed pair.
  BeginUpdate();
  const TScopeExit end([this] { EndUpdate(); });
  SetTime(Time);
  SetText(Text);
  UpdateButton();
}

void TReminderCmp::SetTime(std::int64_t Value) {
  if (Value == time_) return;
  time_ = Value;
  UpdateButton();
  Changed();
  // Not held back by the update lock: inside SetReminder() the alarms are checked before the new
  // text is set.
  Reschedule();
}

void TReminderCmp::SetText(const QString &Value) {
  if (Value == text_) return;
  text_ = Value;
  UpdateButton();
  Changed();
}

void TReminderCmp::Clear() { SetReminder(QString(), 0); }

void TReminderCmp::BeginUpdate() { ++updateLock_; }

void TReminderCmp::EndUpdate() {
  // An EndUpdate() without its BeginUpdate() must not push the lock below zero, or a later lock
  // would not hold.
  if (updateLock_ > 0) --updateLock_;
  // Only the outermost end reports, and only when something changed in between.
  if (updateLock_ == 0 && changeCount_ > 0) {
    changeCount_ = 0;
    Changed();
  }
}

void TReminderCmp::Changed() {
  if (updateLock_ > 0) {
    ++changeCount_;
    return;
  }
  // Without an object or a tag name the value lives only here, yet OnChange is still called.
  if (storedObject_ && !tagName_.isEmpty()) {
    // Time and text are written inside one update of the object, since they belong together.
    storedObject_->BeginUpdate();
    const TScopeExit end([this] { storedObject_->EndUpdate(); });
    // Only the low 32 bits travel; they read back the same through 2106.
    storedObject_->Tags().WriteInt(tagName_, static_cast<int>(static_cast<std::uint32_t>(time_)));
    // Escaped, so that a text holding markup cannot break the stored object apart.
    storedObject_->Tags().WriteText(kTextTagPrefix + tagName_, text_);
  }
  if (OnChange) OnChange(this);
}

void TReminderCmp::Reschedule() {
  // An unregistered reminder is unknown to the blinker, so its time needs no check there.
  if (registered_) TSyncBlinker::CheckAlarms();
}

void TReminderCmp::SetIconChanger(std::unique_ptr<TFormIconChanger> Changer) {
  iconChanger_ = std::move(Changer);
  // Having an icon to flash also signs the reminder up with the blinker.
  SetRegistered(true);
}

void TReminderCmp::SetRegistered(bool Value) {
  if (Value == registered_) return;
  registered_ = Value;
  if (Value) {
    TSyncBlinker::RegisterReminder(this);
  } else {
    // Cleared so that a reminder registered again does not start out as due.
    due_ = false;
    TSyncBlinker::UnregisterReminder(this);
  }
}

void TReminderCmp::LoadFromObject() {
  if (!storedObject_ || tagName_.isEmpty()) return;
  const TSyncTags &tags = storedObject_->Tags();
  const std::int64_t old = time_;
  // The fields are set directly, as the setters would write the values just read back to the
  // object. The cast undoes the signed storage: 3000000000 is kept as -1294967296 and comes back
  // as 3000000000.
  time_ = static_cast<std::uint32_t>(tags.ReadInt(tagName_));
  text_ = tags.ReadText(kTextTagPrefix + tagName_);
  UpdateButton();
  // A text that alone has changed shows on the button but calls neither OnChange nor the blinker.
  if (time_ != old) {
    if (OnChange) OnChange(this);
    Reschedule();
  }
}

void TReminderCmp::UpdateButton() {
  TWTSpeedButton *button = Button();
  if (!button) return;
  button->SetCaption(time_ == 0 ? defaultCaption_ : FormatReminderCaption(time_, BlinkerNow()));
  button->setToolTip(text_.isEmpty() ? defaultHint_ : text_);
  button->SetOverlayImageIndex(
      text_.isEmpty() ? -1 : GetResImageIndex(QStringLiteral("LIVE_MESSAGE_INSTATUS"), 0));
  // The blinker's off-phase leaves image 0; a reminder no longer due gets its picture back.
  if (button->DownImageIndex() == 0 && (time_ == 0 || time_ > BlinkerNowSeconds()))
    button->SetDownImageIndex(GetResImageIndex(kAlarmStrip, 1));
  // The pressed look follows the value and not the last click, which is why CloseUp() repaints the
  // button.
  button->SetDown(time_ != 0);
}

void TReminderCmp::ShowAlarmPhase(bool On, int AlarmImage) {
  // The off-phase sets image 0, the value by which UpdateButton() recognises a button left in
  // mid-blink.
  if (TWTSpeedButton *button = Button()) button->SetDownImageIndex(On ? AlarmImage : 0);
  if (iconChanger_) iconChanger_->SetState(On ? 2 : 0);
}

void TReminderCmp::ResetAlarmIcon() {
  if (iconChanger_) iconChanger_->SetState(0);
}

QWidget *TReminderCmp::GetDropDownControl() { return new TPanelRemindDropDown(this); }

void TReminderCmp::CloseUp(int) { UpdateButton(); }

// ---------------------------------------------------------------------------------------
// TAttentionOnCmp

TAttentionOnCmp::TAttentionOnCmp(QObject *Owner) : TBaseDropDownCnt(Owner) {}

void TAttentionOnCmp::SetButton(TWTSpeedButton *Value) {
  if (TWTSpeedButton *old = Button(); old && old != Value) old->OnClick = nullptr;
  TBaseDropDownCnt::SetButton(Value);
  if (!Value) return;
  Value->OnClick = [this](QObject *Sender) { DropDown(Sender); };
  Value->SetImages(GetResImageList());
  Value->SetImageIndex(GetResImageIndex(kAttentionStrip, 0));
  // The caption is the user's own text and the button grows with it, so the width needs a limit.
  Value->setMaximumWidth(100);
  Value->SetAutoWidth(true);
  Value->SetFlat(true);
  Value->SetUniqueGroupIndex(kAttentionGroupIndexStart);
  Value->SetAllowAllUp(true);
  UpdateButton();
}

void TAttentionOnCmp::SetStoredObject(TOnlineObjInfo *Object) {
  storedObject_ = Object;
  LoadMark();
}

void TAttentionOnCmp::SetTagName(const QString &Name) {
  tagName_ = Name;
  LoadMark();
}

QString TAttentionOnCmp::MarkValue(int Level, const QString &Text) {
  // Level 2 with the text "Call" gives "2;Call", level 0 with it ";Call", and level 0 without text
  // an empty value, which LoadMark() reads as no mark.
  QString value = Level == 0 ? QString() : QString::number(Level);
  if (!Text.isEmpty()) value += u';' + XmlEscape(Text);
  return value;
}

void TAttentionOnCmp::SetMark(int Level, const QString &Text, bool Store) {
  // Clamped before the comparison, so asking for 7 when the level is already 3 changes nothing if
  // the text is the same.
  const auto level = static_cast<std::uint8_t>(std::clamp(Level, 0, 3));
  if (level == markLevel_ && Text == markText_) return;
  markLevel_ = level;
  markText_ = Text;
  UpdateButton();
  if (OnChange) OnChange(this);
  // LoadMark() passes Store as false, so a loaded mark is not written back. OnChange has already
  // run by now, so its handler should read the mark from here and not from the tag.
  if (Store && storedObject_ && !tagName_.isEmpty())
    storedObject_->Tags().WriteString(tagName_, MarkValue(markLevel_, markText_));
}

void TAttentionOnCmp::ClearMark() { SetMark(0, QString(), true); }

int TAttentionOnCmp::ParseMarkLevel(const QString &Value) {
  bool ok = false;
  const int level = Value.section(u';', 0, 0).toInt(&ok);
  // A value such as ";Call" has an empty level part, which is no number and therefore counts as 0.
  return ok ? level : 0;
}

void TAttentionOnCmp::LoadMark() {
  if (!storedObject_ || tagName_.isEmpty()) return;
  const QString value = storedObject_->Tags().ReadString(tagName_);
  if (value.isEmpty()) {
    SetMark(0, QString(), false);
    return;
  }
  // Only the first ";" separates, as the text may hold more of them: "2;a;b" is level 2 with the
  // text "a;b".
  const int separator = value.indexOf(u';');
  SetMark(ParseMarkLevel(value), separator < 0 ? QString() : XmlUnescape(value.mid(separator + 1)),
          false);
}

void TAttentionOnCmp::UpdateButton() {
  TWTSpeedButton *button = Button();
  if (!button) return;
  const bool marked = markLevel_ != 0 || !markText_.isEmpty();
  // Levels above 0 have two frames each, without and with text: level 2 uses 4 and 5, level 3 uses
  // 6 and 7. Level 0 keeps frame 0 even with a text.
  const int frame = markLevel_ == 0 ? 0 : markLevel_ * 2 + (markText_.isEmpty() ? 0 : 1);
  button->SetImageIndex(GetResImageIndex(kAttentionStrip, frame));
  button->SetDown(marked);
  QString caption = markText_;
  // The caption must fit on one line. A CR LF pair becomes a single space, since CR is replaced
  // and LF removed; the tooltip keeps the text as written.
  caption.replace(u'\r', u' ').replace(u'\t', u' ').remove(u'\n');
  qsizetype lead = 0;
  while (lead < caption.size() && caption.at(lead) == u' ') ++lead;
  caption = caption.mid(lead);
  button->SetCaption(caption.isEmpty() ? QStringLiteral("Пометка") : caption);
  button->setToolTip(marked && !markText_.isEmpty() ? markText_
                                                    : QStringLiteral("Установить/Снять пометку"));
}

QAction *TAttentionOnCmp::GetMarkFolderMenuItem(QMenu *Menu, int Level) {
  if (!Menu || (Level != 2 && Level != 3)) return nullptr;
  const QString name = Level == 2 ? QStringLiteral("miAOFolder2") : QStringLiteral("miAOFolder3");
  // Looked up by object name, so repeated calls for one menu return the same item instead of
  // adding another.
  for (QAction *action : Menu->actions())
    if (action->objectName() == name) return action;
  // The menu is the parent and so deletes the item with itself.
  auto *action = new QAction(Level == 2 ? QStringLiteral("Важные") : QStringLiteral("Пометки"), Menu);
  action->setObjectName(name);
  if (TImageList *images = GetResImageList()) {
    // Frames 4 and 6 are those that UpdateButton() shows for levels 2 and 3 without text.
    const QImage image = images->Image(GetResImageIndex(kAttentionStrip, Level == 2 ? 4 : 6));
    if (!image.isNull()) action->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  Menu->addAction(action);
  return action;
}

QWidget *TAttentionOnCmp::GetDropDownControl() { return new TAttentionOnPanel(this); }

// A click may have toggled the button while the mark stayed the same; this brings its pressed
// state back in line.
void TAttentionOnCmp::CloseUp(int) { UpdateButton(); }
