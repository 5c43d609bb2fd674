/*
 * Builds the form for a new, copied or changed trade request, checks the entries and sends the
 * request. Prepare comes first: it takes the host window, the terminal and an optional source
 * request, fills trees and fields with the change handling off, then switches it on. While the
 * user types, EditChanged and Recalculate keep prices, rate and totals together through prices_.
 * The OK button runs CheckInputs, MakeRequest and Send in that order, with a TInputs record
 * carrying the checked values. Source() has to be asked before the original request is used later,
 * since it may be gone by then.
 */
#include "terminal/widgets/UnitFrameTarskNewRequestWithProps.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QGuiApplication>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/widgets/UnitExDialogs.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitNodeItems.h"
#include "terminal/UnitPriceText.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskContent.h"
#include "terminal/UnitTarskMath.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFrameEditProps.h"
#include "terminal/widgets/UnitPriceEdit.h"

namespace {

constexpr int kRoleElement = Qt::UserRole + 1;

// Written as catalog and element number, so element 345 of catalog 12 gives "12:345".
// FillFromSource compares the same form with the stored tags, so a change of format here would
// leave the boxes of older requests unchecked.
QString RefOf(const TBaseElement *element) {
  return element ? QStringLiteral("%1:%2").arg(element->GetCatalogID()).arg(element->ID())
                 : QString();
}

QString CaptionOf(const TBaseElement *element) {
  return element ? element->GetCaption() : QString();
}

// The pointer was stored as void* made from a TBaseElement*, so it must be read back as exactly
// that type. A row without the role gives null. The tree does not own the element.
TBaseElement *ElementOf(const QTreeWidgetItem *item) {
  return static_cast<TBaseElement *>(item->data(0, kRoleElement).value<void *>());
}

QLabel *SectionTitle(const QString &text, QWidget *parent) {
  auto *title = new QLabel(text, parent);
  // A label does not paint its background by default, and the dark Window colour would not show
  // without this.
  title->setAutoFillBackground(true);
  QPalette palette = title->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Dark));
  palette.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(palette);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  return title;
}

}  // namespace

