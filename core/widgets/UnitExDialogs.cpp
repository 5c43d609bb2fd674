/*
 * Builds message boxes and a one-line text prompt with Russian captions, keeps windows within the
 * monitors' work areas, and ties a non-blocking form to its owner window. Boxes are assembled in
 * MakeMessageBox, which stores a modal result on each requested button as a property;
 * RunExMessageDialog runs the box and reads that property back from the clicked button. Where a
 * box goes is captured as a screen rectangle at creation and applied by an event filter when it is
 * shown, through FitRectToWorkArea. A translator, held once per application object, supplies
 * Russian texts to Qt's own dialogs and has to be installed after that object exists.
 */
#include "core/widgets/UnitExDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include <cmath>
#include <cstdlib>

namespace {

// The set of requested buttons carries no order, so this array fixes the order in which they are
// added; QMessageBox then arranges them by role. A button missing here would be silently left out
// of the box.
constexpr TMsgDlgBtn kButtonOrder[] = {mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                       mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};

struct TButtonInfo {
  QMessageBox::ButtonRole role;
  int modalResult;
};

// The role steers where Qt puts the button, the modal result is what the caller gets back. Help
// maps to mrNone, so callers see it as no decision.
TButtonInfo ButtonInfo(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return {QMessageBox::YesRole, mrYes};
    case mbNo:
      return {QMessageBox::NoRole, mrNo};
    case mbOK:
      return {QMessageBox::AcceptRole, mrOk};
    case mbCancel:
      return {QMessageBox::RejectRole, mrCancel};
    case mbAbort:
      return {QMessageBox::RejectRole, mrAbort};
    case mbRetry:
      return {QMessageBox::AcceptRole, mrRetry};
    case mbIgnore:
      return {QMessageBox::AcceptRole, mrIgnore};
    case mbAll:
      return {QMessageBox::YesRole, mrAll};
    case mbNoToAll:
      return {QMessageBox::NoRole, mrNoToAll};
    case mbYesToAll:
      return {QMessageBox::YesRole, mrYesToAll};
    case mbHelp:
      return {QMessageBox::HelpRole, mrNone};
    case mbClose:
      return {QMessageBox::RejectRole, mrClose};
  }
  return {QMessageBox::AcceptRole, mrOk};
}

constexpr const char *kModalResultProperty = "ovantModalResult";

