/*
 * Runs a directory page: a selection in the catalog tree becomes an HTML description, a comment
 * memo and, for a basis, a colour and font editor. The constructor builds the widgets and the
 * menu; Setup must follow, since it takes the terminal, fills the tab bar from the case tabs and
 * shows the first selection. From then on CatTree1Selected is the centre, reached from the tree
 * and again after a style reset. Edits travel the other way, through StoreComment to the comment
 * store and through OnBasisPropertyChanged to the basis and the terminal. Two flags, loading_ and
 * tabsFilling_, keep changes made by the code itself from being taken for the user's.
 */
#include "catalogs/UnitFrameCatalog.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCommentText.h"
#include "catalogs/UnitElementInfo.h"
#include "catalogs/UnitFrameCatalogTerminal.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitColors.h"
#include "controls/UnitDESkin.h"
#include "controls/UnitMemoKillFocus.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTBrowser.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitServiceLinks.h"
#include "core/widgets/UnitExActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Counted in QString units (UTF-16), and applied both while typing and when a stored comment is
// loaded: 2001 units become the first 2000.
constexpr int kMemoMaxLength = 2000;
constexpr int kDefaultMargin = 8;

// Gives 0 when there is no online client, so descriptions can still be rendered without a
// connection.
std::uint32_t SessionId() {
  const TOnlineClient *client = GetOnlineClient();
  return client ? static_cast<std::uint32_t>(client->WebID()) : 0u;
}

// The result carries no leading '#'; the markup that uses it writes the '#' itself.
QString ColourHex(TColor colour) {
  return ColorToHtmlHex(ColorToQColor(colour));
}

// The sample of a basis's default look, as the information page shows it.
QString BasisSampleHtml(const TBasisElement &basis) {
  // The sample is painted from the Content... colours and style, while the editor below the page
  // is filled from Background, FontColor and FontStyle. The two can therefore differ once the user
  // has chosen a look.
  return QStringLiteral("<html><body><div style=") + u'"' + QStringLiteral("background-color: #") +
         ColourHex(basis.ContentBackground()) +
         QStringLiteral("; border:1px solid #000000; font: 12px Arial; color: #") +
         ColourHex(basis.ContentFontColor()) +
         QStringLiteral("; text-align:center; vertical-align:middle; line-height:30px;") + u'"' +
         u'>' + WrapFontStyleTags(QStringLiteral("Установка по умолчанию"),
                                  basis.ContentFontStyle()) +
         QStringLiteral("</div></body></html>");
}

// The setter is a pointer to a QFont member, so each box shows its caption in the very style it
// switches: with &QFont::setBold the caption itself is bold.
QCheckBox *StyleBox(const QString &caption, QWidget *parent, void (QFont::*set)(bool)) {
  auto *box = new QCheckBox(caption, parent);
  QFont font = box->font();
  (font.*set)(true);
  box->setFont(font);
  return box;
}

}  // namespace

// serviceHosts_ is const and filled here, so a later change of the host list does not reach a
// frame that already exists.
TFrameCatalog::TFrameCatalog(QWidget *owner) : QWidget(owner), serviceHosts_(InfoLinkHosts()) {
  setMinimumSize(517, 300);
  CreateLayout();
  CreateMenu();
  RegisterRichControl(nullptr);
}

// The case tabs are not owned and may outlive the frame, while their callback captures this and
// their view is CatTree1. Both are detached in the destructor body because the child widgets are
// deleted only afterwards, in the QWidget destructor.
TFrameCatalog::~TFrameCatalog() {
  if (caseTabs_) {
    caseTabs_->OnTabChanged = nullptr;
    caseTabs_->SetView(nullptr);
  }
  UnregisterRichControl(nullptr);
}

