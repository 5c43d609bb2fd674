/*
 * Paints flat frames over what Qt's own widgets draw and tracks, per window, whether focus and
 * accelerator cues are still hidden. The edit and the combo box let their base class paint first
 * and then lay the frame on top through PaintFlatFrame, whose result depends on the theme state
 * and the error mode. The edit also switches between the style's border and its own, so changes to
 * its colour, border or theme pass through ApplyLook. Key presses in both controls feed the cue
 * state kept on the window.
 */
#include "controls/UnitFlatStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include "controls/UnitDrawHelpers.h"
#include "controls/UnitThemeServices.h"

namespace {

constexpr TColor kErrorFrameColor = 0x0000FF;
// Dynamic property on the window that holds the bits of the cues still hidden. It is absent until
// a key first reveals one.
const char *const kUIStateProperty = "OvantUIState";
constexpr unsigned kAllCuesHidden = UISF_HIDEFOCUS | UISF_HIDEACCEL;

// A one-pixel ring just inside rect.
void FrameRectPx(QPainter &p, const QRect &r, const QColor &c) {
  // QRect's right and bottom are inclusive, so a rectangle 10 wide gets its side lines in columns
  // 0 and 9. Empty rectangles, as left by shrinking a tiny control, draw nothing.
  if (r.width() <= 0 || r.height() <= 0) return;
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

// A window without the property counts as having both cues hidden.
unsigned UIState(const QWidget *form) {
  const QVariant v = form->property(kUIStateProperty);
  return v.isValid() ? v.toUInt() : kAllCuesHidden;
}

// The QPointer turns null when the menu is deleted, so nobody is handed a dangling pointer. The
// holder does not own the menu.
QPointer<QMenu> &DefaultEditMenuHolder() {
  static QPointer<QMenu> menu;
  return menu;
}

bool Themed() {
  return ThemeServices().ThemesEnabled();
}

}  // namespace

// Only clears bits; nothing here hides a cue again. From the initial 3, Tab leaves 2 (accelerators
// still hidden) and a later Alt leaves 0.
void ShowKeyboardCues(QWidget *control, int key) {
  if (!Themed() || control == nullptr) return;
  QWidget *form = control->window();
  if (form == nullptr) return;
  unsigned clear = 0;
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      clear = UISF_HIDEFOCUS;
      break;
    case Qt::Key_Alt:
      clear = UISF_HIDEACCEL;
      break;
    default:
      return;
  }
  const unsigned state = UIState(form);
  // Once the cue is visible, further keys must not repaint the whole window each time.
  if ((state & clear) == 0) return;
  form->setProperty(kUIStateProperty, state & ~clear);
  // The state belongs to the window, so controls other than the one that got the key need
  // repainting too.
  form->update();
}

bool KeyboardCuesHidden(const QWidget *control, unsigned cue) {
  if (!Themed() || control == nullptr || control->window() == nullptr) return false;
  return (UIState(control->window()) & cue) != 0;
}

// The classic face gets the flat ring in normal mode too; with themes on only the error and custom
// modes draw. An unknown mode takes the standard flat colour.
void PaintFlatFrame(QPainter &dc, const QRect &window, bool wsBorder, TColor color,
                    TColor frameColor, int mode) {
  const bool themed = Themed();
  if (wsBorder || (themed && mode == kFrameNormal)) return;
  const TColor ring = mode == kFrameError    ? kErrorFrameColor
                      : mode == kFrameCustom ? frameColor
                                             : kFlatFrameColor;
  // Only the size of window counts; painting is in the control's own coordinates, from 0, 0.
  const QRect r(0, 0, window.width(), window.height());
  FrameRectPx(dc, r, ColorToQColor(ring));
  // Without themes, the area just inside the ring is painted over in the control's background
  // colour.
  if (!themed) {
    const QColor own = ColorToQColor(color);
    FrameRectPx(dc, r.adjusted(1, 1, -1, -1), own);
    FrameRectPx(dc, r.adjusted(2, 1, -2, -2), own);
  }
}