TFrameTarskNewRequest::TFrameTarskNewRequest(QWidget *owner) : QWidget(owner) {
  resize(757, 471);
  auto *outer = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  outer->addLayout(left, 3);

  left->addWidget(SectionTitle(QStringLiteral("Общие"), this));
  auto *general = new QGridLayout;
  rbBuy = new QRadioButton(QStringLiteral("Покупка"), this);
  rbSale = new QRadioButton(QStringLiteral("Продажа"), this);
  rbBuy->setAutoFillBackground(true);
  rbSale->setAutoFillBackground(true);
  general->addWidget(rbBuy, 0, 0);
  general->addWidget(rbSale, 0, 1);
  general->addWidget(new QLabel(QStringLiteral("Срок хранения заявки"), this), 1, 0);
  cbDayCount = new QComboBox(this);
  // The position in this list is the term itself: CheckInputs passes the index on and
  // FillFromSource sets the one NearestTerm returns, so entries must not be reordered on their
  // own. Index 3 is "Неделя".
  cbDayCount->addItems({QStringLiteral("1 день"), QStringLiteral("2 дня"), QStringLiteral("3 дня"),
                        QStringLiteral("Неделя"), QStringLiteral("2 недели")});
  cbDayCount->setCurrentIndex(3);
  general->addWidget(cbDayCount, 1, 1);
  left->addLayout(general);

  left->addWidget(SectionTitle(QStringLiteral("Параметры заявки"), this));
  auto *params = new QGridLayout;
  rbRublePrice = new QRadioButton(QStringLiteral("Цена в рублях"), this);
  ePriceRuble = new TFSEdit(this);
  cbValuteRate = new QCheckBox(this);
  eValuteCourse = new TFSEdit(this);
  rbValutePrice = new QRadioButton(QStringLiteral("Цена в валюте"), this);
  ePriceValute = new TFSEdit(this);
  eVolume = new TFSEdit(this);
  // The side and the given price are two choices of their own. The defaults are set once
  // the groups exist: before, the four buttons of one parent were one choice, and
  // checking the rouble price took the check off "Покупка".
  auto *sides = new QButtonGroup(this);
  sides->addButton(rbBuy);
  sides->addButton(rbSale);
  auto *prices = new QButtonGroup(this);
  prices->addButton(rbRublePrice);
  prices->addButton(rbValutePrice);
  rbBuy->setChecked(true);
  rbRublePrice->setChecked(true);
  params->addWidget(rbRublePrice, 0, 0);
  params->addWidget(ePriceRuble, 0, 1);
  auto *rateRow = new QHBoxLayout;
  rateRow->addWidget(cbValuteRate);
  rateRow->addWidget(new QLabel(QStringLiteral("Курс валюты"), this));
  params->addLayout(rateRow, 1, 0);
  params->addWidget(eValuteCourse, 1, 1);
  params->addWidget(rbValutePrice, 2, 0);
  params->addWidget(ePriceValute, 2, 1);
  params->addWidget(new QLabel(QStringLiteral("Объем (тонн)"), this), 3, 0);
  params->addWidget(eVolume, 3, 1);
  params->addWidget(new QLabel(QStringLiteral("Общая стоимость в RUR:"), this), 4, 0);
  lblPriceRuble = new QLabel(QStringLiteral("0"), this);
  params->addWidget(lblPriceRuble, 4, 1, Qt::AlignRight);
  params->addWidget(new QLabel(QStringLiteral("в валюте:"), this), 5, 0, Qt::AlignRight);
  lblPriceValute = new QLabel(QStringLiteral("0"), this);
  params->addWidget(lblPriceValute, 5, 1, Qt::AlignRight);
  prices_.Rouble = ePriceRuble;
  prices_.Rate = eValuteCourse;
  prices_.Currency = ePriceValute;
  prices_.Volume = eVolume;
  // The note field is absent from this list because it takes free text, which the price key filter
  // is not meant for.
  for (TFSEdit *edit : {ePriceRuble, eValuteCourse, ePriceValute, eVolume}) {
    edit->SetSelectAllOnClick(true);
    InstallPriceKeyFilter(edit);
  }
  params->addWidget(new QLabel(QStringLiteral("Регион"), this), 6, 0);
  comboRegion = new TCatEdit(this);
  params->addWidget(comboRegion, 6, 1);
  params->addWidget(new QLabel(QStringLiteral("Регион происхождения"), this), 7, 0);
  comboRegionFrom = new TCatEdit(this);
  params->addWidget(comboRegionFrom, 7, 1);
  left->addLayout(params);

  left->addWidget(new QLabel(QStringLiteral("Признаки"), this));
  CatTreeBasis = new QTreeWidget(this);
  CatTreeBasis->setHeaderHidden(true);
  CatTreeBasis->setRootIsDecorated(false);
  // Room for three text lines and a margin, the same three rows that FitHeight takes as its
  // smallest window.
  CatTreeBasis->setMinimumHeight(3 * fontMetrics().height() + 12);
  left->addWidget(CatTreeBasis, 1);
  auto *noteRow = new QHBoxLayout;
  noteRow->addWidget(new QLabel(QStringLiteral("Примечания к заявке:"), this));
  eSubject = new TFSEdit(this);
  noteRow->addWidget(eSubject, 1);
  left->addLayout(noteRow);
  auto *siteRow = new QHBoxLayout;
  cbPostToSite = new QCheckBox(QStringLiteral("Разместить на сайтах"), this);
  cbPostToSite->setChecked(true);
  lblLinkToSite1 = new QLabel(this);
  lblLinkToSite2 = new QLabel(this);
  siteRow->addWidget(cbPostToSite);
  siteRow->addWidget(lblLinkToSite1);
  lblLinksAnd = new QLabel(QStringLiteral(" и "), this);
  lblLinksAnd->setObjectName(QStringLiteral("lblLinksAnd"));
  lblLinksAnd->hide();  // until both sites are named
  siteRow->addWidget(lblLinksAnd);
  siteRow->addWidget(lblLinkToSite2);
  siteRow->addStretch();
  left->addLayout(siteRow);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  bOk = new TWTButton(this);
  bOk->setText(QStringLiteral("Записать"));
  bCancel = new TWTButton(this);
  bCancel->setText(QStringLiteral("Отмена"));
  bHelp = new TWTButton(this);
  bHelp->hide();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  buttons->addWidget(bHelp);
  left->addLayout(buttons);

  auto *right = new QHBoxLayout;
  CatTreeTool = new TCatTree(this);
  CatTreeTool->SetTreeCaption(QStringLiteral("Товар"));
  right->addWidget(CatTreeTool, 1);
  PropertyGrid = new TFramePropertyEdit(this);
  // The width is the sum of the two columns below, 170 and 80.
  PropertyGrid->setFixedWidth(250);
  PropertyGrid->AddColumn(QStringLiteral("Свойство"), 170);
  PropertyGrid->AddColumn(QStringLiteral("Значение"), 80, Qt::AlignRight);
  PropertyGrid->SetEmptyText(QStringLiteral("Выберите товар из списка"));
  right->addWidget(PropertyGrid);
  outer->addLayout(right, 4);

  connect(bOk, &QAbstractButton::clicked, this, [this] {
    GuardBoundary("TFrameTarskNewRequest.bOkClick", [this] { bOkClick(); }, this);
  });
  // Closing is left to the host window; in a frame without one the button does nothing.
  connect(bCancel, &QAbstractButton::clicked, this, [this] {
    if (host_) host_->close();
  });
  // One connection is enough: the two sides are exclusive, so choosing either of them toggles
  // rbBuy.
  connect(rbBuy, &QRadioButton::toggled, this, [this] { rbSaleClick(); });
  for (QLabel *link : {lblLinkToSite1, lblLinkToSite2}) {
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  // A click on a basis caption toggles its box as a click on the box does.
  connect(CatTreeBasis, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item, int) {
    // Remembers the state before the release. A click on the box itself has changed the state by
    // the time itemClicked comes, a click on the caption has not.
    pressedState_ = item->checkState(0);
  });
  connect(CatTreeBasis, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
    // Example: pressed while unchecked and still unchecked on the click means the caption was hit,
    // so the box is checked here. If the state is already checked, the box was hit and a second
    // toggle would undo it.
    if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == pressedState_)
      item->setCheckState(0, pressedState_ == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  CatTreeTool->OnSelected = [this](QObject *, QObject *, TBaseElement *element) {
    CatTreeToolSelected(element);
  };
  // The default side was checked before the signal was connected, so the colours are set once by
  // hand.
  rbSaleClick();
}

TFrameTarskNewRequest::~TFrameTarskNewRequest() {
  // The pickers refer to the container until they go.
  if (ownContainer_) {
    CatTreeTool->SetCatalogContainer(nullptr);
    comboRegion->SetCatalogContainer(nullptr);
    comboRegionFrom->SetCatalogContainer(nullptr);
  }
}

// Either text may be empty; the joining word appears only between two names.
void TFrameTarskNewRequest::SetSiteLinks(const QString &first, const QString &second) {
  lblLinkToSite1->setText(first);
  lblLinkToSite2->setText(second);
  lblLinksAnd->setVisible(!first.isEmpty() && !second.isEmpty());
}

// The text goes to the log before the box opens, so it is recorded even while the box waits for an
// answer.
void TFrameTarskNewRequest::ShowError(const QString &text) {
  WriteLog(text);
  if (host_) {
    ExMessageDlg(host_, text, mtError, MsgButtons(mbOK));
  } else {
    QMessageBox::warning(nullptr, QStringLiteral("Внимание"), text);
  }
}

// Connections are made once, at the first switch to true, and then stay for the life of the frame;
// later calls only flip bound_, which the handlers test. Connecting again on each call would run a
// handler several times for one change.
void TFrameTarskNewRequest::BindEvents(bool bind) {
  if (bind == bound_) return;
  bound_ = bind;
  if (!bind || eventsMade_) return;
  eventsMade_ = true;
  for (TFSEdit *edit : {ePriceRuble, eValuteCourse, ePriceValute, eVolume})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
      if (bound_) EditChanged(edit);
    });
  connect(cbValuteRate, &QCheckBox::clicked, this, [this] {
    if (bound_) Recalculate();
  });
  // Reacts to clicks and not to checks set in code: eventFilter checks this button when the price
  // field gets the focus, and that must not move the focus again.
  connect(rbRublePrice, &QRadioButton::clicked, this, [this] {
    if (bound_) ePriceRuble->setFocus();
  });
  connect(rbValutePrice, &QRadioButton::clicked, this, [this] {
    if (bound_) ePriceValute->setFocus();
  });
  ePriceRuble->installEventFilter(this);
  ePriceValute->installEventFilter(this);
}