// Every widget gets a parent here, so Qt frees them with the frame. The signals are connected
// last, when the widgets their handlers touch exist.
void TFrameCatalog::CreateLayout() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  TabSet = new QTabBar(this);
  TabSet->setObjectName(QStringLiteral("TabSet"));
  TabSet->setDrawBase(false);
  TabSet->setExpanding(false);
  TabSet->setShape(QTabBar::RoundedNorth);
  outer->addWidget(TabSet);

  PanelMain = new QWidget(this);
  outer->addWidget(PanelMain, 1);
  auto *mainLayout = new QHBoxLayout(PanelMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new TWTSplitter(Qt::Horizontal, PanelMain);
  mainLayout->addWidget(Splitter1);

  panelLeft = new QWidget(Splitter1);
  panelLeft->setMinimumWidth(150);
  auto *leftLayout = new QVBoxLayout(panelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  CatTree1 = new TCatTree(panelLeft);
  CatTree1->setObjectName(QStringLiteral("CatTree1"));
  leftLayout->addWidget(CatTree1);

  panelRight = new QWidget(Splitter1);
  auto *rightLayout = new QVBoxLayout(panelRight);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  Splitter1->addWidget(panelLeft);
  Splitter1->addWidget(panelRight);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setChildrenCollapsible(false);

  pBrowse = new QWidget(panelRight);
  auto *browseLayout = new QVBoxLayout(pBrowse);
  browseLayout->setContentsMargins(0, 0, 0, 0);
  browseLayout->setSpacing(0);
  browser_ = new TWTBrowser(pBrowse);
  browser_->setFrameShape(QFrame::NoFrame);
  browseLayout->addWidget(browser_, 1);

  panelMemo = new QWidget(pBrowse);
  auto *memoLayout = new QVBoxLayout(panelMemo);
  memoLayout->setContentsMargins(2, 2, 2, 2);
  memoLayout->addWidget(new QLabel(QStringLiteral("Мой комментарий"), panelMemo));
  MemoMark = new TMemoKillFocus(panelMemo);
  MemoMark->setObjectName(QStringLiteral("MemoMark"));
  MemoMark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoMark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoMark->setFixedHeight(64);
  MemoMark->OnKillFocus = [this](TMemoKillFocus *) { MemoMarkKillFocus(); };
  // The comment is capped as the user types, so what is stored is what was shown.
  connect(MemoMark, &QPlainTextEdit::textChanged, this, [this] {
    // Resetting the text from inside its own textChanged would call this handler again, hence the
    // blocker. setPlainText also leaves the document unmodified; without setting the flag back,
    // StoreComment would take the shortened text for untouched and skip it.
    const QString text = MemoMark->toPlainText();
    if (text.size() <= kMemoMaxLength) return;
    const QSignalBlocker block(MemoMark);
    MemoMark->setPlainText(text.left(kMemoMaxLength));
    MemoMark->moveCursor(QTextCursor::End);
    MemoMark->document()->setModified(true);
  });
  memoLayout->addWidget(MemoMark);
  browseLayout->addWidget(panelMemo);
  rightLayout->addWidget(pBrowse, 1);

  pAdditional = new QWidget(panelRight);
  // Hidden until a basis is selected; CatTree1Selected shows and hides it from then on.
  pAdditional->setVisible(false);
  auto *additionalLayout = new QVBoxLayout(pAdditional);
  additionalLayout->setContentsMargins(2, 2, 2, 2);
  gbStyle = new QGroupBox(QStringLiteral("Выбор цвета и начертания"), pAdditional);
  additionalLayout->addWidget(gbStyle);
  auto *styleLayout = new QHBoxLayout(gbStyle);

  auto *sampleColumn = new QVBoxLayout;
  pExample = new TBrdPanel(gbStyle);
  pExample->setObjectName(QStringLiteral("pExample"));
  pExample->SetCaption(QStringLiteral("Это Образец"));
  pExample->SetBorderSides(kAllSides);
  pExample->setMinimumSize(120, 40);
  sampleColumn->addWidget(pExample, 1);
  sbDefault = new QPushButton(QStringLiteral("По умолчанию"), gbStyle);
  sbDefault->setObjectName(QStringLiteral("sbDefault"));
  connect(sbDefault, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFrameCatalog.sbDefaultClick", [&] { sbDefaultClick(); }, this); });
  sampleColumn->addWidget(sbDefault);
  styleLayout->addLayout(sampleColumn, 1);

  gbColors = new QGroupBox(QStringLiteral("Цвета"), gbStyle);
  auto *colorsLayout = new QGridLayout(gbColors);
  lbBgColor = new QLabel(QStringLiteral("Фон"), gbColors);
  lbFontColor = new QLabel(QStringLiteral("Текст"), gbColors);
  pBgColor = new TBrdPanel(gbColors);
  pBgColor->setObjectName(QStringLiteral("pBgColor"));
  pBgColor->SetColor(clWhite);
  pFontColor = new TBrdPanel(gbColors);
  pFontColor->setObjectName(QStringLiteral("pFontColor"));
  pFontColor->SetColor(clBlack);
  for (TBrdPanel *panel : {pBgColor, pFontColor}) {
    panel->SetBorderSides(kAllSides);
    panel->setFixedHeight(20);
    panel->setCursor(Qt::PointingHandCursor);
    // The colour panels are used as buttons: their mouse events come through eventFilter, which
    // opens the colour dialog.
    panel->installEventFilter(this);
  }
  colorsLayout->addWidget(lbBgColor, 0, 0);
  colorsLayout->addWidget(pBgColor, 0, 1);
  colorsLayout->addWidget(lbFontColor, 1, 0);
  colorsLayout->addWidget(pFontColor, 1, 1);
  styleLayout->addWidget(gbColors, 1);

  gbFontStyle = new QGroupBox(QStringLiteral("Текст"), gbStyle);
  auto *fontLayout = new QGridLayout(gbFontStyle);
  cbBold = StyleBox(QStringLiteral("Утолщенный"), gbFontStyle, &QFont::setBold);
  cbItalic = StyleBox(QStringLiteral("Наклонный"), gbFontStyle, &QFont::setItalic);
  cbUnderLine = StyleBox(QStringLiteral("Подчеркнутый"), gbFontStyle, &QFont::setUnderline);
  cbStrikeOut = StyleBox(QStringLiteral("Зачеркнутый"), gbFontStyle, &QFont::setStrikeOut);
  fontLayout->addWidget(cbBold, 0, 0);
  fontLayout->addWidget(cbItalic, 0, 1);
  fontLayout->addWidget(cbUnderLine, 1, 0);
  fontLayout->addWidget(cbStrikeOut, 1, 1);
  for (QCheckBox *box : {cbBold, cbItalic, cbUnderLine, cbStrikeOut}) {
    // The box itself is passed as the sender. A non-null sender is what makes
    // OnBasisPropertyChanged store the change rather than only redraw the sample.
    connect(box, &QCheckBox::toggled, this, [this, box] {
      GuardBoundary("TFrameCatalog.OnBasisPropertyChanged", [&] { OnBasisPropertyChanged(box); },
                    this);
    });
  }
  styleLayout->addWidget(gbFontStyle, 1);
  rightLayout->addWidget(pAdditional);

  // tabBarClicked arrives before currentChanged, so a typed comment is stored while the memo still
  // shows the element of the old tab.
  connect(TabSet, &QTabBar::tabBarClicked, this, [this] {
    GuardBoundary("TFrameCatalog.TabSetChanging", [&] { TabSetChanging(); }, this);
  });
  connect(TabSet, &QTabBar::currentChanged, this, [this](int index) {
    GuardBoundary("TFrameCatalog.TabSetChange", [&] { TabSetChange(index); }, this);
  });
  CatTree1->OnSelected = [this](QObject *sender, QObject *source, TBaseElement *element) {
    CatTree1Selected(sender, source, element);
  };
}

// Only the filter, search and collapse items are connected here. The calculator, message, history
// and new-request items get their behaviour in pMenuCatPopup, which binds them to shared actions
// each time the menu opens.
void TFrameCatalog::CreateMenu() {
  pMenuCat = new QMenu(this);
  pMenuCat->setObjectName(QStringLiteral("pMenuCat"));
  auto add = [this](const char *name, const QString &caption, const QKeySequence &keys) {
    auto *item = new QAction(caption, pMenuCat);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pMenuCat->addAction(item);
    addAction(item);  // the keys work while the page has the focus
    return item;
  };
  mipOpenInCalc = add("mipOpenInCalc", QStringLiteral("Калькулятор"), {});
  mipSendMsgToUser = add("mipSendMsgToUser", QStringLiteral("Сообщение"), Qt::Key_F4);
  mipViewMsgHistory =
      add("mipViewMsgHistory", QStringLiteral("История"), QKeySequence(Qt::SHIFT | Qt::Key_F4));
  pMenuCat->addSeparator();
  miNewRequest = add("miNewRequest", QStringLiteral("Новая заявка"), {});
  mipApplyFilterElement =
      add("mipApplyFilterElement", QStringLiteral("Выбрать заявки"), Qt::Key_F10);
  pMenuCat->addSeparator();
  mipSearchElm = add("mipSearchElm", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
  pMenuCat->addSeparator();
  mipTogleExpandAll = add("mipTogleExpandAll", QStringLiteral("Свернуть подкаталоги"), {});

  connect(pMenuCat, &QMenu::aboutToShow, this,
          [this] { GuardBoundary("TFrameCatalog.pMenuCatPopup", [&] { pMenuCatPopup(); }, this); });
  connect(mipApplyFilterElement, &QAction::triggered, this, [this] {
    GuardBoundary("TFrameCatalog.pMenuClick", [&] { ApplyFilterElement(); }, this);
  });
  connect(mipSearchElm, &QAction::triggered, this, [this] {
    // The search goes through the tree's own button, so the menu item and the button behave alike;
    // without a button the item does nothing.
    if (CatTree1->SearchButton()) CatTree1->SearchButton()->Click();
  });
  connect(mipTogleExpandAll, &QAction::triggered, this, [this] { CatTree1->Tree()->collapseAll(); });
}

// Call it once per frame, as it connects signals that a second call would connect again. A null
// terminal is accepted: the stored panel width and the terminal's callbacks are then skipped.
void TFrameCatalog::Setup(TFrameCatalogTerminal *terminal) {
  TExVSTree *tree = CatTree1->Tree();
  connect(tree, &QAbstractItemView::clicked, this, [this] { FocusTree(); });
  CatTree1->SetTreePopupMenu(pMenuCat);
  tree->setDragEnabled(true);
  loading_ = false;
  terminal_ = terminal;
  // Must run before the case tabs are looked at, since this is the call in which the terminal sets
  // them and binds the tree.
  if (terminal_) terminal_->PrepareFrame(*this);

  if (caseTabs_) {
    // While this is set, TabSetChange and TabsChanged return at once, so neither filling the bar
    // nor the activations below bounce between the bar and the case tabs.
    tabsFilling_ = true;
    {
      const QSignalBlocker block(TabSet);
      while (TabSet->count() > 0) TabSet->removeTab(0);
      for (int i = 0; i < caseTabs_->Count(); ++i) TabSet->addTab(caseTabs_->GetTab(i)->Caption);
    }
    caseTabs_->OnTabChanged = [this](TCaseTabs *sender) { TabsChanged(sender); };
    caseTabs_->SetView(CatTree1);
    {
      // Tab-set index i stands for case tab i + 1: the first case tab has no button.
      const QSignalBlocker block(TabSet);
      // With three case tabs 0, 1 and 2 the bar keeps two buttons: button 0 for tab 1 and button 1
      // for tab 2. TabSetChange adds the one and TabsChanged takes it off; all three places must
      // agree.
      if (TabSet->count() > 0) TabSet->removeTab(0);
    }
    caseTabs_->ActivateTab(0);
    caseTabs_->ActivateTab(1);
    // Covers the case where the activations above leave no tab active; the first tab is then tried
    // once more.
    if (caseTabs_->ActiveIndex() < 0) caseTabs_->ActivateTab(0);
    tabsFilling_ = false;
    // The notifications were ignored during the filling, so the bar is brought in line with the
    // active tab by hand, after the flag is cleared.
    TabsChanged(caseTabs_);
  }

  // Handlers of pending events can run inside this call, so the terminal and the case tabs have to
  // be in place before it.
  QApplication::processEvents();
  CatTree1Selected(CatTree1, CatTree1, CatTree1->SelectedElement());

  LayoutEditor();
  const int width = terminal_ ? terminal_->LeftPanelWidth() : 0;
  // A width of 0 or less means nothing is stored and the splitter keeps its own division. With a
  // splitter of 800 and a stored 250 the sizes are 250 and 550; the right part is never asked to
  // be below 1, even when the stored width exceeds the splitter.
  if (width > 0) Splitter1->setSizes({width, std::max(1, Splitter1->width() - width)});
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    GuardBoundary("TFrameCatalog.panelLeftResize", [&] { panelLeftResize(); }, this);
  });

  tree->HintMode = hmTooltip;
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree->SetHeaderAutoResize(true);
}

void TFrameCatalog::LayoutEditor() {
  // A third of the group less two margins: 600 wide gives 200 - 16 = 184. For a very narrow group,
  // such as 30, the sum is 10 - 16 = -6, which is raised to 0.
  sbDefault->setMinimumWidth(std::max(0, gbStyle->width() / 3 - 2 * kDefaultMargin));
  for (QLabel *label : {lbBgColor, lbFontColor})
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text()));
  // Each caption is measured in its own box's font, because the bold one is drawn wider than plain
  // text. The wider of the two, plus a fixed allowance, becomes the minimum for all four boxes, so
  // the columns line up.
  const QFontMetrics metrics(cbUnderLine->font());
  const int boxWidth = std::max(metrics.horizontalAdvance(cbUnderLine->text()),
                                QFontMetrics(cbBold->font()).horizontalAdvance(cbBold->text())) +
                       19;
  for (QCheckBox *box : {cbBold, cbItalic, cbUnderLine, cbStrikeOut}) box->setMinimumWidth(boxWidth);
}

