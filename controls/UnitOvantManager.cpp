// The shared rich-text manager.
#include "controls/UnitOvantManager.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <utility>

#include "core/SDK/IniFiles.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitDrawHelpers.h"
#include "controls/UnitExPopupMenu.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitOvantSystem.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitShellLinks.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"

namespace {

// Holds the one shared manager, empty until Initialize fills it. Being a local static, it exists
// from the first call regardless of the order in which other globals are built, and it is
// destroyed after main has returned.
std::unique_ptr<TOvantManager> &SharedManager() {
  static std::unique_ptr<TOvantManager> manager;
  return manager;
}

// One line of the edit menu. A null name makes a separator, a null shortcut none. The name becomes
// the action's object name, by which PrepareMenu finds it and RunCommand chooses what to do, so
// renaming an entry means changing those as well.
struct MenuEntry {
  const char *name;
  const char16_t *caption;
  const char *shortcut;
};

constexpr MenuEntry kMenuEntries[] = {
    {"miSujestNone", u"(нет вариантов)", nullptr},
    {"miSujestAdd", u"Добавить в словарь", nullptr},
    {nullptr, nullptr, nullptr},
    {"miOpenUrl", u"Открыть ссылку", nullptr},
    {"miOpenFolder", u"Открыть папку", nullptr},
    {"miCopyUrl", u"Копировать ссылку", nullptr},
    {nullptr, nullptr, nullptr},
    {"miUndo", u"Отменить", "Ctrl+Z"},
    {"miQuote", u"Цитировать", nullptr},
    {nullptr, nullptr, nullptr},
    {"miCopy", u"Копировать", "Ctrl+C"},
    {"miPaste", u"Вставить", "Ctrl+V"},
    {"miPasteEx", u"Вставить блок", nullptr},
    {"miCut", u"Вырезать", "Ctrl+X"},
    {"miClear", u"Удалить", nullptr},
    {nullptr, nullptr, nullptr},
    {"miSelAll", u"Выделить все", "Ctrl+A"},
    {nullptr, nullptr, nullptr},
};

// A hidden item is disabled too, whatever enabled says. A null item is skipped, so callers may
// pass the result of a failed lookup.
void Show(QAction *item, bool visible, bool enabled) {
  if (!item) return;
  item->setVisible(visible);
  item->setEnabled(visible && enabled);
}

// True for edits that take typed text. The rich view also passes the QTextEdit cast, so it is
// excluded by name. Null gives false, which lets callers pass a missing quote target.
bool IsPlainEdit(const QWidget *control) {
  return qobject_cast<const QLineEdit *>(control) ||
         qobject_cast<const QPlainTextEdit *>(control) ||
         (qobject_cast<const QTextEdit *>(control) &&
          !qobject_cast<const TWTRichView *>(control));
}

QString EditSelectedText(QWidget *edit) {
  if (auto *line = qobject_cast<QLineEdit *>(edit)) return line->selectedText();
  if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) {
    // A text cursor separates paragraphs with U+2029, so two selected lines would otherwise arrive
    // without a line feed between them.
    return plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
  }
  // Has to come before the QTextEdit test, which a rich view would pass as well.
  if (auto *view = qobject_cast<TWTRichView *>(edit)) return view->SelectedText();
  if (auto *rich = qobject_cast<QTextEdit *>(edit)) {
    const QTextCursor cursor = rich->textCursor();
    QString text;
    // The range is given as start and length: a selection from 5 to 12 asks for 7 characters.
    GetEditTextRange(rich, cursor.selectionStart(),
                     cursor.selectionEnd() - cursor.selectionStart(), text);
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  }
  return QString();
}

}  // namespace

// ---- creation

TOvantManager::TOvantManager(const QString &iniFileName, QObject *parent)
    : QObject(parent), styleSheet_(std::make_unique<TRVStyle>()) {
  // The order matters: AddStyles copies the main font and uses the monospaced font that
  // ReadSettings loads, and CreateMenu builds its submenu from the templates loaded there.
  ReadSettings(iniFileName);
  AddStyles();
  CreateMenu();
}