// May be called with a null host, terminal or source. The order matters: the source is stamped
// before a product is selected, because CatTreeToolSelected asks Source() for stored values, and
// the handling is switched on after the last field is filled.
void TFrameTarskNewRequest::Prepare(TFormNotMDI *host, TTarskTerminal *terminal,
                                    double defaultRate, bool sale, TBaseRequest *source,
                                    int mode) {
  BindEvents(false);
  host_ = host;
  terminal_ = terminal;
  // A request of another kind is treated as no source at all.
  source_ = dynamic_cast<TTarskRequest *>(source);
  if (source_ && terminal_) {
    // The stamp lets Source() tell later whether the pointer still refers to a living request,
    // without touching the request itself.
    sourceGeneration_ = terminal_->Generation();
    sourceServer_ = source_->ServerId;
    sourceNumber_ = source_->Number;
  }
  mode_ = mode;
  // Only a sale needs setting, since the constructor has already checked the other side.
  if (sale) rbSale->setChecked(true);
  if (host_) {
    host_->resize(750, host_->height());
    host_->SetDefaultButton(bOk);
    // Ctrl+Enter (Ctrl alone) saves; Escape does nothing here.
    host_->OnKeyDown = [](TFormNotMDI *form, QKeyEvent *event) {
      const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
      if (enter && event->modifiers() == Qt::ControlModifier && form->DefaultButton()) {
        if (form->DefaultButton()->isEnabled()) form->DefaultButton()->click();
        event->accept();
      }
    };
  }
  // A container set beforehand is used as it is; otherwise the frame creates one and keeps it in
  // ownContainer_, which the destructor later consults.
  if (!container_ && terminal_) {
    ownContainer_ = std::make_unique<TBaseCatContainer>();
    ownContainer_->SetCatalogClient(terminal_->CatalogClient());
    container_ = ownContainer_.get();
  }
  if (terminal_) {
    const std::vector<TTerminalReferenceTab> &tabs = terminal_->ReferenceTabs();
    // The second reference tab supplies the catalogs when there are at least two tabs; otherwise
    // the product folders and products are shown.
    if (tabs.size() > 1) {
      CatTreeTool->AssignCatalogSets(tabs[1].Catalogs, tabs[1].EnabledCatalogs,
                                     tabs[1].SwitchableCatalogs);
    } else {
      CatTreeTool->AssignCatalogSets({cidTarskProductFolders, cidTarskProducts},
                                     {cidTarskProductFolders, cidTarskProducts}, {});
    }
  }
  CatTreeTool->SetCatalogContainer(container_);
  CatTreeTool->Refresh();
  for (TCatEdit *picker : {comboRegion, comboRegionFrom}) {
    picker->AssignCatalogSets({cidRegions}, {cidRegions}, {});
    picker->SetCatalogContainer(container_);
    picker->Refresh();
  }
  // The basis rows must exist before FillFromSource, which goes through them to set their checks.
  FillBases();
  if (source_) {
    FillFromSource();
  } else if (terminal_) {
    // Suggestions are made for a request without a source only. The callback is optional and may
    // return null, and then no product is chosen.
    if (ActiveViewProduct) {
      if (TBaseElement *product = ActiveViewProduct()) CatTreeTool->SelectElement(product);
    }
    // The region of the user's organisation: the first region up its tree.
    TUserElement *user = terminal_->UserElement();
    // Climbs from the organisation itself through its tree parents and stops at the first region,
    // at the root, or at once when there is no user or organisation.
    for (TBaseElement *up = user ? user->GetOrganization() : nullptr; up; up = up->GetTreeParent()) {
      if (up->GetCatalogID() == cidRegions) {
        comboRegion->SelectElement(up);
        break;
      }
      if (up->ParentCount() == 0) break;
    }
  }
  // Still empty when there is no source, or when its currency price is zero and no rate could be
  // worked out. The unrounded rate is kept in prices_, the rounded one shown.
  if (eValuteCourse->text().trimmed().isEmpty()) {
    prices_.RateValue = defaultRate;
    eValuteCourse->setText(FormatPrice(RoundPrice(defaultRate)));
  }
  BindEvents(true);
  FitHeight(80);
  rbSaleClick();
}

