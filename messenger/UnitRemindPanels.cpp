/*
 * Builds two drop-down panels by hand, one for setting a reminder and one for marking an item with
 * a level and a text. Each constructor creates and measures its child widgets, places them
 * relative to each other, fills them from the owner component and connects the signals last. User
 * choices funnel into Apply or Accept, which write to the owner and then close the parent form
 * with mrOk; the delete buttons clear the owner's value the same way, and cancelling closes with
 * mrCancel and leaves the owner alone. Reminder times travel as local seconds, while the time edit
 * works in fractions of a day.
 */
#include "messenger/UnitRemindPanels.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <cmath>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitTimePickComponent.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTRichEdit.h"
#include "core/UnitErrorGuard.h"
#include "messenger/UnitRemindDropDown.h"

namespace {

constexpr int kBorder = 3;
constexpr int kPresetWidth = 130;
constexpr int kPresetGap = 2;
// The preset width of 130 plus a gap of 5, so the second column starts at x = 5 + 135 = 140.
constexpr int kColumnStep = 135;
constexpr int kExpiryRecheckMs = 5000;
constexpr int kButtonHeight = 23;
constexpr int kMaxReminderText = 255;

// Minutes is tested first, and Days and Months count only when it is 0. Months in turn wins over
// Days, so the one-month row can leave Days at 0.
struct TPreset {
  const char *Caption;
  int Minutes;  // > 0: from now, seconds cut
  int Days;     // >= 0 with Minutes 0: that day at 06:00
  int Months;
};

// Column 1 first, then column 2, in the order the buttons stand.
constexpr TPreset kPresets[kReminderPresetCount] = {
    {"Через 15 мин.", 15, 0, 0},   {"Через 30 мин.", 30, 0, 0}, {"Через 1 час", 60, 0, 0},
    {"Через 2 часа", 120, 0, 0},   {"Через 3 часа", 180, 0, 0}, {"Через 6 часов", 360, 0, 0},
    {"Через 24 часа", 1440, 0, 0}, {"Завтра", 0, 1, 0},         {"Послезавтра", 0, 2, 0},
    {"Через 3 дня", 0, 3, 0},      {"Через 5 дней", 0, 5, 0},   {"Через неделю", 0, 7, 0},
    {"Через 2 недели", 0, 14, 0},  {"Через 1 месяц", 0, 0, 1},
};
// Rows 0 to 6 of the table fill the left column and 7 to 13 the right one. Inserting a preset
// shifts the split, so this number and kReminderPresetCount must be changed together with the
// table.
constexpr int kFirstColumnCount = 7;

// Gives a null pixmap when there is no image list or the frame has no image, so a label simply
// stays blank.
QPixmap FramePixmap(const QString &strip, int frame) {
  TImageList *images = GetResImageList();
  if (!images) return QPixmap();
  const QImage image = images->Image(GetResImageIndex(strip, frame));
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

TWTButton *MakeButton(QWidget *parent, const QString &caption) {
  auto *button = new TWTButton(parent);
  button->setText(caption);
  // The width is measured from the caption, so the caption has to be set before this line.
  button->resize(button->GetAutoWidth(), kButtonHeight);
  return button;
}

// The picture goes on before the first measuring: the button keeps the width it measured
// until its caption or font changes, so a picture added later would cut the caption.
TWTButton *MakeDeleteButton(QWidget *parent, const QString &caption) {
  auto *button = new TWTButton(parent);
  button->setText(caption);
  button->SetImages(GetResImageList());
  button->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
  button->resize(button->GetAutoWidth(), kButtonHeight);
  return button;
}

}  // namespace

TMonthCalendarH::TMonthCalendarH(QWidget *Parent) : QCalendarWidget(Parent) {
  // The traders read Russian whatever the system locale says; the week starts on Monday.
  setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  setFirstDayOfWeek(Qt::Monday);
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}

// ---------------------------------------------------------------------------------------
// TPanelRemindDropDown

std::int64_t TPanelRemindDropDown::PresetTime(int Index, const QDateTime &Now) {
  // An index outside the table is pulled to the nearest end: -1 acts as the first preset and 14 as
  // the last.
  const TPreset &preset = kPresets[std::clamp(Index, 0, kReminderPresetCount - 1)];
  const std::int64_t now = LocalSecondsOf(Now);
  if (preset.Minutes > 0) {
    const std::int64_t t = now + preset.Minutes * 60LL;
    // Cuts the time down to a whole minute. With now = 1000 and 15 minutes, t is 1900, the
    // remainder is 40 and the result 1860. Adding 60 before the second modulo keeps the remainder
    // non-negative for a negative t too: -10 gives 50, hence -60.
    return t - ((t % 60) + 60) % 60;
  }
  // addMonths keeps the day of the month where it can and otherwise takes the last day, so one
  // month after 31 January is the last day of February.
  const QDate day =
      preset.Months > 0 ? Now.date().addMonths(preset.Months) : Now.date().addDays(preset.Days);
  return LocalSecondsOf(QDateTime(day, QTime(6, 0)));
}

QString TPanelRemindDropDown::PresetCaption(int Index) {
  return QString::fromUtf8(kPresets[std::clamp(Index, 0, kReminderPresetCount - 1)].Caption);
}

TPanelRemindDropDown::TPanelRemindDropDown(TReminderCmp *Owner) : owner_(Owner) {
  setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  int columnBottom = 0;
  for (int i = 0; i < kReminderPresetCount; ++i) {
    const int column = i < kFirstColumnCount ? 0 : 1;
    const int row = column == 0 ? i : i - kFirstColumnCount;
    auto *button = MakeButton(this, PresetCaption(i));
    // Button 8, for example, is column 1, row 1, which puts it at x = 140 and y = 5 + 25 = 30.
    button->setGeometry(5 + column * kColumnStep, 5 + row * (kButtonHeight + kPresetGap),
                        kPresetWidth, kButtonHeight);
    button->setFocusPolicy(Qt::TabFocus);
    // The time is worked out at the click, not when the panel is built, so a panel left open for
    // ten minutes still counts its 15 minutes from the click.
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, i] { Apply(PresetTime(i, BlinkerNow())); });
    presets_.push_back(button);
    columnBottom = std::max(columnBottom, button->geometry().bottom());
  }

  calendar_ = new TMonthCalendarH(this);
  calendar_->adjustSize();
  const int calendarLeft = 5 + kColumnStep + kPresetWidth + 5;
  calendar_->move(calendarLeft, 5);
  timeEdit_ = new TWTDateEditWithBtn(this);
  timeEdit_->SetDropDownRows(24);
  timeEdit_->resize(60, timeEdit_->sizeHint().height());
  timeLabel_ = new QLabel(QStringLiteral("Время"), this);
  timeLabel_->adjustSize();
  textEdit_ = new TFSEdit(this);
  textEdit_->SetEmptyCaption(QStringLiteral("Текст напоминания"));
  textEdit_->setMaxLength(kMaxReminderText);
  clearButton_ = MakeDeleteButton(this, QStringLiteral("Не напоминать"));
  closeButton_ = MakeButton(this, QStringLiteral("Закрыть"));
  okButton_ = MakeButton(this, QStringLiteral("OK"));
  okButton_->setDefault(true);
  // OK is widened to at least the width of the close button. This has to happen before bottomRow
  // is summed, because that sum uses the final button widths.
  okButton_->resize(std::max(okButton_->width(), closeButton_->width()), kButtonHeight);
  notice_ = new TBrdPanel(this);
  notice_->SetBorderSides(kAllSides);
  notice_->SetFrameColor(clRed);
  notice_->SetColor(clInfoBk);
  notice_->SetCaption(QStringLiteral("Время напоминания истекло"));
  // The bottom row holds the notice whole between its buttons: a calendar with short
  // day names alone left it "Время напоминания ис...".
  const int bottomRow = 5 + clearButton_->width() + 5 + GetTextWidth(font(), notice_->Caption()) +
                        12 + 5 + okButton_->width() + 5 + closeButton_->width();
  // The calendar's right edge sets the right edge of everything below, so it is widened before the
  // time edit, the text and the buttons are placed.
  if (calendarLeft + calendar_->width() < bottomRow)
    calendar_->resize(bottomRow - calendarLeft, calendar_->height());

  // QRect::right() and bottom() are x + width - 1 and y + height - 1, hence the + 1 here and
  // further down. The 60 is the width given to the time edit above; it lines up the two right
  // edges.
  timeEdit_->move(calendar_->geometry().right() + 1 - 60, calendar_->geometry().bottom() + 1 + 10);
  timeLabel_->move(timeEdit_->x() - 8 - timeLabel_->width(),
                   timeEdit_->y() + (timeEdit_->height() - timeLabel_->height()) / 2);

  const int right = calendar_->geometry().right() + 1;
  // The text line starts below the taller side, be it the preset columns or the calendar with its
  // time edit.
  const int textTop = std::max(columnBottom, timeEdit_->geometry().bottom()) + 1 + 8;
  textEdit_->setGeometry(5, textTop, right - 5, textEdit_->sizeHint().height());

  const int rowTop = textEdit_->geometry().bottom() + 1 + 8;
  clearButton_->move(5, rowTop);
  closeButton_->move(right - closeButton_->width(), rowTop);
  okButton_->move(closeButton_->x() - 5 - okButton_->width(), rowTop);
  const int noticeLeft = clearButton_->geometry().right() + 1 + 5;
  // The notice takes the space left between the clear and OK buttons; the lower bound of 0
  // prevents a negative width.
  notice_->setGeometry(noticeLeft, rowTop, std::max(0, okButton_->x() - 5 - noticeLeft),
                       kButtonHeight);
  notice_->hide();
  resize(right + 5 + kBorder, rowTop + kButtonHeight + 5 + kBorder);

  // What the panel shows: the reminder, or a proposal a little ahead of now.
  QDateTime shown;
  // A stored time of 0 means that no reminder is set.
  if (owner_->Time() != 0) {
    shown = LocalDateTimeOf(owner_->Time());
  } else {
    const QDateTime now = BlinkerNow();
    // Seconds are dropped before the offset is added, so the proposal has whole minutes if
    // DefaultOffset does: 10:07:42 plus 600 seconds gives 10:17:00.
    shown = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()))
                .addSecs(owner_->DefaultOffset());
  }
  calendar_->setSelectedDate(shown.date());
  // The edit takes a fraction of a day: 06:00 is 21600000 ms, so 0.25.
  timeEdit_->SetTimeValue(shown.time().msecsSinceStartOfDay() / 86400000.0);
  QString text = owner_->Text();
  // The selected text is offered only for a new reminder without a text. An existing reminder
  // keeps its text even if that is empty.
  if (owner_->Time() == 0 && text.isEmpty()) GetActiveSelText(text);
  textEdit_->setText(text.left(kMaxReminderText));

  // Connected only after the initial date and time are in place, so filling the controls does not
  // trigger these handlers. The call at the end of the constructor sets the first state of the
  // notice and OK.
  QObject::connect(calendar_, &QCalendarWidget::clicked, this, [this] { CheckExpired(); });
  QObject::connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { CheckExpired(); });
  timeEdit_->OnChange = [this](QObject *) { CheckExpired(); };
  QObject::connect(okButton_, &QPushButton::clicked, this,
                   [this] { Apply(LocalSecondsOf(ChosenTime())); });
  QObject::connect(clearButton_, &QPushButton::clicked, this, [this] {
    owner_->Clear();
    CloseParentForm(this, mrOk);
  });
  QObject::connect(closeButton_, &QPushButton::clicked, this,
                   [this] { CloseParentForm(this, mrCancel); });
  expiryTimer_ = new QTimer(this);
  expiryTimer_->setSingleShot(true);
  QObject::connect(expiryTimer_, &QTimer::timeout, this, [this] { CheckExpired(); });
  expiryTimer_->start(kExpiryRecheckMs);
  CheckExpired();
}