TOvantManager::~TOvantManager() {
  // The views hold a bare pointer to the style sheet, which is freed after this body, so they must
  // let go of it first. The widgets live on without the manager, hence the disconnect.
  for (const QPointer<QWidget> &control : std::as_const(controls_)) {
    if (auto *view = qobject_cast<TWTRichView *>(control.data())) view->SetStyle(nullptr);
    if (control) control->disconnect(this);
  }
  controls_.clear();
  // Widgets cannot outlive the application object; at program end it took the menu.
  if (menuGuard_ && QCoreApplication::instance()) delete menu_;
}

void TOvantManager::Initialize() {
  // Calls after the first change nothing while the manager exists, so the settings are read once
  // in its lifetime.
  if (!SharedManager()) {
    SharedManager() =
        std::make_unique<TOvantManager>(GetProgramFolder() + QStringLiteral("ovant-center.ini"));
  }
}

void TOvantManager::ReadSettings(const QString &iniFileName) {
  const TIniFile ini(iniFileName);
  // A size that no font can have keeps the default.
  auto readSize = [&ini](const QString &key, int defaultSize) {
    const int size = ini.ReadInteger(QStringLiteral("FONTS"), key, defaultSize);
    return size > 0 && size <= kMaxFontPointSize ? size : defaultSize;
  };
  TFontInfo main = styleSheet_->TextStyle(0);
  // Taken before the file can change main.Size: the monospaced font falls back to the built-in
  // size, not to mainfontsize. With a built-in 10 and mainfontsize=14 alone in the file, text is
  // 14 and monospaced text 10.
  const int ownSize = main.Size;
  // Remembered for later: AddStyles then keeps the chosen font for small text, and RegisterControl
  // gives it to plain edits.
  fontsFromIni_ = ini.SectionExists(QStringLiteral("FONTS"));
  if (fontsFromIni_) {
    main.FontName = ini.ReadString(QStringLiteral("FONTS"), QStringLiteral("mainfontname"),
                                   main.FontName);
    main.Size = readSize(QStringLiteral("mainfontsize"), main.Size);
    styleSheet_->SetTextStyle(0, main);
  }
  // These two members hold the monospaced font, despite their names; the main font lives in text
  // style 0.
  mainFontName_ = ini.ReadString(QStringLiteral("FONTS"), QStringLiteral("monofontname"),
                                 QStringLiteral("Courier New"));
  mainFontSize_ = readSize(QStringLiteral("monofontsize"), ownSize);
  if (ini.SectionExists(QStringLiteral("PASTE_EX"))) {
    // Joined with the same line break that AddPasteItems splits on.
    pasteTemplates_ = ini.ReadSectionValues(QStringLiteral("PASTE_EX")).join(QLatin1String("\r\n"));
  }
}

void TOvantManager::AddStyles() {
  const TFontInfo main = styleSheet_->TextStyle(0);
  // Adds a style that starts as a copy of the main font and differs by what the callback changes.
  // The returned number is how the style is addressed later, so it is kept in a member.
  auto add = [&](auto change) {
    TFontInfo info = main;
    info.BaseStyleNo = 0;
    info.Standard = true;
    change(info);
    return styleSheet_->AddTextStyle(info);
  };
  monoStyle_ = add([&](TFontInfo &f) {
    f.FontName = mainFontName_;
    f.Size = mainFontSize_;
  });
  // Looks like the main text but has its own number, so it can be told apart and changed alone.
  codeCaptionStyle_ = add([](TFontInfo &) {});
  blueStyle_ = add([](TFontInfo &f) {
    f.Style = fsBold;
    // TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x0000FF,
    // used for redStyle_, is red.
    f.Color = 0xFF0000;
  });
  lightBlueStyle_ = add([](TFontInfo &f) {
    f.Style = fsBold;
    f.Color = 0xFF9F40;
  });
  redStyle_ = add([](TFontInfo &f) {
    f.Style = fsBold;
    f.Color = 0x0000FF;
  });
  brownStyle_ = add([](TFontInfo &f) {
    f.Style = fsBold;
    f.Color = 0x404080;
  });
  grayStyle_ = add([](TFontInfo &f) {
    f.Style = 0;
    f.Color = 0x808080;
  });
  smallStyle_ = add([&](TFontInfo &f) {
    f.Style = 0;
    f.Size = 8;
    // A font chosen in the settings wins; the fixed one is for running without a FONTS section.
    if (!fontsFromIni_) f.FontName = QStringLiteral("MS Sans Serif");
  });
  noticeStyle_ = add([](TFontInfo &f) {
    f.Color = clActiveCaption;
    f.Size = 8;
    f.Style = fsItalic;
  });
  TParaInfo code;
  code.LeftIndent = 4;
  code.RightIndent = 4;
  code.BackgroundColor = 0xEEEEEE;
  code.BorderLeftOffset = 2;
  code.BorderRightOffset = 2;
  codeParaStyle_ = styleSheet_->AddParaStyle(code);
  TParaInfo centered;
  centered.Alignment = rvaCenter;
  centeredParaStyle_ = styleSheet_->AddParaStyle(centered);
}