// Sizes the host so that its frame takes at most the given share of the screen. With 1040 pixels
// available, 80 percent and a border of 30 the limit is 1040 * 80 / 100 - 30 = 802. Without a
// host, or with a percentage of zero or less, nothing happens.
void TFrameTarskNewRequest::FitHeight(int percent) {
  if (!host_ || percent <= 0) return;
  GuardBoundary("TFrameTarskNewRequest.FitHeight", [&] {
    const QScreen *screen = host_->screen() ? host_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The limit concerns the whole window, while resize sets the inner height, so title bar and
    // borders are taken off.
    const int border = std::max(0, host_->frameGeometry().height() - host_->height());
    const int limit = screen->availableGeometry().height() * percent / 100 - border;
    int rows = 0;
    for (QTreeWidgetItemIterator it(CatTreeBasis); *it; ++it) ++rows;
    // An empty tree has no row to measure and gives a negative hint; the font height stands in,
    // and the value is never below 1.
    const int rowHeight = std::max(1, CatTreeBasis->sizeHintForRow(0) > 0
                                          ? CatTreeBasis->sizeHintForRow(0)
                                          : CatTreeBasis->fontMetrics().height());
    const int frameHeight = std::max(height(), sizeHint().height());
    // What the frame needs apart from the basis tree. With a rest of 400 and rows of 18 pixels,
    // three rows need 400 + 3 * 18 = 454.
    const int rest = frameHeight - CatTreeBasis->height();
    auto heightFor = [&](int n) { return n <= 0 ? frameHeight : rest + n * rowHeight; };
    const int minimum = heightFor(3);
    // Capped by the limit, for on a low screen the three-row minimum would otherwise force the
    // window past it.
    setMinimumHeight(std::min(minimum, limit > 0 ? limit : minimum));
    int wanted = minimum;
    if (limit >= minimum) {
      wanted = heightFor(rows) + rest;
      for (int n = rows; wanted > limit && n >= 0; --n) wanted = heightFor(n);
      wanted = std::min(wanted, limit);
    }
    host_->resize(host_->width(), wanted);
  });
}

// Runs with bound_ off, so setting a text does not reach EditChanged; the numbers in prices_ and
// the totals are therefore set here directly. It reads source_ without a check, and Prepare calls
// it right after storing the pointer.
void TFrameTarskNewRequest::FillFromSource() {
  const TTarskRequest &s = *source_;
  if (s.Tool) CatTreeTool->SelectElement(s.Tool);
  if (s.RegionElement) comboRegion->SelectElement(s.RegionElement);
  if (s.OriginElement) comboRegionFrom->SelectElement(s.OriginElement);
  // Whole references are compared, so a tag "1:2" does not check a basis "1:25". Empty parts are
  // skipped, and a row without an element matches nothing.
  const QStringList refs = s.TagsText().split(u',', Qt::SkipEmptyParts);
  for (QTreeWidgetItemIterator it(CatTreeBasis); *it; ++it) {
    if ((*it)->flags() & Qt::ItemIsUserCheckable)
      (*it)->setCheckState(0, refs.contains(RefOf(ElementOf(*it))) ? Qt::Checked : Qt::Unchecked);
  }
  if (s.Operation == opSale) rbSale->setChecked(true);
  // The exact prices go to prices_, since the fields hold rounded text and reading them back would
  // lose digits.
  prices_.RoublePrice = s.Price;
  prices_.CurrencyPrice = s.CurrencyPrice;
  ePriceRuble->setText(FormatPrice(RoundPrice(s.Price)));
  ePriceValute->setText(FormatPrice(RoundPrice(s.CurrencyPrice)));
  eVolume->setText(FormatPrice(s.Volume));
  // The rate is not read from the request but worked out: 9000 roubles at a currency price of 100
  // give 90. The test also keeps the division from meeting zero, in which case Prepare fills in
  // the default rate.
  if (s.CurrencyPrice != 0) {
    prices_.RateValue = s.Price / s.CurrencyPrice;
    eValuteCourse->setText(FormatPrice(RoundPrice(prices_.RateValue)));
  }
  eSubject->setText(s.Comment);
  // Shown from its beginning: the field is narrower than most notes.
  eSubject->setCursorPosition(0);
  cbPostToSite->setChecked(s.PostToSites);
  cbDayCount->setCurrentIndex(NearestTerm(s.Lifetime));
  // Reverses the mapping in MakeRequest: a derived rouble price means the currency price was
  // given, a derived currency price the rouble price, both with the rate. In the remaining case
  // the rouble price is selected with the rate unchecked, so the rate is what gets derived.
  const bool currency = s.PriceOrigin == poRoubleDerived;
  (currency ? rbValutePrice : rbRublePrice)->setChecked(true);
  cbValuteRate->setChecked(s.PriceOrigin == poCurrencyDerived || s.PriceOrigin == poRoubleDerived);
  UpdateTotals();
}