// Null both when nothing is selected and when the selection is another kind of element; callers
// rely on that one test.
TBasisElement *TFrameCatalog::SelectedBasis() const {
  return dynamic_cast<TBasisElement *>(CatTree1->SelectedElement());
}

void TFrameCatalog::LoadComment(TBaseElement *element, bool editable) {
  // Has to come before commentElement_ is replaced and before the memo is refilled: StoreComment
  // writes the memo's present text to the present commentElement_, and it checks the old read-only
  // state.
  if (commentElement_ != element) StoreComment();  // nothing typed is lost to a new selection
  commentElement_ = element;
  QString text;
  if (TElementCommentStore *store = GetElementCommentStore(); store && element)
    GuardBoundary("TFrameCatalog.LoadComment", [&] { text = store->GetElementComment(*element); });
  // Blocked so that filling the memo does not run the length handler, which could mark a loaded
  // comment as modified.
  const QSignalBlocker block(MemoMark);
  MemoMark->setPlainText(text.left(kMemoMaxLength));
  // Marks the loaded text as untouched, so that StoreComment writes only after the user has really
  // typed something.
  MemoMark->document()->setModified(false);
  MemoMark->setReadOnly(!editable);
}

// Reached from focus loss, tab clicks, PCInfoChanging and a change of element, so several calls
// may follow one edit. The modified flag lets only the first of them write.
void TFrameCatalog::StoreComment() {
  TElementCommentStore *store = GetElementCommentStore();
  if (!store || !commentElement_ || MemoMark->isReadOnly() || !MemoMark->document()->isModified())
    return;
  // Trailing white space is dropped, line ends included. A memo holding nothing but spaces
  // therefore stores an empty comment.
  QString text = CommentOfMemoText(MemoMark->toPlainText());
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  // The comment goes to the element the memo showed, whatever the tree selects by now.
  GuardBoundary("TFrameCatalog.StoreComment",
                [&] { store->SetElementComment(*commentElement_, text); });
  // The memo now matches what was handed to the store, so the next trigger does not write the same
  // text again.
  MemoMark->document()->setModified(false);
}