void TOvantManager::CreateMenu() {
  // Created without a parent, so nothing else in this class frees it. The guard turns null if the
  // menu is deleted elsewhere, which keeps the destructor from deleting it twice.
  menu_ = new TExPopupMenu;  // deleted by the manager (or the application at its end)
  menuGuard_ = menu_;
  menu_->setObjectName(QStringLiteral("DefEditPopupMenu"));
  for (const MenuEntry &entry : kMenuEntries) {
    if (!entry.name) {
      menu_->addSeparator();
      continue;
    }
    QAction *item = menu_->addAction(QString::fromUtf16(entry.caption));
    item->setObjectName(QLatin1String(entry.name));
    if (entry.shortcut) item->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
    // Items start hidden and disabled; PrepareMenu turns on what fits the control before the menu
    // is shown.
    item->setVisible(false);
    item->setEnabled(false);
    connect(item, &QAction::triggered, this, [this, item] { RunCommand(item); });
  }
  AddPasteItems(menu_);
}

// Builds the submenu of miPasteEx from lines of the form caption=shortcut;text. The line
// Note=Ctrl+1;Hi\n__CURSOR__ gives the item Note with Ctrl+1 and a two-line template. Lines
// lacking the equals sign, the semicolon, a caption or a text are skipped. A menu without a
// miPasteEx action is left alone.
void TOvantManager::AddPasteItems(QWidget *menuOwner) {
  auto *pasteEx = menuOwner->findChild<QAction *>(QStringLiteral("miPasteEx"));
  if (!pasteEx) return;
  auto *submenu = new TExPopupMenu(menuOwner);
  for (QString line : pasteTemplates_.split(QLatin1String("\r\n"))) {
    qsizetype lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t' ||
                                  line[lead] == u'\r' || line[lead] == u'\n')) {
      ++lead;
    }
    line.remove(0, lead);
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    const QString caption = line.left(eq);
    // The first semicolon after the equals sign ends the shortcut; later ones belong to the text.
    // A=;x;y has no shortcut and the text x;y.
    const qsizetype semicolon = line.indexOf(u';', eq + 1);
    if (semicolon < 0) continue;
    const QString shortcut = line.mid(eq + 1, semicolon - eq - 1);
    // "\n" written in the file is a line break of the template.
    const QString templateText = line.mid(semicolon + 1).replace(QLatin1String("\\n"),
                                                                 QLatin1String("\n"));
    if (caption.isEmpty() || templateText.isEmpty()) continue;
    auto *item = new TPasteCommandMenuItem(caption, templateText, submenu);
    if (!shortcut.isEmpty()) {
      item->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    }
    submenu->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { RunCommand(item); });
  }
  // Attached even when no line was usable; PrepareMenu hides the entry if the submenu has no
  // actions.
  pasteEx->setMenu(submenu);
}

// ---- styles

void TOvantManager::SetColoredStylesBold(bool value) {
  // Saves laying out the registered views again when nothing changes.
  if (value == coloredStylesBold_) return;
  coloredStylesBold_ = value;
  for (int styleNo : {blueStyle_, lightBlueStyle_, redStyle_, brownStyle_}) {
    TFontInfo info = styleSheet_->TextStyle(styleNo);
    // Sets or clears the bold bit alone, so other flags such as italic survive.
    info.Style = value ? (info.Style | fsBold) : (info.Style & ~TFontStyles(fsBold));
    styleSheet_->SetTextStyle(styleNo, info);
  }
  FormatAll();
}