// Reads folders and bases as two lists: each folder brings its own bases, then bases outside a
// folder follow at the top level. Without a terminal or a catalog client the tree stays empty.
void TFrameTarskNewRequest::FillBases() {
  CatTreeBasis->clear();
  TBaseCatalogClient *client = terminal_ ? terminal_->CatalogClient() : nullptr;
  if (!client) return;
  auto addBasis = [this](QTreeWidgetItem *parent, TBaseElement *basis) {
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(CatTreeBasis);
    item->setText(0, basis->GetCaption());
    // Stored through a TBaseElement* because ElementOf casts back to that type.
    item->setData(0, kRoleElement, QVariant::fromValue(static_cast<void *>(basis)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A tree item shows a box only after a check state has been set, so the flag alone would not
    // be enough.
    item->setCheckState(0, Qt::Unchecked);
  };
  TElementList groups;
  TElementList bases;
  if (TBaseCatalog *catalog = client->GetCatalog(cidTarskBasisFolders)) catalog->GetAllElements(groups);
  if (TBaseCatalog *catalog = client->GetCatalog(cidTarskBasises)) catalog->GetAllElements(bases);
  // A group shows only with bases in it.
  for (int i = 0; i < groups.Count(); ++i) {
    TBaseElement *group = groups.GetItem(i);
    if (group->CountVisibleChildren(cidTarskBasises) == 0) continue;
    auto *item = new QTreeWidgetItem(CatTreeBasis);
    item->setText(0, group->GetCaption());
    for (int c = 0; c < group->ChildCount(); ++c)
      if (group->GetChild(c)->GetCatalogID() == cidTarskBasises) addBasis(item, group->GetChild(c));
  }
  for (int i = 0; i < bases.Count(); ++i) {
    TBaseElement *basis = bases.GetItem(i);
    const TBaseElement *parent = basis->GetTreeParent();
    // Bases with a folder as parent were added under their group above; without this test they
    // would appear twice.
    if (!parent || parent->GetCatalogID() != cidTarskBasisFolders) addBasis(nullptr, basis);
  }
  CatTreeBasis->expandAll();
}

// Walks the tree in the same order as CheckedBasisRefs, so the n-th caption and the n-th reference
// belong to one row.
QStringList TFrameTarskNewRequest::CheckedBasisCaptions() const {
  QStringList captions;
  for (QTreeWidgetItemIterator it(CatTreeBasis, QTreeWidgetItemIterator::Checked); *it; ++it)
    captions << (*it)->text(0);
  return captions;
}

QStringList TFrameTarskNewRequest::CheckedBasisRefs() const {
  QStringList refs;
  for (QTreeWidgetItemIterator it(CatTreeBasis, QTreeWidgetItemIterator::Checked); *it; ++it)
    refs << RefOf(ElementOf(*it));
  return refs;
}

// The grid is emptied first, so choosing a folder, or nothing, leaves its hint text. For a product
// it gets one row per property, prefilled from the source request where that is still alive and
// has a value for the key.
void TFrameTarskNewRequest::CatTreeToolSelected(TBaseElement *element) {
  PropertyGrid->Clear();
  const auto *product = dynamic_cast<const TTarskProductElement *>(element);
  if (!product) return;
  TNodeItems &items = PropertyGrid->Items();
  // Brackets the loop so that the grid is updated for the whole set of rows; EndUpdate must be
  // reached for each BeginUpdate, so an early return inside the loop would break the pair.
  items.BeginUpdate();
  const UnitKeyValue::TKeyList &keys = product->Properties();
  for (int i = 0; i < keys.Count(); ++i) {
    const UnitKeyValue::TKeyObj *key = keys.Items(i);
    TNodeItem *row = items.Add(nullptr, key->Name, key->Caption);
    const TTarskRequest *source = Source();
    const UnitKeyValue::TKeyValue *stored = source ? source->Values.FindByKey(key) : nullptr;
    const std::uint8_t kind = key->Kind == UnitKeyValue::kKeyInterval  ? nkNumber
                              : key->Kind == UnitKeyValue::kKeyDropList ? nkDropList
                                                                        : nkText;
    // A number is shown by the one rule of the dialog, whatever form it was stored in.
    QString value = stored ? stored->AsString() : QString();
    double number = 0;
    // A stored number that does not parse is shown as it was stored instead of being lost.
    if (kind == nkNumber && stored && ParsePriceText(value, number, true))
      value = FormatPrice(number);
    TNodeSubItem *cell = row->AddValue(key->Name, value, kind);
    // Without a terminal, or when the named list is not found, the cell remains a drop list with
    // no options added here.
    if (kind == nkDropList && terminal_) {
      if (const TTarskDropListElement *list =
              TTarskTerminal::FindDropList(terminal_->DropListCatalog(), key->DropListName)) {
        for (int o = 0; o < list->Options().Count(); ++o)
          cell->AddOption(list->Options().Items(o)->Name, list->Options().Items(o)->Caption);
      }
    }
    row->Show();
  }
  items.EndUpdate();
}

// Paints both sides on each call, so it may be called at any time and does not depend on which
// side changed.
void TFrameTarskNewRequest::rbSaleClick() {
  const std::pair<QRadioButton *, QColor> sides[] = {{rbBuy, QColor(179, 255, 179)},
                                                     {rbSale, QColor(255, 151, 151)}};
  for (const auto &[button, colour] : sides) {
    QFont font = button->font();
    font.setBold(button->isChecked());
    button->setFont(font);
    // A button fills its background with its own role (Button), not with Window.
    QPalette palette = button->palette();
    // The local palette hides the widget's method of that name, hence this->palette(): an
    // unchecked button returns to the frame's Button colour and does not keep its old one.
    palette.setColor(button->backgroundRole(),
                     button->isChecked() ? colour : this->palette().color(QPalette::Button));
    button->setPalette(palette);
  }
}

// The radio buttons name the price that was given and the box tells whether the rate was given
// too; without the rate, the other price is the second input and the rate is derived.
int TFrameTarskNewRequest::PriceMode() const {
  if (rbRublePrice->isChecked()) return cbValuteRate->isChecked() ? pmRoubleAndRate : pmRoubleAndCurrency;
  if (rbValutePrice->isChecked()) return cbValuteRate->isChecked() ? pmCurrencyAndRate : pmCurrencyAndRouble;
  return pmNone;
}

// Serves the two price fields and the two site labels. It watches events without consuming them,
// so the normal handling follows in each case.
bool TFrameTarskNewRequest::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn && bound_) {
    // Entering a price makes it the one the user gives.
    if (watched == ePriceRuble) rbRublePrice->setChecked(true);
    if (watched == ePriceValute) rbValutePrice->setChecked(true);
  }
  auto *link = qobject_cast<QLabel *>(watched);
  if (link && (link == lblLinkToSite1 || link == lblLinkToSite2)) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont font = link->font();
      font.setUnderline(event->type() == QEvent::Enter);
      link->setFont(font);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // Only web addresses go to the desktop's opener.
      const QUrl url = QUrl::fromUserInput(link->text());
      if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Tests the generation first and then the number, and compares only the pointer value, so a
// request that has been deleted is not read. Callers get null once the original is gone and must
// be ready for it.
TTarskRequest *TFrameTarskNewRequest::Source() const {
  if (!source_ || !terminal_ || terminal_->Generation() != sourceGeneration_) return nullptr;
  // A request the server has numbered is found by its number; one still being sent only
  // lives as long as the terminal's generation.
  if (sourceNumber_ != 0 && terminal_->FindRequest(sourceServer_, sourceNumber_) != source_)
    return nullptr;
  return source_;
}

// The first show ends the loading phase, during which Recalculate does nothing; later shows change
// nothing.
void TFrameTarskNewRequest::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (loading_) LoadingDone();
}