void TFrameCatalog::CatTree1Selected(QObject *sender, QObject *source, TBaseElement *element) {
  (void)sender;
  (void)source;
  // The tree's own selection decides whether a comment is shown, while the element passed in
  // decides what is described and whether the comment may be edited. With a selection but a null
  // element the memo is read-only.
  TBaseElement *selected = CatTree1->SelectedElement();
  const bool showComment = selected && !dynamic_cast<TBaseGroupedElement *>(selected);
  panelMemo->setVisible(showComment);
  if (showComment) {
    LoadComment(selected, element != nullptr);
  } else {
    // Loading no element still matters: it first stores a pending edit of the previous element,
    // then empties and locks the memo.
    LoadComment(nullptr, false);
  }

  TBaseCatalogClient *client =
      CatTree1->CatalogContainer() ? CatTree1->CatalogContainer()->CatalogClient() : nullptr;
  // The client of the tree's own container is preferred, with the terminal's as the fallback. With
  // neither, the content stays empty and list values are not translated.
  if (!client && terminal_) client = terminal_->CatalogClient();
  QString content;
  if (element && client)
    GuardBoundary("TFrameCatalog.GetElementContent", [&] { content = client->GetElementContent(element); });

  auto *basis = dynamic_cast<TBasisElement *>(element);
  // For a basis the sample replaces whatever the client returned.
  if (basis) content = BasisSampleHtml(*basis);
  pAdditional->setVisible(basis != nullptr);
  if (basis) {
    // setChecked emits toggled for every box that changes. Without this flag the first such signal
    // would write a half-filled style back to the basis.
    loading_ = true;
    {
      const TScopeExit done([this] { loading_ = false; });
      pBgColor->SetColor(basis->Background());
      pFontColor->SetColor(basis->FontColor());
      const std::uint8_t style = basis->FontStyle();
      cbBold->setChecked(style & TStyleRecord::kBold);
      cbItalic->setChecked(style & TStyleRecord::kItalic);
      cbUnderLine->setChecked(style & TStyleRecord::kUnderline);
      cbStrikeOut->setChecked(style & TStyleRecord::kStrikeOut);
    }
    // The scope above has already cleared loading_, otherwise this call would return early. The
    // null sender redraws the sample without storing anything or notifying the terminal.
    OnBasisPropertyChanged(nullptr);
  }

  if (element) {
    // A user id of 0 is passed when there is no terminal.
    const std::int32_t userId = terminal_ ? terminal_->CurrentUserID() : 0;
    // Done on the raw text, before TDESkin takes it, so the description is built from content
    // whose placeholders are already replaced.
    content = GuardedValue("TFrameCatalog.ReplacePlaceholders", content, [&] {
      return ReplaceElementPlaceholders(content, userId, element->GetCatalogID(), element->ID(),
                                        SessionId(), serviceHosts_);
    });
  }

  if (!element) {
    // Nothing selected: an empty page, not the description engine's empty value list.
    shownHtml_.clear();
    browser_->LoadHtml(shownHtml_);
    // The case tab is told as well, so it does not keep pointing to an element that is no longer
    // selected.
    if (caseTabs_ && caseTabs_->ActiveTab()) caseTabs_->ActiveTab()->SelectedElement = nullptr;
    return;
  }
  TDESkin description(content);
  if (auto *user = dynamic_cast<TUserElement *>(element)) {
    QString organisation;
    user->GetOrganizationName(organisation);
    description.SetValue(QStringLiteral("company_name_short"), organisation);
  }
  if (terminal_)
    GuardBoundary("TFrameCatalog.ReworkDescription",
                  [&] { terminal_->ReworkDescription(selected, description); });
  if (client) {
    // Has to be set before RenderHtml. The handler holds a bare client pointer, which is enough
    // because the description is a local object and ends with this call.
    description.OnGetListValue = [client](const TDESkin &, const QString &name, QString &value) {
      value = ReferenceCaptions(*client, name, value);
    };
  }
  shownHtml_ = description.RenderHtml();
  browser_->LoadHtml(shownHtml_);

  if (caseTabs_ && caseTabs_->ActiveTab()) caseTabs_->ActiveTab()->SelectedElement = element;
}