// Qt's own dialogs take their texts from these contexts: the standard buttons from
// "QPlatformTheme", the colour dialog of the options pages from "QColorDialog", the
// file dialogs (sounds, shortcuts, saved messages) from the file dialog's three.
class TRussianDialogTexts : public QTranslator {
 public:
  // A null string means "not translated here": Qt then asks the other installed translators and
  // finally shows the source text. value() yields an empty table for an unknown context, so both
  // kinds of miss end that way.
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    if (context == nullptr || sourceText == nullptr) return {};
    return Texts().value(QByteArray(context)).value(QByteArray(sourceText));
  }
  // The base class calls itself empty while no translation file is loaded, and installTranslator
  // then announces no language change. The texts here come from a table, so it has to say
  // otherwise.
  bool isEmpty() const override { return false; }

 private:
  using TTable = QHash<QByteArray, QString>;

  // Built once, on first use. Keys must equal Qt's source texts byte for byte, ampersands and line
  // breaks included, or the lookup misses and the text stays untranslated. Markers such as %1 must
  // be kept in the translation, because Qt fills them in afterwards.
  static const QHash<QByteArray, TTable> &Texts() {
    static const QHash<QByteArray, TTable> kTexts = {
        {"QPlatformTheme",
         {
             {"OK", QStringLiteral("ОК")},
             {"Cancel", QStringLiteral("Отмена")},
             {"&Yes", QStringLiteral("&Да")},
             {"&No", QStringLiteral("&Нет")},
             {"Yes to &All", QStringLiteral("Да для &всех")},
             {"N&o to All", QStringLiteral("Н&ет для всех")},
             {"Abort", QStringLiteral("Прервать")},
             {"Retry", QStringLiteral("Повторить")},
             {"Ignore", QStringLiteral("Пропустить")},
             {"Close", QStringLiteral("Закрыть")},
             {"Help", QStringLiteral("Справка")},
             {"Save", QStringLiteral("Сохранить")},
             {"Save All", QStringLiteral("Сохранить все")},
             {"Open", QStringLiteral("Открыть")},
             {"Apply", QStringLiteral("Применить")},
             {"Discard", QStringLiteral("Не сохранять")},
             {"Reset", QStringLiteral("Сбросить")},
             {"Restore Defaults", QStringLiteral("По умолчанию")},
         }},
        {"QColorDialog",
         {
             {"Select Color", QStringLiteral("Выбор цвета")},
             {"&Basic colors", QStringLiteral("&Основные цвета")},
             {"&Custom colors", QStringLiteral("&Дополнительные цвета")},
             {"&Add to Custom Colors", QStringLiteral("Добавить в допол&нительные")},
             {"&Pick Screen Color", QStringLiteral("&Взять цвет с экрана")},
             {"Cursor at %1, %2\nPress ESC to cancel",
              QStringLiteral("Указатель в %1, %2\nEsc — отмена")},
             {"Hu&e:", QStringLiteral("&Тон:")},
             {"&Sat:", QStringLiteral("&Насыщ.:")},
             {"&Val:", QStringLiteral("&Ярк.:")},
             {"&Red:", QStringLiteral("&Красный:")},
             {"&Green:", QStringLiteral("&Зелёный:")},
             {"Bl&ue:", QStringLiteral("&Синий:")},
             {"A&lpha channel:", QStringLiteral("&Прозрачность:")},
             {"&HTML:", QStringLiteral("&HTML:")},
         }},
        {"QFileDialog",
         {
             {"Look in:", QStringLiteral("Папка:")},
             {"File &name:", QStringLiteral("&Имя файла:")},
             {"Files of type:", QStringLiteral("Тип файлов:")},
             {"Directory:", QStringLiteral("Папка:")},
             {"&Open", QStringLiteral("&Открыть")},
             {"&Save", QStringLiteral("&Сохранить")},
             {"&Choose", QStringLiteral("&Выбрать")},
             {"Open", QStringLiteral("Открыть")},
             {"Save As", QStringLiteral("Сохранить как")},
             {"Find Directory", QStringLiteral("Выбор папки")},
             {"All Files (*)", QStringLiteral("Все файлы (*)")},
             {"Directories", QStringLiteral("Папки")},
             {"Back", QStringLiteral("Назад")},
             {"Go back", QStringLiteral("Назад")},
             {"Forward", QStringLiteral("Вперёд")},
             {"Go forward", QStringLiteral("Вперёд")},
             {"Parent Directory", QStringLiteral("Наверх")},
             {"Go to the parent directory", QStringLiteral("В папку выше")},
             {"Create New Folder", QStringLiteral("Новая папка")},
             {"Create a New Folder", QStringLiteral("Создать папку")},
             {"List View", QStringLiteral("Список")},
             {"Change to list view mode", QStringLiteral("Показать списком")},
             {"Detail View", QStringLiteral("Таблица")},
             {"Change to detail view mode", QStringLiteral("Показать таблицей")},
             {"Sidebar", QStringLiteral("Места")},
             {"List of places and bookmarks", QStringLiteral("Места и закладки")},
             {"Files", QStringLiteral("Файлы")},
             {"Recent Places", QStringLiteral("Недавние места")},
             {"New Folder", QStringLiteral("Новая папка")},
             {"&New Folder", QStringLiteral("&Новая папка")},
             {"&Rename", QStringLiteral("&Переименовать")},
             {"&Delete", QStringLiteral("&Удалить")},
             {"Show &hidden files", QStringLiteral("Показывать с&крытые файлы")},
             {"Remove", QStringLiteral("Убрать")},
             {"Are you sure you want to delete '%1'?", QStringLiteral("Удалить «%1»?")},
             {"Could not delete directory.", QStringLiteral("Не удалось удалить папку.")},
             {"%1 already exists.\nDo you want to replace it?",
              QStringLiteral("%1 уже существует.\nЗаменить?")},
             {"%1\nFile not found.\nPlease verify the correct file name was given.",
              QStringLiteral("%1\nФайл не найден.\nПроверьте имя файла.")},
             {"%1\nDirectory not found.\nPlease verify the correct directory name was given.",
              QStringLiteral("%1\nПапка не найдена.\nПроверьте имя папки.")},
         }},
        {"QFileSystemModel",
         {
             {"Name", QStringLiteral("Имя")},
             {"Size", QStringLiteral("Размер")},
             {"Type", QStringLiteral("Тип")},
             {"Date Modified", QStringLiteral("Изменён")},
             {"Computer", QStringLiteral("Компьютер")},
             {"My Computer", QStringLiteral("Мой компьютер")},
         }},
        {"QAbstractFileIconProvider",
         {
             {"Drive", QStringLiteral("Диск")},
             {"Folder", QStringLiteral("Папка")},
             {"File", QStringLiteral("Файл")},
             {"%1 File", QStringLiteral("Файл %1")},
         }},
    };
    return kTexts;
  }
};