void TFrameTarskNewRequest::LoadingDone() {
  loading_ = false;
  // The price mode taken from the source is applied now. For a request without a source the
  // calculation waits for the user's first entry.
  if (Source()) Recalculate();
}

// Null stands for a field that is no text edit; Focus handles region and product separately and
// ignores the rest.
TFSEdit *TFrameTarskNewRequest::FieldOf(TNewRequestField field) const {
  switch (field) {
    case TNewRequestField::RoublePrice:
      return ePriceRuble;
    case TNewRequestField::Rate:
      return eValuteCourse;
    case TNewRequestField::CurrencyPrice:
      return ePriceValute;
    case TNewRequestField::Volume:
      return eVolume;
    case TNewRequestField::Note:
      return eSubject;
    default:
      return nullptr;
  }
}

void TFrameTarskNewRequest::Focus(TNewRequestField field) {
  if (TFSEdit *edit = FieldOf(field)) {
    edit->setFocus();
  } else if (field == TNewRequestField::Region) {
    comboRegion->setFocus();
  } else if (field == TNewRequestField::Product) {
    CatTreeTool->setFocus();
  }
}

// The change goes to prices_ first, so that the totals and the derivation see the new number.
void TFrameTarskNewRequest::EditChanged(TFSEdit *edit) {
  bool totals = false;
  if (!prices_.TakeChange(edit, totals)) return;
  if (totals) UpdateTotals();
  // Only a field the user gives starts a calculation. With the rouble price and the rate given,
  // typing into the currency price may alter the totals but does not overwrite the other two.
  const bool drives = (edit == ePriceRuble && rbRublePrice->isChecked()) ||
                      (edit == ePriceValute && rbValutePrice->isChecked()) ||
                      (edit == eValuteCourse && cbValuteRate->isChecked());
  if (drives) Recalculate();
}

// Checks the two inputs of the present mode and derives the third value. False means there is no
// mode or an input is not a valid number, and then nothing is derived; the text for the user is
// stored only if the caller passed a message.
bool TFrameTarskNewRequest::Recalculate(QString *message) {
  if (loading_) return true;
  TNewRequestField first = TNewRequestField::None;
  TNewRequestField second = TNewRequestField::None;
  const int mode = PriceMode();
  if (!PriceModeInputs(mode, first, second)) return false;
  // Filling an empty input changes its text; that change must not calculate again.
  const bool wasBound = bound_;
  bound_ = false;
  bool ok = true;
  // The loop goes on after a bad field so that an empty second one is still filled, while the
  // message stays that of the first.
  for (TNewRequestField field : {first, second}) {
    TFSEdit *edit = FieldOf(field);
    if (edit->text().trimmed().isEmpty()) edit->setText(ZeroPriceText());
    if (ok && !IsNonNegativeNumber(edit->text())) {
      if (message) *message = InvalidInputText(field);
      ok = false;
    }
  }
  bound_ = wasBound;
  if (!ok) return false;
  // Example: the currency price with the rate checked gives pmCurrencyAndRate and so
  // cpRoubleFromCurrency; both modes without the rate end in cpRate.
  const int convert = mode == pmRoubleAndRate     ? cpCurrencyFromRouble
                      : mode == pmCurrencyAndRate ? cpRoubleFromCurrency
                                                  : cpRate;
  bound_ = false;
  const bool derived = prices_.Derive(convert);
  // The earlier value is restored, not simply true, since the call may come while the handling is
  // switched off.
  bound_ = wasBound;
  // The derived text was set with bound_ off, so EditChanged did not refresh the totals.
  if (derived) UpdateTotals();
  return true;
}