void TFrameCatalog::OnBasisPropertyChanged(QObject *sender) {
  TBasisElement *basis = SelectedBasis();
  // Does nothing while the editor is being filled or when the selection is not a basis, so signals
  // that come at other times cannot alter an element.
  if (loading_ || !basis) return;
  pExample->SetColor(pBgColor->Color());
  // The four boxes fold into one bit set: bold and underlined ticked gives kBold | kUnderline. The
  // same value then drives both the sample's font and what is stored.
  std::uint8_t style = 0;
  if (cbBold->isChecked()) style |= TStyleRecord::kBold;
  if (cbItalic->isChecked()) style |= TStyleRecord::kItalic;
  if (cbUnderLine->isChecked()) style |= TStyleRecord::kUnderline;
  if (cbStrikeOut->isChecked()) style |= TStyleRecord::kStrikeOut;
  QFont font = pExample->font();
  // The family depends on the italic bit alone: bold text stays in MS Sans Serif, bold italic
  // moves to Verdana.
  font.setFamily((style & TStyleRecord::kItalic) ? QStringLiteral("Verdana")
                                                 : QStringLiteral("MS Sans Serif"));
  font.setBold(style & TStyleRecord::kBold);
  font.setItalic(style & TStyleRecord::kItalic);
  font.setUnderline(style & TStyleRecord::kUnderline);
  font.setStrikeOut(style & TStyleRecord::kStrikeOut);
  pExample->setFont(font);
  QPalette palette = pExample->palette();
  palette.setColor(QPalette::WindowText, ColorToQColor(pFontColor->Color()));
  pExample->setPalette(palette);
  if (sender) {
    // The background is stored only when its own panel was the source. Ticking a style box thus
    // does not turn the background merely shown into one chosen by the user, whereas text colour
    // and style are stored together on every edit.
    if (sender == pBgColor) basis->SetUserBackground(pExample->Color());
    basis->SetUserFontColor(pFontColor->Color());
    basis->SetUserFontStyle(style);
    if (terminal_) terminal_->BasisStyleChanged();
  }
  // Asked after the values are stored, so a background chosen just now already counts and the
  // sample changes from the gradient to the plain fill.
  pExample->SetFillType(basis->HasBackground() ? ftDefault : ftHGradient);
  pExample->update();
}