void DrawFrame3D(QPainter &canvas, QRect rect, TColor topColor, TColor bottomColor, int width) {
  // Right and bottom as inclusive pixel edges.
  int left = rect.left(), top = rect.top();
  int right = rect.left() + rect.width() - 1, bottom = rect.top() + rect.height() - 1;
  const QColor tc = ColorToQColor(topColor), bc = ColorToQColor(bottomColor);
  // Stops early when the rectangle is used up: 10 by 5 with width 5 gives only three rings, the
  // last one a single row.
  for (int i = 0; i < width && right >= left && bottom >= top; ++i) {
    canvas.fillRect(QRect(left, top, 1, bottom - top + 1), tc);
    // One pixel short, so the top right corner belongs to bottomColor. The bottom line is drawn
    // last at full width and takes the bottom left corner as well.
    canvas.fillRect(QRect(left, top, right - left, 1), tc);
    canvas.fillRect(QRect(right, top, 1, bottom - top + 1), bc);
    canvas.fillRect(QRect(left, bottom, right - left + 1, 1), bc);
    ++left, ++top, --right, --bottom;
  }
}

QMenu *DefaultEditPopupMenu() {
  return DefaultEditMenuHolder();
}

void SetDefaultEditPopupMenu(QMenu *menu) {
  DefaultEditMenuHolder() = menu;
}

// ---- TFSPanel

TFSPanel::TFSPanel(QWidget *parent) : QWidget(parent) {
  resize(185, 41);
}

void TFSPanel::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

void TFSPanel::SetColorByIndex(int index, TColor value) {
  if (index == 0) colorHighLight_ = value;
  if (index == 1) colorShadow_ = value;
  update();
}

// A parent that is also a TFSPanel is asked for its effective colour, so nested panels pass the
// colour down from the outermost. Other parents give the palette colour of their background role.
TColor TFSPanel::Color() const {
  const QWidget *parent = parentWidget();
  if (!parentColor_ || parent == nullptr) return color_;
  if (const auto *panel = qobject_cast<const TFSPanel *>(parent)) return panel->Color();
  return QColorToColor(parent->palette().color(parent->backgroundRole()));
}

// An explicit colour ends following the parent. SetParentColor(true) resumes it, and color_ is
// kept meanwhile.
void TFSPanel::SetColor(TColor value) {
  color_ = value;
  parentColor_ = false;
  update();
}

void TFSPanel::SetParentColor(bool value) {
  parentColor_ = value;
  update();
}

void TFSPanel::SetCaption(const QString &value) {
  if (caption_ == value) return;
  caption_ = value;
  update();
}

void TFSPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  update();
}

void TFSPanel::paintEvent(QPaintEvent *) {
  // Left alignment needs no flag of its own, being the default of the DT_ flags.
  unsigned flags = DT_SINGLELINE | DT_VCENTER;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  QPainter p(this);
  // Transparent: the parent's own painting shows through.
  if (!transparent_) p.fillRect(rect(), ColorToQColor(Color()));
  DrawFrame3D(p, rect(), colorHighLight_, colorShadow_, 1);
  if (!caption_.isEmpty()) {
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    QRect r = rect();
    DrawRusText(p, caption_, r, isEnabled(), flags);
  }
}

void TFSPanel::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The caption is drawn according to the enabled state, so it has to be painted again.
  if (event->type() == QEvent::EnabledChange) update();
}

void TFSPanel::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TFSPanel::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}

// ---- TFSEdit

TFSEdit::TFSEdit(QWidget *parent) : QLineEdit(parent) {
  // Whether the style or the edit itself draws the border depends on the theme, so the look is
  // worked out again on each change.
  connect(&ThemeServices(), &TThemeServices::ThemeChanged, this, &TFSEdit::ApplyLook);
  ApplyLook();
  // What the form loader did once the edit was built: the height of its font, and
  // the shared edit menu when the edit has none.
  resize(width(), TextHeight() + 6);
  // Read once, at construction: a default menu set later does not reach edits that already exist.
  if (popupMenu_.isNull()) popupMenu_ = DefaultEditPopupMenu();
}

bool TFSEdit::HasWindowBorder() const {
  return !ctl3D_ && borderStyle_ == bsSingle;
}

// Pixels the border takes on each side: 0 without one, 1 for the plain line of a 2-D edit, 2 for
// the 3-D look.
int TFSEdit::BorderWidth() const {
  if (borderStyle_ == bsNone) return 0;
  return HasWindowBorder() ? 1 : 2;
}