void TFrameTarskNewRequest::UpdateTotals() {
  // A total too wide for its place is shown in exponent form, shorter until it fits.
  prices_.ShowTotals(lblPriceRuble, lblPriceValute, [](QLabel *label, double total) {
    QString text = FormatPrice(total);
    // A third of the parent's width is the room for a total, 120 pixels in a parent of 360.
    // Without a parent the room is 0 and the plain form stays.
    const int room = label->parentWidget() ? label->parentWidget()->width() / 3 : 0;
    // Starts from the plain form and tries 15 digits, then 14, and so on down to 2; the last one
    // is kept even if it is still too wide.
    for (int digits = 15;
         room > 0 && digits > 1 && label->fontMetrics().horizontalAdvance(text) > room; --digits)
      text = FormatPriceExponent(total, digits);
    return text;
  });
}

// Collects references together with their captions and the field texts as typed, then leaves the
// writing to WriteTarskContent. Parts that are not chosen stay at their defaults.
QString TFrameTarskNewRequest::BuildContent() const {
  TTarskContent c;
  if (terminal_) {
    c.AuthorRef = QStringLiteral("%1:%2").arg(cidUsers).arg(terminal_->UserId());
    if (TUserElement *user = terminal_->UserElement()) {
      c.AuthorName = user->GetCaption();
      if (user->HasOrganization()) {
        c.OrgRef = RefOf(user->GetOrganization());
        c.OrgName = CaptionOf(user->GetOrganization());
      }
    }
  }
  if (TBaseElement *product = CatTreeTool->SelectedElement()) {
    c.ToolRef = RefOf(product);
    c.ToolName = product->GetCaption();
    // A chosen element that is no product still gives its reference and name, but has no
    // properties to add.
    if (dynamic_cast<const TTarskProductElement *>(product)) {
      const TNodeItems &items = PropertyGrid->Items();
      for (int r = 0; r < items.Count(); ++r) {
        const TNodeItem *row = items.Items(r);
        for (int v = 0; v < row->ValueCount(); ++v) {
          const TNodeSubItem *value = row->Values(v);
          // Cells that cannot be edited or hold an invalid value are left out of the content.
          if (!value->IsEditable() || value->Invalid) continue;
          TTarskProperty p;
          p.Type = value->Kind == nkDropList ? QStringLiteral("option")
                   : value->Kind == nkNumber ? QStringLiteral("float")
                                             : QStringLiteral("string");
          p.Caption = row->Caption;
          p.Key = value->Key;
          // For an option the stored value goes into ExKey and the displayed text into Text; other
          // kinds have the text alone.
          if (value->Kind == nkDropList) p.ExKey = value->Value;
          p.Text = value->GetText();
          c.Properties.push_back(p);
        }
      }
    }
    // The origin belongs to the product and is written only when one is chosen, unlike the region
    // below.
    if (TBaseElement *origin = comboRegionFrom->SelectedElement()) {
      c.OriginRef = RefOf(origin);
      c.OriginName = origin->GetCaption();
    }
  }
  if (TBaseElement *region = comboRegion->SelectedElement()) {
    c.RegionRef = RefOf(region);
    c.RegionName = region->GetCaption();
  }
  c.TagCaptions = CheckedBasisCaptions().join(QStringLiteral(", "));
  c.TagRefs = CheckedBasisRefs().join(u',');
  c.Side = rbSale->isChecked() ? opSale : opBuy;
  c.RoublePrice = ePriceRuble->text();
  c.CurrencyPrice = ePriceValute->text();
  c.Volume = eVolume->text();
  c.Comment = eSubject->text();
  c.PostToSites = cbPostToSite->isChecked();
  return WriteTarskContent(c);
}

// Returns 0 when the inputs can be sent, 1 when a message is ready for the user and -1 when the
// user declined the question about the term. Only after 0 is the whole record filled.
int TFrameTarskNewRequest::CheckInputs(TInputs &inputs) {
  TNewRequestInput in;
  TOnlineClient *online = terminal_ ? terminal_->Client() : nullptr;
  in.Online = online && online->IsOnline();
  const TBaseElement *product = CatTreeTool->SelectedElement();
  // The catalog is compared as well, so a chosen product folder does not count as a product.
  in.ProductChosen =
      terminal_ && product && product->GetCatalogID() == terminal_->ProductCatalogId;
  // The grid tells its own message, so it is asked only once the checks before it pass.
  if (in.Online && in.ProductChosen) in.PropertiesValid = PropertyGrid->Validate();
  if (in.Online && in.ProductChosen && in.PropertiesValid) {
    inputs.Content = BuildContent();
    if (!ePriceRuble->text().trimmed().isEmpty()) Recalculate(&inputs.Message);
  }
  in.RoublePrice = ePriceRuble->text();
  in.CurrencyPrice = ePriceValute->text();
  in.Rate = eValuteCourse->text();
  in.Volume = eVolume->text();
  in.PriceMode = PriceMode();
  in.RegionChosen = comboRegion->SelectedElement() != nullptr;
  in.Note = eSubject->text();
  in.TermIndex = cbDayCount->currentIndex();
  in.BasisCaptions = CheckedBasisCaptions();
  const TNewRequestCheck check = CheckNewRequest(in);
  if (check.Result != 0) {
    inputs.Message = check.Message;
    // The faulty field gets the focus here, before bOkClick shows the message.
    Focus(check.Focus);
    return 1;
  }
  inputs.Message.clear();
  WriteLog(QStringLiteral("начали записывать параметры заявки в память"));
  // Taken from prices_ and not from the fields, because those show rounded text.
  inputs.RoublePrice = prices_.RoublePrice;
  inputs.CurrencyPrice = prices_.CurrencyPrice;
  ParsePriceText(in.Volume, inputs.Volume);
  inputs.Lifetime = check.Lifetime;
  inputs.PriceMode = in.PriceMode;
  inputs.Side = rbSale->isChecked() ? opSale : opBuy;
  if (check.AskUrgent) {
    const int answer = ExMessageDlg(
        host_ ? static_cast<QWidget *>(host_) : this,
        QStringLiteral("Размещение заявок с признаком \"Срочно!\" допускается только на срок до "
                       "3 дней.\r\nПродолжить?"),
        mtConfirmation, MsgButtons(mbYes) | mbCancel);
    if (answer != mrYes) return -1;
    // Yes shortens the term to the permitted maximum, replacing the one chosen in the list.
    inputs.Lifetime = kUrgentMaxLifetime;
  }
  inputs.Bases = CheckedBasisRefs().join(u',');
  return 0;
}