void TFrameCatalog::KeepOpen(bool value) {
  if (terminal_) terminal_->SetKeepOpen(value);
}

// Serves both colour panels. The panel is passed on as the sender, and OnBasisPropertyChanged
// compares it with pBgColor to tell the background from the text colour.
void TFrameCatalog::pBgColorClick(TBrdPanel *panel) {
  if (!panel) return;
  // Created on first use, then kept as a child of the frame and reused by both panels.
  if (!ColorDialog1) ColorDialog1 = new QColorDialog(this);
  ColorDialog1->setCurrentColor(ColorToQColor(panel->Color()));
  KeepOpen(true);
  // Runs on every way out, a cancelled dialog included, so the hold on the pop-up does not stay
  // set.
  const TScopeExit reopen([this] { KeepOpen(false); });
  if (ColorDialog1->exec() != QDialog::Accepted) return;
  panel->SetColor(QColorToColor(ColorDialog1->currentColor()));
  OnBasisPropertyChanged(panel);
}

void TFrameCatalog::sbDefaultClick() {
  TBasisElement *basis = SelectedBasis();
  if (!basis) return;
  basis->ResetUserStyle();
  // Selecting the same basis again refills the editor and the sample from the reset values. That
  // path stores nothing and does not notify the terminal, hence the separate call after it.
  CatTree1Selected(CatTree1, CatTree1, basis);
  if (terminal_) terminal_->BasisStyleChanged();
}