// Lays out the rich views again after a style change. Plain edits and widgets already destroyed
// fail the cast and are passed over.
void TOvantManager::FormatAll() {
  for (const QPointer<QWidget> &control : std::as_const(controls_)) {
    if (auto *view = qobject_cast<TWTRichView *>(control.data())) view->Format();
  }
}

// ---- controls

void TOvantManager::RegisterControl(QWidget *control) {
  // A second registration would connect the menu signal twice and open the menu twice for one
  // click.
  if (!control || IsRegistered(control)) return;
  controls_.append(control);
  connect(control, &QObject::destroyed, this, [this](QObject *gone) {
    // By the time destroyed is emitted the guarded pointer has already been cleared, so the entry
    // is recognised by being null rather than by its address.
    controls_.removeIf([gone](const QPointer<QWidget> &c) { return c.isNull() || c == gone; });
  });
  const bool menuOwner = qobject_cast<QTextEdit *>(control) || qobject_cast<QLineEdit *>(control) ||
                         qobject_cast<QPlainTextEdit *>(control);
  if (auto *view = qobject_cast<TWTRichView *>(control)) {
    // The view shares the manager's sheet without owning it; UnregisterControl and the destructor
    // take it back.
    view->SetStyle(styleSheet_.get());
    view->OnJump = [this](TWTRichView *from, const QString &link) { OpenLink(from, link); };
  } else if (menuOwner && fontsFromIni_) {
    // Reached by plain edits when the settings name fonts; otherwise they keep the font they came
    // with. Rich views get theirs from the style sheet above.
    QFont font = control->font();
    const TFontInfo &main = styleSheet_->TextStyle(0);
    font.setFamily(main.FontName);
    font.setPointSize(main.Size);
    control->setFont(font);
  }
  if (menuOwner) {
    // Under this policy Qt emits customContextMenuRequested instead of showing the widget's
    // built-in menu.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint &position) { ShowMenu(control, position); });
  }
}

// Entries of destroyed widgets are cleared out on the way, so a call with null just tidies the
// list.
void TOvantManager::UnregisterControl(QWidget *control) {
  const auto count = controls_.removeIf([control](const QPointer<QWidget> &c) {
    return c.isNull() || c == control;
  });
  if (count == 0 || !control) return;
  // Cuts the connections made by RegisterControl, so neither the menu request nor the widget's
  // destruction reaches the manager again.
  control->disconnect(this);
  if (auto *view = qobject_cast<TWTRichView *>(control)) {
    view->SetStyle(nullptr);
    view->OnJump = nullptr;
  }
}

bool TOvantManager::IsRegistered(const QWidget *control) const {
  return std::any_of(controls_.begin(), controls_.end(),
                     [control](const QPointer<QWidget> &c) { return c == control; });
}

// Leaves out entries whose widget is gone, because UnregisterRichControl frees the manager when
// this reaches 0 and no references remain.
int TOvantManager::ControlCount() const {
  return static_cast<int>(std::count_if(controls_.begin(), controls_.end(),
                                        [](const QPointer<QWidget> &c) { return !c.isNull(); }));
}

// ---- links

void TOvantManager::OpenLink(TWTRichView *view, const QString &link) {
  QString text = link;
  if (text.startsWith(u'<')) text.remove(0, 1);
  if (text.endsWith(u'>')) text.chop(1);
  // The tests run from the most specific: a checkpoint stays inside the view, a URL goes to the
  // system, then a bare e-mail address is turned into a mail link. A text starting with a question
  // mark is not tried as an address. What remains is announced as evLinkClicked for the rest of
  // the program.
  if (text.startsWith(u'#')) {
    if (view) GoToCheckpoint(view, text);
  } else if (IsUrlText(text)) {
    ShellOpenLink(IsMailToLink(text) ? MailToLink(text) : text);
  } else if (!text.startsWith(u'?') && IsEmailAddress(text)) {
    ShellOpenLink(MailToLink(text));
  } else {
    SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(std::as_const(text)));
  }
}