// Runs while the application object is being constructed, so Qt's dialogs are covered even if no
// function of this unit is called first.
void InstallTextsAtStart() {
  InstallRussianDialogTexts();
}
Q_COREAPP_STARTUP_FUNCTION(InstallTextsAtStart)

// Windows use their frame for placement; "half the difference" truncates toward zero.
QPoint CentredOver(const QRect &over, const QSize &size) {
  // A window 300 wide over a rectangle at 100 with width 400 lands at 100 + 100 / 2 = 150. One 501
  // wide gives -101 / 2 = -50 and lands at 50, sticking out on both sides.
  return {over.left() + (over.width() - size.width()) / 2,
          over.top() + (over.height() - size.height()) / 2};
}

QRect GlobalRect(const QWidget *widget) {
  // A window's frame geometry is already in screen coordinates; a child's geometry is relative to
  // its parent and has to be mapped.
  if (widget->isWindow()) return widget->frameGeometry();
  return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Over an owner at the screen's edge the window still stands wholly on the screen.
void MoveCentredOver(QWidget *window, const QRect &over) {
  // The frame size is used because move() positions a window by its frame; with the client size
  // the title bar and borders would push it off centre.
  QRect place(CentredOver(over, window->frameGeometry().size()), window->frameGeometry().size());
  bool moved = false;
  FitRectToWorkArea(place, moved);
  window->move(place.topLeft());
}

// Under the rectangle, centred on it; above it where the work area ends below; over it
// where neither has room.
void MoveBelow(QWidget *window, const QRect &clear) {
  constexpr int kGap = 4;
  const QSize size = window->frameGeometry().size();
  const int left = clear.left() + (clear.width() - size.width()) / 2;
  // Tries below first, then above. QRect::bottom() is the last row inside, hence the + 1: a
  // rectangle at top 100 with height 50 ends at 149, so the window goes to 154; above it, a window
  // 80 high goes to 100 - 4 - 80 = 16.
  for (const int top : {clear.bottom() + 1 + kGap, clear.top() - kGap - size.height()}) {
    const QRect place(QPoint(left, top), size);
    for (const QRect &area : MonitorWorkAreas()) {
      // The full height must fit in this work area, since a vertical shift could push the window
      // back over the rectangle that is to stay visible.
      if (area.top() > place.top() || area.bottom() < place.bottom()) continue;
      // Skips monitors that the rectangle does not reach horizontally; otherwise a neighbouring
      // screen with enough height could take the window away from it.
      if (area.left() >= clear.right() || area.right() <= clear.left()) continue;
      QRect fitted = place;
      bool moved = false;
      // Fits against this one area instead of all of them. The height is known to fit, so for a
      // window overlapping the area the shift is purely sideways.
      FitRectToWorkArea(fitted, moved, {area});
      window->move(fitted.topLeft());
      return;
    }
  }
  MoveCentredOver(window, clear);
}

// A dialog knows its final size only once it is shown; the placing waits for that.
class TPlaceOnShow : public QObject {
 public:
  // below: clear of the rectangle rather than centred over it.
  TPlaceOnShow(QWidget *dialog, QRect over, bool below) : QObject(dialog), over_(over), below_(below) {
    // The dialog is the parent, so the filter is deleted with it and needs no other owner.
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      auto *dialog = static_cast<QWidget *>(watched);
      // The filter runs before the dialog's own show handling. The move marks the position as
      // explicit, which keeps QDialog from centring itself over its parent afterwards.
      if (below_) MoveBelow(dialog, over_);
      else MoveCentredOver(dialog, over_);
    }
    // The event must go on to the dialog, which still has to do its own work on being shown.
    return false;
  }

 private:
  // A copy taken at creation: if the owner moves before the dialog is shown, the old place is
  // used.
  QRect over_;
  bool below_;
};

