/*
 * Adapts the general request terminal to one market: message codes, options, reference tabs,
 * catalogs and columns, and then the text, kind, order and tips of each cell. InitKind does the
 * setup and passes the catalog client, if there is one, to PrepareCatalogs. That method hooks into
 * the change handler of the products catalog, so that waiting requests are placed when their
 * product arrives, and UnbindProducts takes the hook out again. The cell methods first narrow the
 * request to this market's type; another kind gets an empty answer or goes to the base class.
 * Where a request is linked to a catalog element, the element's caption takes precedence over the
 * name that came with the request.
 */
#include "terminal/UnitTarskTerminal.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogCurrencies.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "core/base/UnitOvantSystem.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

// The product's own definitions give a request its property values.
class TTarskTerminalRequest : public TTarskRequest {
 public:
  using TTarskRequest::TTarskRequest;
  // The list belongs to the product element, so the pointer is good only as long as the element.
  // Null means that the product has no definitions to match values against.
  const UnitKeyValue::TKeyList *ProductKeys(const TBaseElement *product) const override {
    const auto *element = dynamic_cast<const TTarskProductElement *>(product);
    return element ? &element->Properties() : nullptr;
  }
};

// Null for a null request as well as for one of another kind, so a single test in the caller
// covers both.
const TTarskRequest *AsTarsk(const TBaseRequest *request) {
  return dynamic_cast<const TTarskRequest *>(request);
}

// Digit groups are left out so that the prices stay compact and GroupDigits gets an ungrouped
// number for the volume. The decimal sign is still the locale's own.
QLocale NumberLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

// "#0.00" in the user's locale.
QString TwoDecimals(double value) {
  return NumberLocale().toString(value, 'f', 2);
}