TPanelRemindDropDown::~TPanelRemindDropDown() {
  // The callback captures this panel, while the edit is a child widget that outlives this
  // destructor body and is deleted later by the QWidget base. Clearing it stops a late change from
  // reaching a half-destroyed panel.
  timeEdit_->OnChange = nullptr;
}

void TPanelRemindDropDown::showEvent(QShowEvent *Event) {
  TDropPanel::showEvent(Event);
  timeEdit_->setFocus();
}

QDateTime TPanelRemindDropDown::ChosenTime() const {
  const TTime time = timeEdit_->GetTimeValue();
  // Rounding absorbs the small error of a day fraction, so 0.25 gives exactly 21600 seconds. The
  // clamp keeps the value within one day; 1.0 means midnight at the end of the selected date.
  const int seconds = static_cast<int>(std::lround(std::clamp(time, 0.0, 1.0) * 86400.0));
  return QDateTime(calendar_->selectedDate(), QTime(0, 0)).addSecs(seconds);
}

void TPanelRemindDropDown::CheckExpired() {
  // The comparison is strict, so a time equal to the current second does not count as expired yet.
  const bool expired = BlinkerNowSeconds() > LocalSecondsOf(ChosenTime());
  notice_->setVisible(expired);
  okButton_->setEnabled(!expired);
}