// Lets exactly one side make room for the border. A themed 3-D edit uses QLineEdit's frame with
// zero margins; otherwise that frame is off and the text margins reserve BorderWidth pixels for
// what paintEvent draws. Setters that change the border or the colour must end here.
void TFSEdit::ApplyLook() {
  const bool styleFrame = Themed() && borderStyle_ == bsSingle && !HasWindowBorder();
  setFrame(styleFrame);
  const int m = styleFrame ? 0 : BorderWidth();
  setTextMargins(m, m, m, m);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ColorToQColor(color_));
  setPalette(pal);
  update();
}

int TFSEdit::TextHeight() const {
  return QFontMetrics(font()).height();
}

// Same height rule as in the constructor: a font 13 pixels high gives 19. The minimum hint repeats
// it, so the hints agree on the height.
QSize TFSEdit::sizeHint() const {
  return QSize(QLineEdit::sizeHint().width(), TextHeight() + 6);
}

QSize TFSEdit::minimumSizeHint() const {
  return QSize(QLineEdit::minimumSizeHint().width(), TextHeight() + 6);
}

QRect TFSEdit::ClientRect() const {
  const int b = BorderWidth();
  return rect().adjusted(b, b, -b, -b);
}

void TFSEdit::SetErrorBorder(int mode) {
  if (errorBorder_ == mode) return;
  errorBorder_ = mode;
  update();
}

void TFSEdit::SetFrameColor(TColor value) {
  frameColor_ = value;
  update();
}

void TFSEdit::SetEmptyCaption(const QString &text) {
  if (emptyCaption_ == text) return;
  emptyCaption_ = text;
  // With text or focus the prompt is not visible, so a new one needs no repaint.
  if (this->text().isEmpty() && !hasFocus()) update();
}

void TFSEdit::SetEmptyCaptionColor(TColor value) {
  emptyCaptionColor_ = value;
  update();
}

void TFSEdit::SetSuffixText(const QString &text) {
  if (suffixText_ == text) return;
  suffixText_ = text;
  update();
}

void TFSEdit::SetSuffixColor(TColor value) {
  suffixColor_ = value;
  update();
}

void TFSEdit::SetSuffixGap(int value) {
  suffixGap_ = value;
  update();
}

void TFSEdit::SetColor(TColor value) {
  color_ = value;
  ApplyLook();
}

void TFSEdit::SetCtl3D(bool value) {
  ctl3D_ = value;
  ApplyLook();
}

void TFSEdit::SetBorderStyle(TBorderStyle value) {
  borderStyle_ = value;
  ApplyLook();
}

QMenu *TFSEdit::PopupMenu() const {
  return popupMenu_;
}

void TFSEdit::SetPopupMenu(QMenu *menu) {
  popupMenu_ = menu;
}

// An empty clipboard is refused before the check is asked. allow starts as true, so a check that
// leaves it alone accepts the text.
bool TFSEdit::CanPaste() const {
  if (!OnNotifyCanPaste) return true;
  QString clip;
  GetClipboardText(clip);
  if (clip.isEmpty()) return false;
  bool allow = true;
  OnNotifyCanPaste(const_cast<TFSEdit *>(this), clip, allow);
  return allow;
}

void TFSEdit::Paste() {
  if (CanPaste()) paste();
}

bool TFSEdit::PromptShowing() const {
  return text().isEmpty() && !hasFocus() && !emptyCaption_.isEmpty();
}

// By default, in an edit 100 wide, the client area is 2 to 97 and the note may use 3 to 96.
// Without text it starts at 3 + 2 = 5; with text 40 wide beginning at x0 = 4 it starts at 4 + 40 +
// 2 = 46.
int TFSEdit::SuffixLeft() const {
  if (suffixText_.isEmpty() || parentWidget() == nullptr || PromptShowing()) return -1;
  const QRect r = ClientRect().adjusted(1, 0, -1, 0);
  int left = r.left();
  if (!text().isEmpty()) {
    // The cursor's place less the text before it is where character 0 sits; a text
    // scrolled to the left has it outside the client area and shows no note.
    const QFontMetrics fm(font());
    // The displayed text is measured, not the stored one, so masked input gets the right width.
    const QString shown = displayText();
    const int x0 = cursorRect().center().x() - fm.horizontalAdvance(shown.left(cursorPosition()));
    if (x0 < ClientRect().left()) return -1;
    left = x0 + fm.horizontalAdvance(shown);
  }
  left += suffixGap_;
  // Returns -1 only if not even the first pixel fits; a note that fits in part is still drawn.
  return r.right() >= left ? left : -1;
}

