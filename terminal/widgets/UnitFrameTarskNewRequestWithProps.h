// TFrameTarskNewRequest: the dialog in which the trader writes one buy or sell request of
// the grain market (new, a copy of a request, or a change of his own): product and its
// properties, prices with the exchange rate, volume, regions, bases, term and note. It
// checks the input, builds the request's content and sends the request as one group of
// jobs, whose result comes back to its host window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "terminal/UnitNewRequestCheck.h"
#include "terminal/widgets/UnitPriceEdit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseCatContainer;
class TBaseElement;
class TBaseRequest;
class TCatEdit;
class TCatTree;
class TFormNotMDI;
class TFSEdit;
class TFramePropertyEdit;
class TTarskRequest;
class TTarskTerminal;
class TWTButton;
struct TTarskContent;

// The modes of the dialog.
inline constexpr int nrNew = 0;
inline constexpr int nrCopy = 1;
inline constexpr int nrChange = 2;

class TFrameTarskNewRequest : public QWidget {
 public:
  explicit TFrameTarskNewRequest(QWidget *owner = nullptr);
  ~TFrameTarskNewRequest() override;

  // Binds the frame to its host (none allowed), the terminal and the source request (a
  // copy or a change; only a market request is taken) and fills it. The rate is the
  // terminal's dollar rate; sale opens the dialog on "Продажа".
  void Prepare(TFormNotMDI *host, TTarskTerminal *terminal, double defaultRate, bool sale,
               TBaseRequest *source, int mode);
  // The host was shown: the prices are derived from now on.
  void LoadingDone();
  // 0 good, 1 refused (Message), -1 the user cancelled; the values of the request on 0.
  struct TInputs {
    QString Message;
    QString Bases;
    std::uint8_t Side = 0;
    int PriceMode = pmNone;
    std::int32_t Lifetime = 0;
    double Volume = 0, CurrencyPrice = 0, RoublePrice = 0;
    QString Content;
  };
  int CheckInputs(TInputs &inputs);
  QString BuildContent() const;
  int PriceMode() const;
  // Save and send.
  void bOkClick();

  // The container of the product tree and the region pickers; the frame makes its own
  // over the terminal's catalog client when none is given before Prepare.
  void SetCatalogContainer(TBaseCatContainer *container) { container_ = container; }
  // The service's two web sites that the link labels open.
  void SetSiteLinks(const QString &first, const QString &second);
  // Fits the host's height to the bases, within that percentage of the desktop's height.
  void FitHeight(int percent);
  // Seam, set by the terminal window: the product chosen in the product filter of its
  // active view, which a new request starts with. Unset: none.
  std::function<TBaseElement *()> ActiveViewProduct;
  // The text of a failure, to the log and to the user.
  void ShowError(const QString &text);

  TCatTree *CatTreeTool = nullptr;
  TFramePropertyEdit *PropertyGrid = nullptr;
  QRadioButton *rbBuy = nullptr;
  QRadioButton *rbSale = nullptr;
  QComboBox *cbDayCount = nullptr;
  QRadioButton *rbRublePrice = nullptr;
  TFSEdit *ePriceRuble = nullptr;
  QCheckBox *cbValuteRate = nullptr;
  TFSEdit *eValuteCourse = nullptr;
  QRadioButton *rbValutePrice = nullptr;
  TFSEdit *ePriceValute = nullptr;
  TFSEdit *eVolume = nullptr;
  QLabel *lblPriceRuble = nullptr;
  QLabel *lblPriceValute = nullptr;
  TCatEdit *comboRegion = nullptr;
  TCatEdit *comboRegionFrom = nullptr;
  QTreeWidget *CatTreeBasis = nullptr;
  TFSEdit *eSubject = nullptr;
  QCheckBox *cbPostToSite = nullptr;
  QLabel *lblLinkToSite1 = nullptr;
  QLabel *lblLinkToSite2 = nullptr;
  QLabel *lblLinksAnd = nullptr;
  TWTButton *bOk = nullptr;
  TWTButton *bCancel = nullptr;
  TWTButton *bHelp = nullptr;

  // The prices the user gave, unrounded.
  const TPriceFields &Prices() const { return prices_; }

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void CatTreeToolSelected(TBaseElement *element);
  void rbSaleClick();
  void EditChanged(TFSEdit *edit);
  // False with the message set when an input of the mode is no number.
  bool Recalculate(QString *message = nullptr);
  void UpdateTotals();
  void FillBases();
  void FillFromSource();
  void BindEvents(bool bind);
  QStringList CheckedBasisCaptions() const;
  QStringList CheckedBasisRefs() const;
  TFSEdit *FieldOf(TNewRequestField field) const;
  void Focus(TNewRequestField field);
  // The request the dialog sends, filled from the checked values.
  std::unique_ptr<TTarskRequest> MakeRequest(const TInputs &inputs);
  void Send(std::unique_ptr<TTarskRequest> request);

  QPointer<TFormNotMDI> host_;
  TTarskTerminal *terminal_ = nullptr;
  // The source while the terminal still holds it: the dialog may outlive it (a sign-in
  // of another user, or the request removed), and then has none.
  TTarskRequest *Source() const;

  TTarskRequest *source_ = nullptr;     // the terminal's; read through Source() after Prepare
  std::uint64_t sourceGeneration_ = 0;  // the terminal's generation it was taken in
  std::int32_t sourceServer_ = 0, sourceNumber_ = 0;
  int mode_ = nrNew;
  TPriceFields prices_;
  bool loading_ = true;
  bool bound_ = false;  // the change handling of the price fields runs
  TBaseCatContainer *container_ = nullptr;
  std::unique_ptr<TBaseCatContainer> ownContainer_;
  bool eventsMade_ = false;  // the change handlers are connected (once)
  Qt::CheckState pressedState_ = Qt::Unchecked;  // of the basis box under the last press
};