// ---- menu

void TOvantManager::ShowMenu(QWidget *control, const QPoint &position) {
  // Selecting the link comes first, because PrepareMenu reads the link from the view's selection.
  if (auto *view = qobject_cast<TWTRichView *>(control)) SelectLinkAt(view, position);
  PrepareMenu(control);
  // Scrolling widgets report the click relative to their viewport, so mapping from the widget
  // itself would shift the menu by the frame width.
  QWidget *surface = control;
  if (auto *area = qobject_cast<QAbstractScrollArea *>(control)) surface = area->viewport();
  menu_->popup(surface->mapToGlobal(position));
}

// Selects the whole link under the mouse, so that the menu commands find it through
// GetLinkAtCursor. Text fragments share one format, so an anchor fragment at position 10 with
// length 5 gives the selection 10 to 15. Away from a link the selection stays as it was.
void TOvantManager::SelectLinkAt(TWTRichView *view, const QPoint &position) {
  const QTextCursor at = view->cursorForPosition(position);
  const QTextBlock block = at.block();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.contains(at.position()) || !fragment.charFormat().isAnchor()) continue;
    QTextCursor select(view->document());
    select.setPosition(fragment.position());
    select.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    view->setTextCursor(select);
    return;
  }
}

// First collects what the control can do and holds, then shows and enables the items accordingly.
// An item that makes no sense for the control is hidden; one that makes sense but has nothing to
// work on is shown disabled.
void TOvantManager::PrepareMenu(QWidget *control) {
  // RunCommand runs later, when the popup has closed, and takes its target from here.
  menuControl_ = control;
  bool editable = false, canUndo = false, hasSelection = false;
  QString link, text;
  // Tested first because a rich view is a QTextEdit too. editable stays false here, which hides
  // undo, paste, cut and clear.
  if (auto *view = qobject_cast<TWTRichView *>(control)) {
    hasSelection = view->textCursor().hasSelection();
    link = GetLinkAtCursor(view);
    text = view->toPlainText();
  } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
    editable = !line->isReadOnly();
    canUndo = line->isUndoAvailable();
    hasSelection = line->hasSelectedText();
    text = line->text();
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
    editable = !plain->isReadOnly();
    canUndo = plain->document()->isUndoAvailable();
    hasSelection = plain->textCursor().hasSelection();
    text = plain->toPlainText();
  } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
    editable = !rich->isReadOnly();
    canUndo = rich->document()->isUndoAvailable();
    hasSelection = rich->textCursor().hasSelection();
    text = rich->toPlainText();
    if (auto *edit = qobject_cast<TWTRichEdit *>(control)) link = edit->LinkText();
  } else {
    return;
  }
  auto item = [this](const char *name) { return menu_->findChild<QAction *>(QLatin1String(name)); };
  auto *view = qobject_cast<TWTRichView *>(control);
  // Quoting needs a view with an edit to quote into; a missing target fails IsPlainEdit.
  const bool quoting = view && !editable && IsPlainEdit(view->QuoteTarget());
  Show(item("miUndo"), editable, canUndo);
  Show(item("miQuote"), quoting, hasSelection);
  Show(item("miCopy"), true, hasSelection);
  Show(item("miPaste"), editable, ClipboardHasText());
  QAction *pasteEx = item("miPasteEx");
  // The submenu is built even without templates, so its actions are what tells whether there is
  // something to paste.
  const bool hasTemplates = pasteEx && pasteEx->menu() && !pasteEx->menu()->actions().isEmpty();
  Show(pasteEx, editable && IsPlainEdit(control) && hasTemplates, hasTemplates);
  Show(item("miCut"), editable, hasSelection);
  Show(item("miClear"), editable, hasSelection);
  Show(item("miSelAll"), true, !text.isEmpty());
  Show(item("miOpenUrl"), !link.isEmpty(), true);
  // Links starting with #, & or ? can be opened but are not offered for copying.
  const bool copyable = !link.isEmpty() && !link.startsWith(u'#') && !link.startsWith(u'&') &&
                        !link.startsWith(u'?');
  Show(item("miCopyUrl"), copyable, true);
  Show(item("miOpenFolder"), !ExtractLocalFolder(link).isEmpty(), true);
  // The two suggestion items are kept hidden for each control kind handled here.
  Show(item("miSujestNone"), false, false);
  Show(item("miSujestAdd"), false, false);
}