// Shared by OK and the preset buttons, so a preset also saves whatever stands in the text edit,
// without its outer spaces. The owner is updated before the form is told to close.
void TPanelRemindDropDown::Apply(std::int64_t Time) {
  owner_->SetReminder(textEdit_->text().trimmed(), Time);
  CloseParentForm(this, mrOk);
}

// ---------------------------------------------------------------------------------------
// TAttentionOnPanel

TAttentionOnPanel::TAttentionOnPanel(TAttentionOnCmp *Owner) : owner_(Owner) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorToQColor(0xEDF0F1));
  setPalette(palette);

  struct TChoice {
    const char *Caption;
    int Level;
    int Frame;
  };
  // Listed from top to bottom with falling levels, so radios_[i] stands for level 3 - i. Radio and
  // ChosenLevel rely on this order.
  constexpr TChoice kChoices[3] = {{"Пометка", 3, 6}, {"Важно!", 2, 4}, {"Не забыть!", 1, 2}};
  const int width = 8 * fontMetrics().horizontalAdvance(u'W');
  const int imageWidth = 16 + 4;
  int y = 6;
  // Without a mark the level is 0, which no button has, so the lowest choice in the column order,
  // level 3, is preselected.
  const int current = Owner->MarkLevel() == 0 ? 3 : Owner->MarkLevel();
  for (int i = 0; i < 3; ++i) {
    auto *radio = new QRadioButton(QString::fromUtf8(kChoices[i].Caption), this);
    radio->adjustSize();
    radio->setGeometry(6 + imageWidth, y, width, radio->height());
    auto *image = new QLabel(this);
    image->setPixmap(FramePixmap(QStringLiteral("BTN_ATTENTION_ON"), kChoices[i].Frame));
    image->setGeometry(6, y + (radio->height() - 16) / 2, 16, 16);
    radio->setChecked(kChoices[i].Level == current);
    // Lets eventFilter see double clicks on the button, which then choose and confirm in one step.
    radio->installEventFilter(this);
    radios_[i] = radio;
    y += radio->height() + 3;
  }
  // The loop adds a gap of 3 after the last button as well; it is taken off here so that the text
  // box ends level with the buttons.
  const int columnBottom = y - 3;

  edit_ = new TWTRichEdit(this);
  edit_->setAcceptRichText(false);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->SetAutoUrlDetect(true);
  edit_->setGeometry(radios_[0]->geometry().right() + 1 + 6, 6, 250, columnBottom - 6);
  // Paired with UnregisterRichControl in the destructor.
  RegisterRichControl(edit_);
  QString text = Owner->MarkText();
  if (Owner->MarkLevel() == 0 && text.isEmpty()) GetActiveSelText(text);
  edit_->setPlainText(text);

  const int right = edit_->geometry().right() + 1;
  const int rowTop = columnBottom + 12;
  deleteButton_ = MakeDeleteButton(this, QStringLiteral("Удалить пометку"));
  deleteButton_->move(6, rowTop);
  cancelButton_ = MakeButton(this, QStringLiteral("Отмена"));
  okButton_ = MakeButton(this, QStringLiteral("OK"));
  // Both buttons get the wider of the two widths, and OK is then placed leftwards from the cancel
  // button.
  const int buttonWidth = std::max(cancelButton_->width(), okButton_->width());
  cancelButton_->setGeometry(right - buttonWidth, rowTop, buttonWidth, kButtonHeight);
  okButton_->setGeometry(cancelButton_->x() - 6 - buttonWidth, rowTop, buttonWidth, kButtonHeight);
  resize(right + 6, rowTop + kButtonHeight + 6);

  QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] {
    owner_->ClearMark();
    CloseParentForm(this, mrOk);
  });
  QObject::connect(okButton_, &QPushButton::clicked, this, [this] { Accept(); });
  QObject::connect(cancelButton_, &QPushButton::clicked, this,
                   [this] { CloseParentForm(this, mrCancel); });
}