void TFrameCatalog::TabSetChange(int index) {
  // The bar reports -1 when it has no current button; without this test that would activate case
  // tab 0.
  if (tabsFilling_ || !caseTabs_ || index < 0) return;
  caseTabs_->ActivateTab(index + 1);
}

void TFrameCatalog::TabSetChanging() {
  StoreComment();
}

void TFrameCatalog::PCInfoChanging() {
  StoreComment();
}

void TFrameCatalog::MemoMarkKillFocus() {
  StoreComment();
}

void TFrameCatalog::TabsChanged(TCaseTabs *sender) {
  if (!sender || tabsFilling_) return;
  // Blocked so that moving the bar to match the case tabs does not come back through TabSetChange
  // and activate the tab a second time.
  const QSignalBlocker block(TabSet);
  TabSet->setCurrentIndex(sender->ActiveIndex() - 1);
}

void TFrameCatalog::panelLeftResize() {
  if (terminal_) terminal_->SetLeftPanelWidth(panelLeft->width());
}

void TFrameCatalog::FocusTree() {
  // Leaves early when the tree already has the focus, so ordinary clicks cause no needless focus
  // changes.
  if (CatTree1->Tree()->hasFocus()) return;
  CatTree1->setFocus();
  CatTree1->Tree()->setFocus();
}