void TOvantManager::RunCommand(QAction *item) {
  // Without a remembered control the command goes to the focused widget.
  QWidget *control = menuControl_ ? menuControl_.data() : QApplication::focusWidget();
  if (!control || !item) return;
  // Template items are told by their class, as they get no object name here, so this precedes the
  // comparison of names.
  if (auto *paste = qobject_cast<TPasteCommandMenuItem *>(item)) {
    if (IsPlainEdit(control)) PasteTemplate(control, paste->Template);
    return;
  }
  const QString name = item->objectName();
  // One widget can match several of these casts: a TWTRichEdit is also a QTextEdit, and so is the
  // view. The branches below therefore try richEdit before rich and use !view to keep changes away
  // from the view.
  auto *view = qobject_cast<TWTRichView *>(control);
  auto *line = qobject_cast<QLineEdit *>(control);
  auto *plain = qobject_cast<QPlainTextEdit *>(control);
  auto *richEdit = qobject_cast<TWTRichEdit *>(control);
  auto *rich = qobject_cast<QTextEdit *>(control);
  if (name == u"miUndo") {
    if (line) line->undo();
    if (plain) plain->undo();
    if (rich && !view) rich->undo();
  } else if (name == u"miCopy") {
    if (line) line->copy();
    if (plain) plain->copy();
    if (richEdit) {
      // Copy and paste use the rich edit's own methods; the QTextEdit ones would bypass them.
      richEdit->Copy();
    } else if (rich) {
      rich->copy();
    }
  } else if (name == u"miPaste") {
    if (line) line->paste();
    if (plain) plain->paste();
    if (richEdit) {
      richEdit->Paste();
    } else if (rich && !view) {
      rich->paste();
    }
  } else if (name == u"miCut") {
    if (line) line->cut();
    if (plain) plain->cut();
    if (rich && !view) rich->cut();
  } else if (name == u"miClear") {
    if (line) line->del();
    // textCursor returns a copy, but removing through it changes the shared document, so it need
    // not be set back.
    if (plain) plain->textCursor().removeSelectedText();
    if (rich && !view) rich->textCursor().removeSelectedText();
  } else if (name == u"miSelAll") {
    if (line) line->selectAll();
    if (plain) plain->selectAll();
    if (rich) rich->selectAll();
  } else if (view && name == u"miOpenUrl") {
    OpenLink(view, GetLinkAtCursor(view));
  } else if (view && name == u"miOpenFolder") {
    QString file;
    const QString folder = ExtractLocalFolder(GetLinkAtCursor(view), &file);
    if (!folder.isEmpty()) ShellShowInFolder(folder, file);
  } else if (view && name == u"miCopyUrl") {
    const QString link = GetLinkAtCursor(view);
    if (!link.isEmpty()) SetClipboardText(link);
  } else if (view && name == u"miQuote") {
    Quote(view);
  }
}

// Puts the view's selection into its target edit with a mark before each line: the lines a and b
// become "> a" and "> b", each ending in a line feed, so the reply starts on a new line. The
// insertion replaces what is selected in the target.
void TOvantManager::Quote(TWTRichView *view) {
  QWidget *target = view->QuoteTarget();
  if (!IsPlainEdit(target)) return;
  QString quoted;
  for (const QString &line : view->SelectedText().split(u'\n')) {
    quoted += QStringLiteral("> ") + line + u'\n';
  }
  if (auto *line = qobject_cast<QLineEdit *>(target)) {
    line->insert(quoted);
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
    plain->insertPlainText(quoted);
  } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
    rich->insertPlainText(quoted);
  }
  // Moves the focus to the edit so the user can type on, unless the edit refuses focus.
  if (target->focusPolicy() != Qt::NoFocus) target->setFocus();
}