// Takes any widget as owner but parents the box to its top-level window. A null over adds no
// placing, which leaves the position to Qt or to the caller; the rectangle is copied, so it may be
// a local of the caller.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget *owner, const QRect *over, const QString &text,
                                            TMsgDlgType type, TMsgDlgButtons buttons,
                                            bool below = false) {
  InstallRussianDialogTexts();
  auto box = std::make_unique<QMessageBox>(owner != nullptr ? owner->window() : nullptr);
  box->setWindowTitle(MsgDlgCaption(type));
  box->setText(text);
  // Message text may contain characters such as < and &; with the default automatic detection Qt
  // could render it as markup.
  box->setTextFormat(Qt::PlainText);
  switch (type) {
    case mtWarning:
      box->setIcon(QMessageBox::Warning);
      break;
    case mtError:
      box->setIcon(QMessageBox::Critical);
      break;
    case mtInformation:
      box->setIcon(QMessageBox::Information);
      break;
    case mtConfirmation:
      box->setIcon(QMessageBox::Question);
      break;
    case mtCustom:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  QHash<TMsgDlgBtn, QAbstractButton *> made;
  for (TMsgDlgBtn b : kButtonOrder) {
    if (!(buttons & MsgButtons(b))) continue;
    const TButtonInfo info = ButtonInfo(b);
    QPushButton *button = box->addButton(MsgDlgButtonCaption(b), info.role);
    // For buttons added with a custom role exec() does not return a usable code, so the result
    // travels on the button itself.
    button->setProperty(kModalResultProperty, info.modalResult);
    made.insert(b, button);
  }
  // An empty request still gives a box that can be answered. This OK carries no result property,
  // which RunExMessageDialog reads as mrOk.
  if (made.isEmpty())
    made.insert(mbOK, box->addButton(MsgDlgButtonCaption(mbOK), QMessageBox::AcceptRole));
  // The first match takes Enter: Yes, No and Cancel together give Yes here and Cancel in the
  // Escape loop below.
  for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry}) {
    if (made.contains(b)) {
      box->setDefaultButton(static_cast<QPushButton *>(made.value(b)));
      break;
    }
  }
  // The Escape button also answers for closing the window. With OK alone, closing therefore counts
  // as OK. When none of these three is present, as with Abort, Retry and Ignore, Qt picks by its
  // own rules, here the one button with the reject role.
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
    if (made.contains(b)) {
      box->setEscapeButton(made.value(b));
      break;
    }
  }
  if (over != nullptr) new TPlaceOnShow(box.get(), *over, below);
  return box;
}

// Rounds to nearest, halves away from zero: 38 * 7 / 4 = 66.5 gives 67. Going through double keeps
// the product from overflowing int; the denominator must not be zero.
int MulDiv(int number, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

// Empty rectangles count as 0, because two negative sides would otherwise multiply to a positive
// area. The product is 64-bit to avoid overflow.
std::int64_t Area(const QRect &r) {
  return r.isEmpty() ? 0 : static_cast<std::int64_t>(r.width()) * r.height();
}

}  // namespace