void TFrameCatalog::pMenuCatPopup() {
  DetectActionTarget();
  BindMenuItemAction(QLatin1String(actRunInExCalculator), mipOpenInCalc);
  BindMenuItemAction(QLatin1String(actSendMessage), mipSendMsgToUser);
  BindMenuItemAction(QLatin1String(actViewHistoryFrom), mipViewMsgHistory);
  BindMenuItemAction(QLatin1String(actNewRequestByElement), miNewRequest);
  // Follows the selection as it is when the menu opens, a group included; only an empty selection
  // disables the item.
  mipApplyFilterElement->setEnabled(CatTree1->SelectedElement() != nullptr);
}

void TFrameCatalog::ApplyFilterElement() {
  TBaseElement *element = CatTree1->SelectedElement();
  if (!element || !terminal_) return;
  // Held until the function ends, because showing the requests page and raising the main window
  // can take the focus from the pop-up that contains this frame.
  KeepOpen(true);
  const TScopeExit reopen([this] { KeepOpen(false); });
  if (!terminal_->ShowRequestsPage()) return;
  // The main window comes forward only when something was found. With 0 requests the filter has
  // still been applied, but the directory stays in front.
  if (terminal_->FilterRequestsByElement(element) > 0) terminal_->BringMainWindowToFront();
}

bool TFrameCatalog::eventFilter(QObject *watched, QEvent *event) {
  // The event type is tested first because the cast to QMouseEvent is valid only for mouse events.
  // A handled release is consumed by returning true; everything else goes to the base class.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
      (watched == pBgColor || watched == pFontColor)) {
    auto *panel = static_cast<TBrdPanel *>(watched);
    GuardBoundary("TFrameCatalog.pBgColorClick", [&] { pBgColorClick(panel); }, this);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