// Turns the checked inputs into a request object owned by the caller; null means the terminal gave
// none of the expected kind.
std::unique_ptr<TTarskRequest> TFrameTarskNewRequest::MakeRequest(const TInputs &inputs) {
  std::unique_ptr<TBaseRequest> made = terminal_->NewUnownedRequest();
  std::unique_ptr<TTarskRequest> request(dynamic_cast<TTarskRequest *>(made.get()));
  // After a failed cast the object still belongs to made, which deletes it on return. After a
  // successful one made must let go, or both pointers would delete it.
  if (!request) return nullptr;
  static_cast<void>(made.release());
  request->SenderId = terminal_->UserId();
  request->Date = std::int32_t(terminal_->Now());
  // Both modes without the rate become poBothOrNeither, so a request entered as currency and
  // rouble price opens later with the rouble price selected.
  request->PriceOrigin = inputs.PriceMode == pmRoubleAndRate     ? poCurrencyDerived
                         : inputs.PriceMode == pmCurrencyAndRate ? poRoubleDerived
                                                                 : poBothOrNeither;
  request->Operation = inputs.Side;
  request->Comment = eSubject->text();
  if (TBaseElement *product = CatTreeTool->SelectedElement()) {
    request->ToolId = product->ID();
    // Number and element are set together so that they name the same product; the region below is
    // treated likewise.
    request->Tool = product;
  }
  if (TBaseElement *region = comboRegion->SelectedElement()) {
    request->RegionId = region->ID();
    request->RegionElement = region;
  }
  request->OriginElement = comboRegionFrom->SelectedElement();
  request->Price = inputs.RoublePrice;
  request->CurrencyPrice = inputs.CurrencyPrice;
  request->Volume = inputs.Volume;
  request->Lifetime = inputs.Lifetime;
  request->Content = inputs.Content;
  request->PostToSites = cbPostToSite->isChecked();
  // The comma-joined references that FillFromSource later splits again to restore the checks.
  request->SetTagsText(inputs.Bases);
  WriteLog(QStringLiteral("Номер новой заявки %1").arg(terminal_->NextLocalNumber()));
  return request;
}

void TFrameTarskNewRequest::bOkClick() {
  TInputs inputs;
  const int result = CheckInputs(inputs);
  // The user has just answered a question, so no message follows and the form stays open as it
  // was.
  if (result < 0) return;
  if (result > 0) {
    ShowError(inputs.Message.isEmpty() ? QStringLiteral("Неизвестная ошибка") : inputs.Message);
    return;
  }
  std::unique_ptr<TTarskRequest> request = MakeRequest(inputs);
  if (!request) {
    ShowError(QStringLiteral("Внутренняя ошибка программы"));
    return;
  }
  // Send may have disabled the button before it failed, so the failure branch enables it again;
  // otherwise the form could not be submitted a second time.
  const bool sent = GuardBoundary("TFrameTarskNewRequest.Send", [&] { Send(std::move(request)); }, this);
  if (!sent) {
    ShowError(QStringLiteral("Внутренняя ошибка программы"));
    bOk->setEnabled(true);
  }
}

// Takes ownership of the request and passes only a plain pointer on, so the object is deleted when
// this method returns.
void TFrameTarskNewRequest::Send(std::unique_ptr<TTarskRequest> request) {
  // The callback may run after the window has closed; the guarded pointer is null by then and the
  // finished job is ignored. It captures the host and not the frame for that reason.
  const QPointer<TFormNotMDI> host = host_;
  TRequestJobs jobs = terminal_->BeginJobs(0, [host](TIdJob *job) {
    if (host) host->JobDone(job);
  });
  // A copy goes out as a new request; only a change withdraws its source. A change whose
  // source has gone meanwhile is refused rather than sent as a new request.
  TTarskRequest *source = Source();
  // Source() is asked once and the result used for both the test and the call. A copy gives pkNew
  // with a null source; a change whose source is valid gives pkChange with that source.
  const bool change = mode_ == nrChange && source;
  if ((mode_ == nrChange && source_ && !source) ||
      !terminal_->PostRequest(jobs, change ? pkChange : pkNew, change ? source : nullptr,
                              request.get())) {
    ShowError(QStringLiteral("Внутренняя ошибка программы"));
    return;
  }
  if (jobs.Group && jobs.Group->GetCount() > 0) {
    // Disabled before the jobs are queued so that a second click cannot send the request twice; if
    // the queue refuses them, the button comes back. With no jobs there is nothing to wait for and
    // it stays enabled.
    bOk->setEnabled(false);
    if (!terminal_->QueueJobs(std::move(jobs))) bOk->setEnabled(true);
  }
}