// Captions for the buttons created in this unit; an ampersand marks the access key. Qt's own
// dialogs take theirs from the "QPlatformTheme" table above, so a change of wording has to be made
// in both places.
QString MsgDlgButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return QStringLiteral("&Да");
    case mbNo:
      return QStringLiteral("&Нет");
    case mbOK:
      return QStringLiteral("ОК");  // Cyrillic letters, as every dialog shows them
    case mbCancel:
      return QStringLiteral("Отмена");
    case mbAbort:
      return QStringLiteral("&Прервать");
    case mbRetry:
      return QStringLiteral("&Повторить");
    case mbIgnore:
      return QStringLiteral("Про&пустить");
    case mbAll:
      return QStringLiteral("&Все");
    case mbNoToAll:
      return QStringLiteral("Н&ет для всех");
    case mbYesToAll:
      return QStringLiteral("Да для &всех");
    case mbHelp:
      return QStringLiteral("&Справка");
    case mbClose:
      return QStringLiteral("&Закрыть");
  }
  return {};
}

// A custom box has no heading of its own and falls through to the application's display name.
QString MsgDlgCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QStringLiteral("Предупреждение");
    case mtError:
      return QStringLiteral("Ошибка");
    case mtInformation:
      return QStringLiteral("Информация");
    case mtConfirmation:
      return QStringLiteral("Подтверждение");
    case mtCustom:
      break;
  }
  return QGuiApplication::applicationDisplayName();
}

// Can be called any number of times: it does nothing while the translator is installed, and
// nothing before an application object exists, so a later call can still succeed.
void InstallRussianDialogTexts() {
  static TRussianDialogTexts *installed = nullptr;
  if (installed != nullptr || QCoreApplication::instance() == nullptr) return;
  // Owned by the application object, so it goes when the application goes.
  installed = new TRussianDialogTexts;
  installed->setParent(QCoreApplication::instance());
  // Clears the pointer when the application object takes the translator with it; a second
  // application object in the same process then gets a new one instead of a dangling pointer.
  QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
  QCoreApplication::installTranslator(installed);
}

// Hands the box to the caller unshown, so it can be adjusted before RunExMessageDialog. With a
// form, the box will be centred over the form's top-level window as it stands now.
std::unique_ptr<QMessageBox> CreateExMessageDialog(QWidget *form, const QString &text,
                                                   TMsgDlgType type, TMsgDlgButtons buttons) {
  if (form == nullptr) return MakeMessageBox(nullptr, nullptr, text, type, buttons);
  const QRect over = GlobalRect(form->window());
  return MakeMessageBox(form, &over, text, type, buttons);
}

int RunExMessageDialog(QMessageBox &box) {
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  // No button is reported when the box was closed without an Escape button; that counts as
  // cancelling.
  if (clicked == nullptr) return mrCancel;
  const QVariant result = clicked->property(kModalResultProperty);
  // A button without the property, such as the fallback OK, counts as mrOk.
  return result.isValid() ? result.toInt() : mrOk;
}

int ExMessageDlg(QWidget *form, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) {
  // The temporary unique_ptr lives until the end of this full expression, so the box outlasts its
  // modal loop and is destroyed before the result is returned.
  return RunExMessageDialog(*CreateExMessageDialog(form, text, type, buttons));
}

// Places the box clear of the form's window so that its contents stay readable while the question
// is open; without a form there is nothing to avoid and the plain variant is used.
int ExMessageDlgBelow(QWidget *form, const QString &text, TMsgDlgType type,
                      TMsgDlgButtons buttons) {
  if (form == nullptr) return ExMessageDlg(nullptr, text, type, buttons);
  const QRect clear = GlobalRect(form->window());
  return RunExMessageDialog(*MakeMessageBox(form, &clear, text, type, buttons, true));
}