// The shortest text that reads back as the same number.
QString PlainNumber(double value) {
  return NumberLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

// Zero means no price and leaves the cell empty. The "~" marks a price calculated from the other
// one: a derived 1250 reads "~1250" followed by the decimal sign and "00".
QString PriceText(double price, bool derived) {
  if (price == 0) return {};
  return (derived ? QStringLiteral("~") : QString()) + TwoDecimals(price);
}

QString ElementCaptionOr(const TBaseElement *element, const QString &name) {
  return element ? element->GetCaption() : name;
}

int Compare(double a, double b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Numbers are compared only within one server, so requests with the same number on different
// servers still have a fixed order.
int CompareIdentity(const TBaseRequest *a, const TBaseRequest *b) {
  if (a->ServerId != b->ServerId) return a->ServerId < b->ServerId ? -1 : 1;
  return Compare(a->Number, b->Number);
}

// Requests entered in the same second fall back on their identity, which keeps their order the
// same from one sort to the next.
int CompareDate(const TBaseRequest *a, const TBaseRequest *b) {
  if (a->Date != b->Date) return a->Date < b->Date ? -1 : 1;
  return CompareIdentity(a, b);
}

// The content goes in as markup, so callers must escape any text that comes from a catalog.
QString Cell(const QString &html) {
  return QStringLiteral("<td valign=\"top\">") + html + QStringLiteral("</td>");
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the reference may be held. An
// entry gives the caption, the hint, the width and two flags.
const std::vector<TRequestColumnDef> &TarskColumns() {
  static const std::vector<TRequestColumnDef> columns{
      {QStringLiteral("№"), QStringLiteral("Номер заявки"), 50, false, false},
      {QStringLiteral("*"), QStringLiteral("Текущее состояние заявки"), 29, false, true},
      {QStringLiteral("Время"), QStringLiteral("Время внесения заявки"), 47, false, true},
      {QStringLiteral("Дата"), QStringLiteral("Дата внесения заявки"), 69, false, true},
      {QStringLiteral("Организация"), QStringLiteral("Организация участника, выставившего заявку"),
       109, false, true},
      {QStringLiteral("Заметка"), QStringLiteral("Собственные локальные заметки к заявке"), 58,
       false, true},
      {QStringLiteral("Сотрудник"), QStringLiteral("Участник, выставивший заявку"), 70, false, true},
      {QStringLiteral("Товар"), QStringLiteral("Товар"), 75, false, true},
      {QStringLiteral("Свойства товара"), QStringLiteral("Свойства товара"), 175, false, true},
      {QStringLiteral("Цена (р)"), QStringLiteral("Цена в рублях"), 60, true, true},
      {QStringLiteral("Цена ($)"), QStringLiteral("Цена в валюте"), 60, true, true},
      {QStringLiteral("Регион"), QStringLiteral("Регион"), 60, false, true},
      {QStringLiteral("Регион происхождения"), QStringLiteral("Регион происхождения"), 60, false,
       true},
      {QStringLiteral("Объем"), QStringLiteral("Общий объем заявки (в тоннах)"), 60, true, true},
      {QStringLiteral("Время хранения"), QStringLiteral("Время хранения заявки"), 30, false, false},
      {QStringLiteral("Признаки"),
       QStringLiteral("Набор аналитических признаков, сопровождающий заявку"), 90, false, true},
      {QStringLiteral("Примечания"), QStringLiteral("Произвольные примечания к заявке"), 160, false,
       true},
  };
  return columns;
}

TTarskTerminal::TTarskTerminal() = default;

// The handler set in PrepareCatalogs captures this terminal, so it must not stay in a catalog that
// lives longer.
TTarskTerminal::~TTarskTerminal() {
  UnbindProducts();
}

std::unique_ptr<TTerminalOptions> TTarskTerminal::CreateOptions() {
  return std::make_unique<TTarskTerminalOptions>(this);
}

// Requests have to be made here and not as plain TTarskRequest objects: the derived class is what
// supplies the product's property definitions.
std::unique_ptr<TBaseRequest> TTarskTerminal::CreateRequest() {
  return std::make_unique<TTarskTerminalRequest>(this);
}

// --- the kind --------------------------------------------------------------------------

void TTarskTerminal::InitKind() {
  // The codes and column numbers are set before PrepareCatalogs at the end, which may already
  // touch requests through the products catalog.
  SetMessageType(kTarskMessageType);
  BuyBodyKind = 21;
  SaleBodyKind = 22;
  SubscriptionCode = 24;
  SpareKind = 25;
  BodySubKind = 6;
  SetDateColumn(kTarskColDate);
  SetTimeColumn(kTarskColTime);
  ProductCatalogId = cidTarskProducts;

  TTerminalOptions &options = Options();
  // The market's calculator is its own window, not an outside program.
  options.CalculatorCaption.clear();
  options.CalculatorProgram.clear();
  // The help system finds the pages beside the program by this name.
  options.HelpFile = QLatin1String(kTarskHelpFile);
  options.KindWord = QLatin1String(kTarskKindName);
  options.ProductWord = QStringLiteral("товару");
  options.Title = QString::fromUtf8(kTarskTerminalTitle);

  std::vector<TTerminalReferenceTab> &tabs = ReferenceTabs();
  // The entries at 1 and 2 are rewritten in place, so both must exist; with fewer tabs the base
  // setup stays as it is. The first tab is not touched, and the third keeps its caption.
  if (tabs.size() > 2) {
    tabs[1].Caption = QStringLiteral("Товары");
    tabs[1].Catalogs = {cidTarskProductFolders, cidTarskProducts};
    tabs[1].EnabledCatalogs = {cidTarskProductFolders, cidTarskProducts};
    tabs[1].SwitchableCatalogs = {cidTarskProductFolders};
    tabs[1].MainCatalogId = cidTarskProducts;
    tabs[2].Catalogs = {cidTarskBasisFolders, cidTarskBasises};
    tabs[2].EnabledCatalogs = {cidTarskBasisFolders, cidTarskBasises};
    tabs[2].SwitchableCatalogs = {cidTarskBasisFolders};
    tabs[2].MainCatalogId = cidTarskBasises;
  }
  // One image per reference tab, in tab order. ImageIndexOf must be set before this point,
  // otherwise all three are -1.
  tabImages_ = {ImageOf("CATALOG_MAIN", 4), ImageOf("CATALOG_EMITENTS", 3),
                ImageOf("CATALOG_BASIS", 2)};

  // Without a client the catalogs stay unprepared, and PrepareCatalogs has to be called once there
  // is one.
  if (TBaseCatalogClient *client = CatalogClient()) PrepareCatalogs(*client);
}

void TTarskTerminal::PrepareCatalogs(TBaseCatalogClient &client) {
  // The start-up made these already; a client made without it gets them here.
  RegisterTarskCatalogs(client);
  // Creates the catalog if needed, but leaves its image alone when the frame is not found, so that
  // -1 never overwrites a valid index.
  const auto image = [&](std::int32_t catalogId, const char *list, int frame) {
    const int index = ImageOf(list, frame);
    if (TBaseCatalog *catalog = client.GetOrCreateCatalog(catalogId, nullptr); catalog && index >= 0)
      catalog->SetImageIndex(index);
  };
  image(cidTarskProductFolders, "CATALOG_EMITENTS", 0);
  image(cidTarskProducts, "CATALOG_EMITENTS", 1);
  image(cidTarskBasisFolders, "CATALOG_BASIS", 0);
  image(cidTarskBasises, "CATALOG_BASIS", 1);
  // May be null; DescribeElement then leaves the column of permitted values empty.
  dropLists_ = client.GetCatalog(cidTarskDropList);

  // Requests whose product arrives later are placed when it does.
  UnbindProducts();
  if (TBaseCatalog *products = client.GetCatalog(cidTarskProducts)) {
    products_ = products;
    // Read after UnbindProducts, so on a repeated call for the same catalog this is the original
    // handler and not the terminal's own. Otherwise the handlers would pile up and PlaceUnplaced
    // would run once for each call.
    productsChangeBefore_ = products->OnChange;
    products->OnChange = [this, before = productsChangeBefore_](TBaseCatalog *sender,
                                                                const TElementList &changed) {
      // The earlier handler goes first, so whatever it does with the changed elements is done
      // before requests are placed on them.
      if (before) before(sender, changed);
      PlaceUnplaced();
    };
  }

  // Reset first, so that a forum found through an earlier client does not remain when this one has
  // none of that name. The first match wins.
  Options().ForumId = 0;
  if (const TBaseCatalog *forums = client.GetCatalog(cidForums))
    for (int i = 0; i < forums->Count(); ++i)
      if (const TBaseElement *forum = forums->GetItem(i);
          forum->Name() == QString::fromUtf8(kTarskForumName)) {
        Options().ForumId = forum->ID();
        break;
      }
}

// Compares the stored pointer with the client's present catalog before using it, because it may
// point to a catalog that is gone. Both members are cleared in any case, so a second call does
// nothing.
void TTarskTerminal::UnbindProducts() {
  // The client may have gone first, and its catalogs with it.
  if (products_ && CatalogClient() && CatalogClient()->GetCatalog(cidTarskProducts) == products_)
    products_->OnChange = productsChangeBefore_;
  products_ = nullptr;
  productsChangeBefore_ = nullptr;
}

// The lookup is supplied from outside; without it every image is -1, the value for no image.
int TTarskTerminal::ImageOf(const char *imageList, int frame) const {
  return ImageIndexOf ? ImageIndexOf(QLatin1String(imageList), frame) : -1;
}

// Also -1 before InitKind has run, as the list is still empty then.
int TTarskTerminal::ReferenceTabImage(int tab) const {
  return tab >= 0 && tab < int(tabImages_.size()) ? tabImages_[size_t(tab)] : -1;
}

// --- elements --------------------------------------------------------------------------

void TTarskTerminal::CollectElements(const std::vector<TBaseRequest *> &requests,
                                     std::int32_t catalogId, TElementList &elements,
                                     bool &handled) {
  // Regions are collected here because a request has two of them; all other catalogs are left to
  // the base class. A region that is both the place and the origin, or is shared by several
  // requests, is added once.
  if (!handled && catalogId == cidRegions) {
    for (const TBaseRequest *request : requests)
      if (const TTarskRequest *tarsk = AsTarsk(request)) {
        if (tarsk->RegionElement) elements.AddUnique(tarsk->RegionElement);
        if (tarsk->OriginElement) elements.AddUnique(tarsk->OriginElement);
      }
    // Set even when no region was found: an empty result is an answer too.
    handled = true;
    return;
  }
  TBaseTerminal::CollectElements(requests, catalogId, elements, handled);
}

// The regions come after the elements of the base class, each once.
void TTarskTerminal::GetDragElements(const TBaseRequest *request, TElementList &elements) {
  TBaseTerminal::GetDragElements(request, elements);
  if (const TTarskRequest *tarsk = AsTarsk(request)) {
    if (tarsk->RegionElement) elements.AddUnique(tarsk->RegionElement);
    if (tarsk->OriginElement) elements.AddUnique(tarsk->OriginElement);
  }
}

// The name must match exactly, case included, and the first list of that name is returned.
// Elements of other types in the catalog are passed over.
TTarskDropListElement *TTarskTerminal::FindDropList(const TBaseCatalog *dropLists,
                                                    const QString &name) {
  if (!dropLists) return nullptr;
  for (int i = 0; i < dropLists->Count(); ++i)
    if (auto *list = dynamic_cast<TTarskDropListElement *>(dropLists->GetItem(i));
        list && list->DropListName() == name)
      return list;
  return nullptr;
}

TBaseElement *TTarskTerminal::FindElementById(const QString &reference,
                                              const TBaseCatalogClient *client) {
  return client ? client->FindElementByRef(reference) : nullptr;
}

// 0 stands for an unknown rate, whether the client or the currency is missing, so a caller must
// test it before dividing.
double TTarskTerminal::GetUsdRate() const {
  const TBaseCatalogClient *client = CatalogClient();
  const auto *usd = client ? dynamic_cast<const TCurrencyElement *>(
                                 client->FindElementByName(QStringLiteral("USD"), cidCurrency))
                           : nullptr;
  return usd ? usd->Rate() : 0;
}

QString TTarskTerminal::GetContent(const TBaseRequest *request) const {
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return {};
  // The text held by the request has priority. Only when it is empty is the bridge asked, by
  // server and number; without a bridge the result is empty.
  if (!tarsk->Content.isEmpty() || !Bridge()) return tarsk->Content;
  return Bridge()->GetContent(tarsk->ServerId, tarsk->Number);
}

// --- cells -----------------------------------------------------------------------------

int TTarskTerminal::GetCellKind(const TBaseRequest *request, int column,
                                TBaseElement **element) const {
  // Cleared at once, so that every early return leaves the caller with null and not with an old
  // pointer.
  if (element) *element = nullptr;
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return ckNothing;
  TBaseElement *shown = nullptr;
  switch (column) {
    case kTarskColNumber:
    case kTarskColDate:
      return ckText;
    case kTarskColNote:
      return ckNote;
    case kTarskColRoublePrice:
    case kTarskColCurrencyPrice:
    case kTarskColVolume:
      return ckNumber;
    case kTarskColComment:
      return ckFreeText;
    case kTarskColOrganization:
      // An author without an organisation stands in for it, so the cell still leads to an element.
      if (tarsk->Author)
        shown = tarsk->Author->HasOrganization() ? tarsk->Author->GetOrganization() : tarsk->Author;
      break;
    case kTarskColAuthor:
      // A deleted author gives way to his organisation; without one he is shown himself.
      if (tarsk->Author)
        shown = tarsk->Author->IsDeleted() && tarsk->Author->HasOrganization()
                    ? tarsk->Author->GetOrganization()
                    : tarsk->Author;
      break;
    case kTarskColProduct:
      shown = tarsk->Tool;
      break;
    case kTarskColRegion:
      shown = tarsk->RegionElement;
      break;
    case kTarskColOrigin:
      shown = tarsk->OriginElement;
      break;
    case kTarskColTags:
      shown = const_cast<TTarskTerminal *>(this)->GetFirstTagElement(tarsk);
      break;
    // Status, time, properties and lifetime end up here, although GetCellText has a text for them.
    default:
      return ckNothing;
  }
  // A request known only by name, with no catalog element, still has a cell text but nothing that
  // could be opened from the cell.
  if (!shown) return ckNothing;
  if (element) *element = shown;
  return ckElement;
}

QString TTarskTerminal::GetCellText(const TBaseRequest *request, int column) const {
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return {};
  switch (column) {
    case kTarskColNumber:
      return tarsk->GetNumberText();
    case kTarskColStatus:
      return tarsk->GetStatusMark();
    case kTarskColTime:
      return UtcSecondsToLocalDateTime(std::uint32_t(tarsk->Date)).toString(QStringLiteral("hh:mm"));
    case kTarskColDate:
      return UtcSecondsToLocalDateTime(std::uint32_t(tarsk->Date))
          .toString(QStringLiteral("dd.MM.yyyy"));
    // Unlike the author's column, this one has no name to fall back on and stays empty without an
    // author.
    case kTarskColOrganization: {
      QString text;
      if (tarsk->Author) tarsk->Author->GetOrganizationName(text);
      return text;
    }
    case kTarskColNote:
      return tarsk->Note;
    case kTarskColAuthor: {
      if (!tarsk->Author) return tarsk->AuthorName;
      QString text;
      tarsk->Author->GetCaptionMarked(text);
      return text;
    }
    case kTarskColProduct:
      return ElementCaptionOr(tarsk->Tool, tarsk->ToolName);
    case kTarskColProperties:
      // Property values can be told apart only through the product's definitions. Without a
      // product the text is shown as it was received.
      return tarsk->Tool ? tarsk->Values.Join(QStringLiteral(", ")) : tarsk->UnmatchedProperties;
    case kTarskColRoublePrice:
      return PriceText(tarsk->Price, tarsk->PriceOrigin == poRoubleDerived);
    case kTarskColCurrencyPrice:
      // A negative currency price is shown as a word and not as a number; the test comes before
      // PriceText, which would print the figure.
      if (tarsk->CurrencyPrice < 0) return QStringLiteral("отр.");
      return PriceText(tarsk->CurrencyPrice, tarsk->PriceOrigin == poCurrencyDerived);
    case kTarskColRegion:
      return ElementCaptionOr(tarsk->RegionElement, tarsk->RegionName);
    case kTarskColOrigin:
      return ElementCaptionOr(tarsk->OriginElement, tarsk->OriginName);
    case kTarskColVolume:
      // A volume of 0 counts as not given. Otherwise the number is formatted without separators
      // first and then grouped by threes.
      return tarsk->Volume == 0 ? QString() : GroupDigits(TwoDecimals(tarsk->Volume), 3);
    case kTarskColLifetime:
      return LifetimeText(tarsk->Lifetime);
    case kTarskColTags:
      return const_cast<TTarskTerminal *>(this)->GetTagCaptions(tarsk->TagsIndex());
    case kTarskColComment:
      return tarsk->Comment;
    default:
      return {};
  }
}

// The numeric columns give the raw number, so a negative currency price stays a number here and
// the "~" mark is left out. The other columns give the cell text.
QVariant TTarskTerminal::GetCellValue(const TBaseRequest *request, int column) const {
  if (const TTarskRequest *tarsk = AsTarsk(request)) {
    if (column == kTarskColRoublePrice) return tarsk->Price;
    if (column == kTarskColCurrencyPrice) return tarsk->CurrencyPrice;
    if (column == kTarskColVolume) return tarsk->Volume;
  }
  return GetCellText(request, column);
}

// Own requests have detailed states, and a state without a caption shows its code: status 7 would
// read "UN7". For the requests of others only deleted or placed is told apart. The request must
// not be null.
QString TTarskTerminal::StatusHint(const TBaseRequest *request) const {
  if (request->IsOwn()) {
    const QString caption = StatusCaption(request->Status());
    return caption.isEmpty() ? QStringLiteral("UN%1").arg(request->Status()) : caption;
  }
  return request->Status() == rsDeleted ? QStringLiteral("Снята") : QStringLiteral("Выставлена");
}

QString TTarskTerminal::GetCellHint(const TBaseRequest *request, int column) const {
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return TBaseTerminal::GetCellHint(request, column);
  // The same values as in the cell, but one to a line.
  if (column == kTarskColProperties) return tarsk->Values.Join(QStringLiteral(" \r\n"));
  if (column == kTarskColStatus) return StatusHint(tarsk);
  return TBaseTerminal::GetCellHint(request, column);
}

// Adds what the time and date cells leave out: the seconds and the storage period.
QString TTarskTerminal::TimeTip(const TBaseRequest *request) const {
  return QStringLiteral("Заявка № ") + request->GetNumberText() + u' ' +
         UtcSecondsToLocalDateTime(std::uint32_t(request->Date))
             .toString(QStringLiteral("hh:mm:ss dd.MM")) +
         QStringLiteral("  Срок хранения \"") + LifetimeText(request->Lifetime) + u'"';
}

QString TTarskTerminal::GetCellTip(const TBaseRequest *request, int column) const {
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return TBaseTerminal::GetCellTip(request, column);
  switch (column) {
    case kTarskColNumber:
      return QStringLiteral("№ ") + tarsk->GetNumberText();
    case kTarskColStatus:
      return StatusHint(tarsk);
    case kTarskColTime:
    case kTarskColDate:
      return TimeTip(tarsk);
    case kTarskColOrganization:
    case kTarskColAuthor: {
      // Without an author there is no info line to build, so the tip repeats the cell: the name in
      // one column, nothing in the other.
      if (!tarsk->Author) return GetCellText(tarsk, column);
      QString text;
      GetElementInfoLine(tarsk->Author, column == kTarskColOrganization, text);
      return text;
    }
    case kTarskColProduct:
      // The full path through the folders tells apart products that share a caption.
      return tarsk->Tool ? tarsk->Tool->GetPathText(QStringLiteral("\\")) : tarsk->ToolName;
    case kTarskColRoublePrice:
    case kTarskColCurrencyPrice: {
      // Every digit is given here: a price of 0.001 is rounded to zero in the cell but stands in
      // full in the tip. Only an exact 0 reads "0", and the tip then shows the comment, where
      // something about the price may be written.
      const QString text =
          PlainNumber(column == kTarskColRoublePrice ? tarsk->Price : tarsk->CurrencyPrice);
      return text == QLatin1String("0") ? tarsk->Comment : text;
    }
    case kTarskColVolume: {
      const QString text = GetCellText(tarsk, column);
      // The cell text is empty exactly when the volume is 0, and the comment takes its place as it
      // does for the prices.
      return text.isEmpty() ? tarsk->Comment : text + QStringLiteral(" (т)");
    }
    case kTarskColComment:
      return tarsk->Comment;
    default:  // the regions' captions among them
      return GetCellText(tarsk, column);
  }
}

// --- order and filters -----------------------------------------------------------------

int TTarskTerminal::CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const {
  const TTarskRequest *ta = AsTarsk(a);
  const TTarskRequest *tb = AsTarsk(b);
  // Both requests must be of this market; a mixed pair is left to the base class.
  if (!ta || !tb) return TBaseTerminal::CompareRequests(column, a, b);
  switch (column) {
    case kTarskColNumber:
      return CompareIdentity(a, b);
    case kTarskColDate:
      return CompareDate(a, b);
    case kTarskColRoublePrice:
      // Compares the stored numbers and not the cell texts, by which "9" would come after "10".
      // Equal prices return 0.
      return Compare(ta->Price, tb->Price);
    case kTarskColCurrencyPrice:
      return Compare(ta->CurrencyPrice, tb->CurrencyPrice);
    case kTarskColVolume:
      return Compare(ta->Volume, tb->Volume);
    case kTarskColLifetime:
      // Requests with the same lifetime are ordered by date and then by identity, so only the same
      // request compares as equal.
      if (a->Lifetime != b->Lifetime) return a->Lifetime < b->Lifetime ? -1 : 1;
      return CompareDate(a, b);
    default:
      return TBaseTerminal::CompareRequests(column, a, b);
  }
}

// Has to be kept in step with CompareRequests: a column that gets its own case there needs one
// here as well.
bool TTarskTerminal::ComparesByText(int column) const {
  // Every column but those CompareRequests orders by number, date or identity.
  switch (column) {
    case kTarskColNumber:
    case kTarskColDate:
    case kTarskColRoublePrice:
    case kTarskColCurrencyPrice:
    case kTarskColVolume:
    case kTarskColLifetime:
      return false;
    default:
      return true;
  }
}

QVariant TTarskTerminal::GetFilterValue(int filterKind, const TBaseRequest *request) const {
  // Kind 2 is the currency price, the same value as kTarskPriceCurrency. The rouble price and the
  // other kinds come from the base class.
  if (filterKind == 2)
    if (const TTarskRequest *tarsk = AsTarsk(request)) return tarsk->CurrencyPrice;
  return TBaseTerminal::GetFilterValue(filterKind, request);
}

void TTarskTerminal::RegisterView(TTerminalView *view) {
  TBaseTerminal::RegisterView(view);
  // The columns are set up only after the base class has registered the view. The "new on top"
  // option is read at this moment, so a later change of it does not reach the view through this
  // call.
  if (view) view->SetupColumns(TarskColumns(), DateColumn(), Options().NewRqOnTop);
}

// --- the calculator and the reference panel --------------------------------------------

QString TTarskTerminal::CalculatorStateText(const TBaseRequest *request) const {
  const TTarskRequest *tarsk = AsTarsk(request);
  if (!tarsk) return {};
  // Four fields in a fixed order: rouble price, currency price, volume, price origin. With 1000,
  // 12.5, 30 and 1 the text is "1000;12.5;30;1", or "12,5" in a locale with a decimal comma, which
  // is why the fields are parted by a semicolon.
  return QStringList{PlainNumber(tarsk->Price), PlainNumber(tarsk->CurrencyPrice),
                     PlainNumber(tarsk->Volume), QString::number(tarsk->PriceOrigin)}
      .join(u';');
}

// Builds a table with one row per property of the product: its caption and the values permitted
// for it. Empty for an element that is no product.
QString TTarskTerminal::DescribeElement(const TBaseElement *element) const {
  const auto *product = dynamic_cast<const TTarskProductElement *>(element);
  if (!product) return {};
  QString html = QStringLiteral("<html><body><pre><table width=\"100%\" border=\"1\"><tr>") +
                 Cell(QStringLiteral(" Свойство ")) + Cell(QStringLiteral(" Допустимые значения ")) +
                 QStringLiteral("</tr>");
  const UnitKeyValue::TKeyList &properties = product->Properties();
  for (int i = 0; i < properties.Count(); ++i) {
    const UnitKeyValue::TKeyObj *key = properties.Items(i);
    QString values;
    if (dropLists_) {
      // By the property's own name: that is how the lists of the products are named.
      if (const TTarskDropListElement *list = FindDropList(dropLists_, key->Name)) {
        values = QStringLiteral("<ul>");
        for (int j = 0; j < list->Options().Count(); ++j) {
          const UnitKeyValue::TKeyObj *option = list->Options().Items(j);
          // An option without a caption is listed by its name, so no bullet is blank.
          const QString caption = option->Caption.isEmpty() ? option->Name : option->Caption;
          values += QStringLiteral("<li>") + caption.toHtmlEscaped() + QStringLiteral("</li>");
        }
        values += QStringLiteral("</ul>");
      } else {
        // A property without a list takes a free value, and only a general word stands in its
        // cell.
        values = QStringLiteral(" Значение ");
      }
    }
    // The caption is escaped here because Cell inserts it as markup; "<" in a catalog text would
    // otherwise break the table.
    html += QStringLiteral("<tr>") + Cell(QStringLiteral("<i>") + key->Caption.toHtmlEscaped() +
                                          QStringLiteral("</i>")) +
            Cell(values) + QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table></pre></body></html>");
}