// The base class paints first, since prompt, note and frame lie on top of it. Prompt and note
// exclude each other, as SuffixLeft gives -1 while the prompt shows.
void TFSEdit::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  QPainter p(this);
  if (PromptShowing()) {
    // The prompt uses the application font, whatever font the edit has.
    p.setFont(QApplication::font());
    p.setPen(ColorToQColor(isEnabled() ? emptyCaptionColor_ : clGrayText));
    QRect r = ClientRect();
    DrawRusText(p, emptyCaption_, r, true, DT_SINGLELINE | DT_VCENTER);
  }
  const int suffixLeft = SuffixLeft();
  if (suffixLeft >= 0) {
    p.setFont(font());
    p.setPen(ColorToQColor(suffixColor_));
    QRect r = ClientRect().adjusted(1, 0, -1, 0);
    r.setLeft(suffixLeft);
    DrawRusText(p, suffixText_, r, true, DT_SINGLELINE | DT_VCENTER);
  }
  if (HasWindowBorder()) {
    FrameRectPx(p, rect(), ColorToQColor(clWindowFrame));
  } else if (borderStyle_ != bsNone) {
    // wsBorder is false because the edit's own border was handled in the branch above.
    PaintFlatFrame(p, rect(), false, color_, frameColor_, errorBorder_);
  }
}

void TFSEdit::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange) {
    // Replaces any colour given to SetColor, so a custom background must be set again after the
    // edit is enabled or disabled. ApplyLook sets the palette, but the resulting palette event
    // fails the test above and does not recurse.
    color_ = isEnabled() ? clWindow : clBtnFace;
    ApplyLook();
  }
  QLineEdit::changeEvent(event);
}

void TFSEdit::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  const bool byTab =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  // QLineEdit selects everything on entry by Tab, so this has to come after the base call to undo
  // it.
  if (byTab && !autoSelect_) deselect();
  // Selecting right here would be lost, because the press that brought the focus goes on to place
  // the cursor. The flag puts it off until the button is released.
  selectOnRelease_ = autoSelect_ && selectAllOnClick_ && event->reason() == Qt::MouseFocusReason &&
                     (QApplication::mouseButtons() & Qt::LeftButton);
}

void TFSEdit::keyPressEvent(QKeyEvent *event) {
  // Typing before the button is released cancels the pending selection.
  selectOnRelease_ = false;
  ShowKeyboardCues(this, event->key());
  // Caught before QLineEdit sees it, so the keyboard paste passes the check. The event is accepted
  // even when the paste is refused, which keeps it from going further.
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TFSEdit::mouseReleaseEvent(QMouseEvent *event) {
  QLineEdit::mouseReleaseEvent(event);
  if (!selectOnRelease_) return;
  selectOnRelease_ = false;
  // Text the user marked by dragging is kept; only a plain click selects everything.
  if (!hasSelectedText() && selectAllOnClick_) selectAll();
}

void TFSEdit::contextMenuEvent(QContextMenuEvent *event) {
  if (popupMenu_) {
    popupMenu_->popup(event->globalPos());
    return;
  }
  // The standard menu, with its paste going through the paste check.
  QMenu *menu = createStandardContextMenu();
  for (QAction *action : menu->actions()) {
    if (action->objectName() != QLatin1String("edit-paste")) continue;
    // Drops the action's built-in connection; otherwise the text would also be pasted without the
    // check.
    action->disconnect();
    connect(action, &QAction::triggered, this, &TFSEdit::Paste);
  }
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- TFSAltComboBox

TFSAltComboBox::TFSAltComboBox(QWidget *parent) : QComboBox(parent) {}

void TFSAltComboBox::SetErrorBorder(int mode) {
  if (errorBorder_ == mode) return;
  errorBorder_ = mode;
  update();
}

void TFSAltComboBox::SetFrameColor(TColor value) {
  frameColor_ = value;
  update();
}

void TFSAltComboBox::paintEvent(QPaintEvent *event) {
  QComboBox::paintEvent(event);
  QPainter p(this);
  // The combo box keeps no colour of its own, so its palette's base colour serves as the
  // background inside the ring.
  PaintFlatFrame(p, rect(), false, QColorToColor(palette().color(QPalette::Base)), frameColor_,
                 errorBorder_);
}

void TFSAltComboBox::keyPressEvent(QKeyEvent *event) {
  QComboBox::keyPressEvent(event);
  // Runs after the base class, so keys the combo box has used itself still reveal the cues.
  ShowKeyboardCues(this, event->key());
}