int ExMessageDlgFor(QWidget *control, const QString &text, TMsgDlgType type,
                    TMsgDlgButtons buttons) {
  if (control == nullptr) return ExMessageDlg(nullptr, text, type, buttons);
  // Centres over the control itself, whereas ExMessageDlg would use the whole window around it.
  const QRect over = GlobalRect(control);
  return RunExMessageDialog(*MakeMessageBox(control, &over, text, type, buttons));
}

int ExWarningFor(QObject *control, const QString &text) {
  // Accepts any QObject, such as a signal's sender; null or something other than a widget gives a
  // box without an owner.
  auto *widget = qobject_cast<QWidget *>(control);
  return ExMessageDlg(widget != nullptr ? widget->window() : nullptr, text, mtWarning,
                      MsgButtons(mbOK));
}

bool ExInputQuery(QWidget *form, const QString &caption, const QString &prompt, QString &value) {
  InstallRussianDialogTexts();
  QDialog dialog(form != nullptr ? form->window() : nullptr,
                 Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  dialog.setWindowTitle(caption);
  // The layout is in dialog units, a quarter of the average character width and an eighth of its
  // height, so it follows the font. With characters of 7 by 16 pixels, dx(164) is 287 and dy(14)
  // is 28.
  const QSize units = GetAverageCharSize(QFontMetrics(dialog.font()));
  const auto dx = [&](int n) { return MulDiv(n, units.width(), 4); };
  const auto dy = [&](int n) { return MulDiv(n, units.height(), 8); };

  auto *label = new QLabel(prompt, &dialog);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  const int labelWidth = dx(164);
  // A wrapped prompt can need several lines at this width, and everything below is positioned from
  // the label's bottom edge.
  const int labelHeight = std::max(label->heightForWidth(labelWidth), label->sizeHint().height());
  label->setGeometry(dx(8), dy(8), labelWidth, labelHeight);

  auto *edit = new QLineEdit(&dialog);
  // Set before the text, so a longer initial value is cut to 255 characters and OK returns the cut
  // text.
  edit->setMaxLength(255);
  edit->setText(value);
  edit->selectAll();
  edit->setGeometry(label->x(), label->geometry().bottom() + 1 + 5, dx(164),
                    edit->sizeHint().height());

  // The gaps 5, 15 and 13 are plain pixels and do not scale with the font, unlike the dx and dy
  // sizes.
  const int buttonTop = edit->geometry().bottom() + 1 + 15;
  auto *ok = new QPushButton(MsgDlgButtonCaption(mbOK), &dialog);
  ok->setDefault(true);
  // Buttons span units 38 to 88 and 92 to 142 of a dialog 180 wide, leaving 38 on either side.
  ok->setGeometry(dx(38), buttonTop, dx(50), dy(14));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto *cancel = new QPushButton(MsgDlgButtonCaption(mbCancel), &dialog);
  cancel->setGeometry(dx(92), buttonTop, dx(50), dy(14));
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  dialog.setFixedSize(dx(180), ok->geometry().bottom() + 1 + 13);
  // Without a form the dialog is centred on the primary screen's work area; with no screen either
  // the rectangle stays empty and placing is left to Qt.
  const QRect over = form != nullptr ? GlobalRect(form->window())
                                     : (QGuiApplication::primaryScreen() != nullptr
                                            ? QGuiApplication::primaryScreen()->availableGeometry()
                                            : QRect());
  if (!over.isEmpty()) new TPlaceOnShow(&dialog, over, false);
  edit->setFocus();
  // On cancel or close the caller's value is left as it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = edit->text();
  return true;
}

// One area per screen, in the order of QGuiApplication::screens(); the index from
// GetCursorMonitorIndex refers to this order.
QList<QRect> MonitorWorkAreas() {
  QList<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  return areas;
}

void FitRectToWorkArea(QRect &rect, bool &moved) {
  FitRectToWorkArea(rect, moved, MonitorWorkAreas());
}

// Moves the rectangle, without resizing it, into the work area it overlaps most. It counts as
// fitting if it lies wholly inside a single area, so one straddling two monitors is moved onto the
// one holding its larger part.
void FitRectToWorkArea(QRect &rect, bool &moved, const QList<QRect> &workAreas) {
  // An empty rectangle leaves both arguments untouched, so callers have to initialise moved.
  if (rect.isEmpty()) return;
  moved = true;
  qsizetype best = -1;
  std::int64_t bestArea = 0;
  for (qsizetype i = 0; i < workAreas.size(); ++i) {
    const QRect inter = rect.intersected(workAreas[i]);
    if (!inter.isEmpty() && inter == rect) {
      moved = false;
      return;
    }
    if (Area(inter) > bestArea) {
      bestArea = Area(inter);
      best = i;
    }
  }
  if (workAreas.isEmpty()) return;
  const QRect area = workAreas[best < 0 ? 0 : best];
  // No overlap with any area, for example after a monitor was unplugged: the rectangle is centred
  // on the first one.
  if (best < 0) {
    rect.moveTopLeft(CentredOver(area, rect.size()));
    return;
  }
  // Exclusive right and bottom edges, as the rectangles of the desktop have them.
  const auto shift = [](int low, int size, int areaLow, int areaSize) {
    if (low < areaLow) return areaLow;
    if (low + size > areaLow + areaSize) return std::max(areaLow + areaSize - size, areaLow);
    return low;
  };
  rect.moveTo(shift(rect.left(), rect.width(), area.left(), area.width()),
              shift(rect.top(), rect.height(), area.top(), area.height()));
}

// Width and height come back unchanged. For empty bounds moved is not written, so it needs a
// starting value.
void FitBoundsToScreen(int &left, int &top, int &width, int &height, bool &moved) {
  QRect rect(left, top, width, height);
  FitRectToWorkArea(rect, moved);
  left = rect.left();
  top = rect.top();
  width = rect.width();
  height = rect.height();
}

void GetFormPlacement(const QWidget *form, bool &maximized, QRect &normal) {
  // A minimised window keeps Maximized in its state when it will be restored maximised.
  maximized = form->windowState().testFlag(Qt::WindowMaximized);
  const bool restored =
      !(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  // The geometry excludes the frame. For a maximised, minimised or full-screen window the current
  // geometry is not the one to restore, so the normal one is used unless Qt has no valid one.
  normal =
      restored || !form->normalGeometry().isValid() ? form->geometry() : form->normalGeometry();
}

int GetCursorMonitorIndex() {
  const QList<QRect> areas = MonitorWorkAreas();
  const QPoint pos = QCursor::pos();
  for (qsizetype i = 0; i < areas.size(); ++i) {
    if (areas[i].contains(pos)) return static_cast<int>(i);
  }
  // Also the result when the cursor is over a taskbar, since work areas leave that strip out.
  return -1;
}

void GetCursorWorkArea(QRect &rect) {
  const int index = GetCursorMonitorIndex();
  // The list is fetched a second time here; value() yields an empty rectangle, the same as for -1,
  // should a screen have gone in between.
  rect = index < 0 ? QRect() : MonitorWorkAreas().value(index);
}

void CenterInWorkAreaAt(const QPoint &point, const QList<QRect> &workAreas, int width, int height,
                        int &left, int &top) {
  // These zeros remain when the point lies in none of the areas. The result is not fitted: a
  // window 1000 wide on an area of 0 to 800 gets a left of -100.
  left = 0;
  top = 0;
  for (const QRect &area : workAreas) {
    if (!area.contains(point)) continue;
    const QPoint at = CentredOver(area, QSize(width, height));
    left = at.x();
    top = at.y();
    return;
  }
}

void CenterOnCursorMonitor(int width, int height, int &left, int &top) {
  CenterInWorkAreaAt(QCursor::pos(), MonitorWorkAreas(), width, height, left, top);
}

QSize GetAverageCharSize(const QFontMetrics &metrics) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The mean over the 52 Latin letters, cut to whole pixels: a total of 370 gives 7. The height is
  // that of the font's line, not of a letter.
  return {metrics.horizontalAdvance(kLetters) / 52, metrics.height()};
}

TTaskModalFormControl::TTaskModalFormControl(QWidget *owner) : QObject(owner), owner_(owner) {}

TTaskModalFormControl::~TTaskModalFormControl() {
  // Both connections are cut before the form is deleted, so its destroyed signal cannot call back
  // into this object while it is being torn down.
  Unhook();
  QObject::disconnect(destroyedConnection_);
  QObject::disconnect(finishedConnection_);
  // At this point only a box from ShowWarning is deleted; a form passed to SetForm from outside is
  // left alone.
  if (ownsDialog_ && form_ != nullptr) delete form_.data();
}

void TTaskModalFormControl::ShowWarning(const QString &text) {
  // No rectangle is passed, because SetForm does the placing itself when it shows the form.
  std::unique_ptr<QMessageBox> box =
      MakeMessageBox(owner_, nullptr, text, mtWarning, MsgButtons(mbOK));
  box->setModal(false);
  QMessageBox *raw = box.release();
  SetForm(raw);
  // Must follow SetForm, which clears the flag.
  ownsDialog_ = true;
}

// Replaces the current form; null just removes it. The previous form is deleted here whether or
// not it came from ShowWarning, so a caller must not go on using it.
void TTaskModalFormControl::SetForm(QWidget *form) {
  if (form == form_) return;
  Unhook();
  // Disconnected before the delete below, or the old form's destroyed handler would run in the
  // middle of the switch.
  QObject::disconnect(destroyedConnection_);
  QObject::disconnect(finishedConnection_);
  if (form_ != nullptr) delete form_.data();
  ownsDialog_ = false;
  form_ = form;
  if (form == nullptr) return;
  // Destroyed by anyone else: forget it. Closed: it frees itself.
  destroyedConnection_ = QObject::connect(form, &QObject::destroyed, this, [this] {
    Unhook();
    ownsDialog_ = false;
  });
  if (auto *dialog = qobject_cast<QDialog *>(form)) {
    finishedConnection_ = QObject::connect(dialog, &QDialog::finished, this, [this, dialog] {
      if (form_ != dialog) return;
      // Deletion is deferred, and another form may be set before it happens. Left connected, the
      // old dialog's destroyed signal would then unhook the new form from the owner.
      QObject::disconnect(destroyedConnection_);
      form_ = nullptr;
      ownsDialog_ = false;
      Unhook();
      // This runs inside the dialog's own signal, so deleting it directly would pull it away from
      // under the code that is still emitting.
      dialog->deleteLater();
    });
  }
  // The owner's moves and activations are followed just when it is a top-level window, and that
  // also decides whether the form is placed and shown here.
  if (owner_ != nullptr && owner_->isWindow()) {
    owner_->installEventFilter(this);
    hooked_ = true;
  }
  if (hooked_) {
    // Gives the form its size before centring, which depends on it. show() does not block, so
    // control returns to the caller with the form still open.
    form->adjustSize();
    MoveCentredOver(form, GlobalRect(owner_));
    form->show();
  }
}

void TTaskModalFormControl::Unhook() {
  // The flag makes repeated calls harmless; several paths may unhook the same form.
  if (hooked_ && owner_ != nullptr) owner_->removeEventFilter(this);
  hooked_ = false;
}

// Without flash the form is just raised and focus stays where it is; with flash it also takes the
// activation and draws attention.
void TTaskModalFormControl::BringForward(bool flash) {
  if (form_ == nullptr) return;
  form_->raise();
  if (!flash) return;
  form_->activateWindow();
  // Three flashes 50 ms apart.
  QApplication::alert(form_, 150);
}

// Makes the form act as modal to its owner without a modal loop: moving the owner keeps the form
// above it, and activating the owner passes the activation on to the form. The event itself is not
// swallowed, so the owner handles it as usual.
bool TTaskModalFormControl::eventFilter(QObject *watched, QEvent *event) {
  if (watched == owner_ && form_ != nullptr) {
    if (event->type() == QEvent::Move) BringForward(false);
    if (event->type() == QEvent::WindowActivate) BringForward(true);
  }
  return QObject::eventFilter(watched, event);
}