TAttentionOnPanel::~TAttentionOnPanel() {
  // Done in the destructor body, while the edit still exists; as a child widget it is deleted
  // afterwards by the base class.
  UnregisterRichControl(edit_);
}

QRadioButton *TAttentionOnPanel::Radio(int Level) const {
  // Level 3 maps to slot 0, 2 to slot 1 and 1 to slot 2. A level outside 1 to 3, such as 0 for no
  // mark, gives null.
  return Level >= 1 && Level <= 3 ? radios_[3 - Level] : nullptr;
}

int TAttentionOnPanel::ChosenLevel() const {
  if (radios_[2]->isChecked()) return 1;
  if (radios_[1]->isChecked()) return 2;
  // Also the answer when no button is checked.
  return 3;
}

void TAttentionOnPanel::Accept() {
  owner_->SetMark(ChosenLevel(), edit_->toPlainText(), true);
  CloseParentForm(this, mrOk);
}

bool TAttentionOnPanel::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::MouseButtonDblClick) {
    for (QRadioButton *radio : radios_) {
      if (Watched != radio) continue;
      // The button is checked first because Accept reads the level from the buttons. Returning
      // true keeps the double click from the radio button itself.
      radio->setChecked(true);
      GuardBoundary("TAttentionOnPanel.RadioDblClick", [this] { Accept(); });
      return true;
    }
  }
  return TDropPanel::eventFilter(Watched, Event);
}
