// TTarskTerminal: the grain market's terminal. It gives the model its kind (board,
// body kinds, catalogs of products, bases and drop lists, reference tabs, help and forum),
// the 17 columns of the request grids with their texts, hints, tips, values and order,
// and the product description of the reference panel. Its windows and frames live in
// terminal/widgets and ask it through these operations.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalView.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBaseCatalogClient;
class TElementList;
class TTarskDropListElement;

// The columns of the market's request grids.
inline constexpr int kTarskColNumber = 0;
inline constexpr int kTarskColStatus = 1;
inline constexpr int kTarskColTime = 2;
inline constexpr int kTarskColDate = 3;
inline constexpr int kTarskColOrganization = 4;
inline constexpr int kTarskColNote = 5;
inline constexpr int kTarskColAuthor = 6;
inline constexpr int kTarskColProduct = 7;
inline constexpr int kTarskColProperties = 8;
inline constexpr int kTarskColRoublePrice = 9;
inline constexpr int kTarskColCurrencyPrice = 10;
inline constexpr int kTarskColRegion = 11;
inline constexpr int kTarskColOrigin = 12;
inline constexpr int kTarskColVolume = 13;
inline constexpr int kTarskColLifetime = 14;
inline constexpr int kTarskColTags = 15;
inline constexpr int kTarskColComment = 16;
inline constexpr int kTarskColumnCount = 17;

// What a cell holds, for the views (GetCellKind).
inline constexpr int ckNothing = 0;
inline constexpr int ckElement = 2;
inline constexpr int ckText = 3;
inline constexpr int ckNote = 5;
inline constexpr int ckNumber = 6;
inline constexpr int ckFreeText = 8;

// The market's kind parameters.
inline constexpr std::int32_t kTarskMessageType = 302;
inline constexpr char kTarskKindName[] = "tarsk";
inline constexpr char kTarskForumName[] = "Зерно";
// The help file's page folder, under the program's folder.
inline constexpr char kTarskHelpFile[] = "Help/TARSKTerminal.chm";
// The window's title and the program's menu caption of the market.
inline constexpr char kTarskTerminalTitle[] = "Ворсилон-Зерно";

// The columns both areas of a buy/sale view show.
const std::vector<TRequestColumnDef> &TarskColumns();

class TTarskTerminal : public TBaseTerminal {
 public:
  using TImageIndexOf = std::function<int(const QString &imageList, int frame)>;

  TTarskTerminal();
  ~TTarskTerminal() override;

  // Needs the catalog client set first; without one only the parameters are set.
  void InitKind() override;
  std::unique_ptr<TBaseRequest> CreateRequest() override;

  void CollectElements(const std::vector<TBaseRequest *> &requests, std::int32_t catalogId,
                       TElementList &elements, bool &handled) override;
  // What the base drags, and the region and region of origin.
  void GetDragElements(const TBaseRequest *request, TElementList &elements) override;

  int GetCellKind(const TBaseRequest *request, int column, TBaseElement **element) const override;
  int CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const override;
  bool ComparesByText(int column) const override;
  QString GetCellText(const TBaseRequest *request, int column) const override;
  // For the export: the prices and the volume as numbers, every other column its text.
  QVariant GetCellValue(const TBaseRequest *request, int column) const override;
  // The hint of the status and properties cells; empty means none is shown.
  QString GetCellHint(const TBaseRequest *request, int column) const override;
  QString GetCellTip(const TBaseRequest *request, int column) const override;
  QVariant GetFilterValue(int filterKind, const TBaseRequest *request) const override;
  // The inherited registration, then the columns with the date column as the sort.
  void RegisterView(TTerminalView *view) override;

  // The rate of "USD" in the currencies; 0 when missing.
  double GetUsdRate() const;
  // The request's content: its own while it keeps it, else the database's.
  QString GetContent(const TBaseRequest *request) const;
  // The first drop list of that name in the catalog; none when absent.
  static TTarskDropListElement *FindDropList(const TBaseCatalog *dropLists, const QString &name);
  // The element of a reference ("catalog:id"); none when unknown.
  static TBaseElement *FindElementById(const QString &reference, const TBaseCatalogClient *client);
  // The calculator's start: rouble price, currency price and volume as plain numbers and
  // the price origin, joined by ";"; empty for anything but a market request.
  QString CalculatorStateText(const TBaseRequest *request) const;
  // The product's page of the reference panel: its properties and their allowed values;
  // empty for other elements. Every caption and option is escaped.
  QString DescribeElement(const TBaseElement *element) const;

  TBaseCatalog *DropListCatalog() const { return dropLists_; }
  // Seam, set by the window before InitKind: the image registry's index of a frame of an
  // image list. Unset, the catalogs keep their images and the tabs have none.
  TImageIndexOf ImageIndexOf;
  // The image of a reference tab as InitKind chose it; -1 for none.
  int ReferenceTabImage(int tab) const;

  // The calculator window's remembered place in the terminal window, and whether it has
  // opened yet; the window keeps them here across its openings.
  int CalculatorLeft = 0;
  int CalculatorTop = 0;
  bool CalculatorFirstOpening = true;

 protected:
  std::unique_ptr<TTerminalOptions> CreateOptions() override;

 private:
  void PrepareCatalogs(TBaseCatalogClient &client);
  void UnbindProducts();
  int ImageOf(const char *imageList, int frame) const;
  // The status hint: the long caption for an own request, else posted or withdrawn.
  QString StatusHint(const TBaseRequest *request) const;
  QString TimeTip(const TBaseRequest *request) const;

  TBaseCatalog *dropLists_ = nullptr;  // the client's
  TBaseCatalog *products_ = nullptr;   // the client's, while its change event is ours
  TBaseCatalog::TOnChange productsChangeBefore_;
  std::vector<int> tabImages_;
};