// Fills in the template's marks and inserts the result in place of the selection, leaving the
// cursor where __CURSOR__ stood, or at the end without that mark. With the template
// (__SELECTION____CURSOR__) and abc selected at position 5, head is "(abc" and tail ")", and the
// cursor ends at 5 + 4 = 9.
void TOvantManager::PasteTemplate(QWidget *edit, const QString &templateText) {
  QString clipboard;
  GetClipboardText(clipboard);
  QString text = templateText;
  text.replace(QLatin1String("__SELECTION__"), EditSelectedText(edit));
  text.replace(QLatin1String("__CLIPBOARD__"), clipboard);
  const qsizetype cursorMark = text.indexOf(QLatin1String("__CURSOR__"));
  const QString head = cursorMark < 0 ? text : text.left(cursorMark);
  // 10 is the length of __CURSOR__; the two must change together. Just the first such mark is
  // taken out.
  const QString tail = cursorMark < 0 ? QString() : text.mid(cursorMark + 10);
  if (auto *line = qobject_cast<QLineEdit *>(edit)) {
    // Read before insert, which replaces the selection and moves the cursor. With a selection the
    // text lands at its start, not at the cursor.
    const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    line->insert(head + tail);
    line->setCursorPosition(start + static_cast<int>(head.size()));
    return;
  }
  QTextCursor cursor;
  if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) cursor = plain->textCursor();
  if (auto *rich = qobject_cast<QTextEdit *>(edit)) cursor = rich->textCursor();
  // Still null when the widget is neither kind of text edit; there is nothing to insert into.
  if (cursor.isNull()) return;
  const int start = cursor.selectionStart();
  // Makes the removal of the selection and the insertion one undo step.
  cursor.beginEditBlock();
  cursor.insertText(head + tail);
  cursor.endEditBlock();
  cursor.setPosition(start + static_cast<int>(head.size()));
  // The cursor is a copy, so the widget's own one moves only when it is set back.
  if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) plain->setTextCursor(cursor);
  if (auto *rich = qobject_cast<QTextEdit *>(edit)) rich->setTextCursor(cursor);
}

// ---- shared instance

void RegisterRichControl(QWidget *control) {
  // Creates the manager on first use. A null control takes a counted reference instead, which
  // keeps the manager alive for a user that has no widget to register. A call with null has to be
  // matched by one to UnregisterRichControl with null.
  TOvantManager::Initialize();
  if (control) {
    SharedManager()->RegisterControl(control);
  } else {
    SharedManager()->AddRef();
  }
}

void UnregisterRichControl(QWidget *control) {
  TOvantManager *manager = SharedManager().get();
  if (!manager) return;
  if (control) {
    manager->UnregisterControl(control);
  } else {
    manager->Release();
  }
  // The manager goes when it has neither live controls nor references, and takes the style sheet
  // and the menu along. Pointers from GetOvantManager or GetDefEditPopupMenu must not be used
  // after that.
  if (manager->ControlCount() == 0 && manager->RefCount() <= 0) SharedManager().reset();
}

// Null before the first registration and after the last one is withdrawn, so callers have to
// check.
TOvantManager *GetOvantManager() {
  return SharedManager().get();
}

TExPopupMenu *GetDefEditPopupMenu() {
  return SharedManager() ? SharedManager()->DefEditPopupMenu() : nullptr;
}

// Rich views are named separately because IsPlainEdit leaves them out. The text is emptied when
// the focus is elsewhere or nowhere, so no old value remains in it.
void GetActiveSelText(QString &text) {
  QWidget *focused = QApplication::focusWidget();
  text = (focused && (IsPlainEdit(focused) || qobject_cast<TWTRichView *>(focused)))
             ? EditSelectedText(focused)
             : QString();
}

// Prefers the link of the selected item; failing that, selected text that itself reads as a URL or
// an e-mail address counts as the link. Otherwise the result is empty, which hides the link items
// in the menu.
QString GetLinkAtCursor(const TWTRichView *view) {
  QString link = GetSelectedItemLink(view);
  if (link.isEmpty() && view) {
    const QString selected = view->SelectedText();
    if (IsUrlText(selected) || IsEmailAddress(selected)) link = selected;
  }
  return link;
}
