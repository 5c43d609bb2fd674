/*
 * Supplies what differs between markets in a terminal window: action captions, request frames, the
 * new-request frame, the calculator and help pages. The base class answers with plain defaults,
 * and CreateForKind chooses by name whether the window gets those or the "tarsk" overrides. The
 * overrides reach their market's model by a dynamic_cast of the window's terminal and decline when
 * the cast fails. The calculator's place and its first-opening flag live on that model, so they
 * outlast the calculator window, which is built anew after each closing.
 */
#include "terminal/widgets/UnitTerminalKindUi.h"

// The view filters' header holds the products filter, whose parts it must see whole.
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFramePropertyConditions.h"
#include "terminal/widgets/UnitFrameTarskCalc.h"
#include "terminal/widgets/UnitFrameTarskNewRequestWithProps.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTarskViewFilters.h"
#include "terminal/widgets/UnitViewArea.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>
#include <QWidget>

void TTerminalKindUi::PrepareTerminal(TBaseTerminal &terminal) { terminal.InitKind(); }

void TTerminalKindUi::PrepareWindow(TFormTerMain &) {}

QWidget *TTerminalKindUi::CreateViewFrame(TFormTerMain &window, std::uint8_t viewKind,
                                          QWidget *parent) {
  return new TFrameViewRequests(window.Terminal(), viewKind, parent);
}

QWidget *TTerminalKindUi::CreateRequestFrame(TFormTerMain &, QWidget *, int, TBaseRequest *) {
  // OpenRequestEditor takes null as a refusal: it drops the form it has just built and opens
  // nothing.
  return nullptr;
}

bool TTerminalKindUi::OpenCalculator(TFormTerMain &, TBaseRequest *) { return false; }

QString TTerminalKindUi::GetHelpTopic(const QObject *, const QObject *) const { return QString(); }

namespace {

// The request window in front, when it shows the market's buy-and-sale view.
TFrameViewRequests *ActiveViewFrame(const TFormTerMain &window) {
  // Null comes back when there is no MDI area, no active child, or a child holding some other
  // widget; callers must handle it.
  const QMdiSubWindow *child = window.MdiArea() ? window.MdiArea()->activeSubWindow() : nullptr;
  return child ? qobject_cast<TFrameViewRequests *>(child->widget()) : nullptr;
}

}  // namespace

std::unique_ptr<TTerminalKindUi> TTerminalKindUi::CreateForKind(const QString &kindName) {
  // The comparison is case-sensitive, so "Tarsk" or an empty name gets the plain kind.
  if (kindName == QLatin1String("tarsk")) return std::make_unique<TTarskTerminalKindUi>();
  return std::make_unique<TTerminalKindUi>();
}

void TTarskTerminalKindUi::PrepareTerminal(TBaseTerminal &terminal) {
  // The picture lookup is set before the base call, because that call runs InitKind on the model.
  if (auto *tarsk = dynamic_cast<TTarskTerminal *>(&terminal))
    tarsk->ImageIndexOf = [](const QString &imageList, int frame) { return GetResImageIndex(imageList, frame); };
  TTerminalKindUi::PrepareTerminal(terminal);
}

void TTarskTerminalKindUi::PrepareWindow(TFormTerMain &window) {
  const QString calculator = QStringLiteral("Финансовый калькулятор");
  // Actions are found by object name, so renaming one in the window silently leaves its general
  // caption; a missing action is simply skipped.
  if (QAction *item = window.findChild<QAction *>(QStringLiteral("tbExCalc"))) item->setToolTip(calculator);
  if (QAction *item = window.findChild<QAction *>(QStringLiteral("miBondCalc"))) item->setText(calculator);
  // The product tab's favourites are the market's products.
  if (QAction *item = window.findChild<QAction *>(QStringLiteral("miEditOwnEmitent")))
    item->setText(QStringLiteral("Товары"));
}

QWidget *TTarskTerminalKindUi::CreateViewFrame(TFormTerMain &window, std::uint8_t viewKind,
                                               QWidget *parent) {
  auto *frame = new TFrameViewRequests(window.Terminal(), viewKind, parent);
  // The window's pickers share their favourites and recent elements.
  InstallTarskViewFilters(*frame, &window, window.CatViewContainer());
  return frame;
}

// The host must already exist, since the frame is placed in it and only then prepared. A request
// handed over together with mode nrNew is dropped, so a new request never starts from an old one.
QWidget *TTarskTerminalKindUi::CreateRequestFrame(TFormTerMain &window, QWidget *form, int mode,
                                                  TBaseRequest *request) {
  auto *host = qobject_cast<TFormNotMDI *>(form);
  auto *terminal = dynamic_cast<TTarskTerminal *>(&window.Terminal());
  // Both casts are checked before anything is allocated, so a refusal leaves the form untouched
  // for the caller to free.
  if (!host || !terminal) return nullptr;
  auto *frame = new TFrameTarskNewRequest;
  host->SetFrame(frame);
  // The window's pickers share their favourites and recent elements.
  frame->SetCatalogContainer(window.CatViewContainer());
  // A new request starts as the request window in front shows the market: on its current
  // side, with the product chosen in its filter.
  TFormTerMain *owner = &window;
  // The front window is looked up again at each call, so the product follows whichever request
  // window is active then, not the one active when the editor opened.
  frame->ActiveViewProduct = [owner]() -> TBaseElement * {
    const TFrameViewRequests *view = ActiveViewFrame(*owner);
    return view ? view->View().GetSelectedProduct() : nullptr;
  };
  const TFrameViewRequests *view = ActiveViewFrame(window);
  const TViewArea *area = view ? view->View().CurrentArea() : nullptr;
  // Without a request window in front, or without a current area in it, the new request starts on
  // the buying side.
  const bool sale = area && area->Side() == kAreaSale;
  // The frame takes Ctrl+Enter and the default button from its host as it prepares.
  frame->Prepare(host, terminal, terminal->GetUsdRate(), sale, mode == nrNew ? nullptr : request,
                 mode);
  return frame;
}

// The result says whether the kind has a calculator, not whether its window came up: true is
// returned after the guarded call whatever happened inside it.
bool TTarskTerminalKindUi::OpenCalculator(TFormTerMain &window, TBaseRequest *request) {
  auto *terminal = dynamic_cast<TTarskTerminal *>(&window.Terminal());
  if (!terminal) return false;
  const QString state = terminal->CalculatorStateText(request);
  GuardBoundary(
      "TTarskTerminal.OpenCalculator", [&] { ShowCalculator(window, *terminal, state); }, &window);
  return true;
}

void TTarskTerminalKindUi::ShowCalculator(TFormTerMain &window, TTarskTerminal &terminal,
                                          const QString &state) {
  // The QPointer turns null by itself once a closed host is destroyed; until then the existing
  // window is raised and given the new state instead of a second one being made.
  if (calculator_) {
    calculator_->show();
    calculator_->raise();
    calculator_->activateWindow();
    if (auto *frame = calculator_->findChild<TFrameTarskCalc *>()) frame->SetCalcState(state);
    return;
  }
  auto *host = new TFormNotMDI(&window);  // the terminal window owns it
  host->setWindowTitle(QStringLiteral("Финансовый калькулятор"));
  host->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto *frame = new TFrameTarskCalc;
  host->SetFrame(frame);
  frame->SetDefaultRate(terminal.GetUsdRate());
  // The place is kept in the terminal window's client coordinates, so that the next
  // calculator opens where the user left this one even when the window has moved.
  TFormTerMain *owner = &window;
  host->OnClose = [owner](TFormNotMDI *form, QCloseEvent *event) {
    // The terminal is asked for at closing time; the handler holds on to the window alone, not to
    // the model it was opened with.
    if (auto *tarsk = dynamic_cast<TTarskTerminal *>(&owner->Terminal())) {
      const QPoint at = form->geometry().topLeft() - owner->geometry().topLeft();
      tarsk->CalculatorLeft = at.x();
      tarsk->CalculatorTop = at.y();
    }
    form->hide();
    // The handler runs inside the form's own close event, so deleting the form directly would
    // destroy an object still in use.
    form->deleteLater();
    event->accept();
  };
  // The size is settled before the placing below, which computes from the host's width and height.
  host->setFixedSize(frame->sizeHint().width(), frame->PreferredHeight() + 2);
  // Centring happens once per terminal model: a 400-wide calculator in a 1000-wide window gets
  // left offset 300. Later openings use the offsets stored on closing.
  if (terminal.CalculatorFirstOpening) {
    terminal.CalculatorFirstOpening = false;
    terminal.CalculatorLeft = (window.width() - host->width()) / 2;
    terminal.CalculatorTop = (window.height() - host->height()) / 2;
  }
  const QPoint at(terminal.CalculatorLeft, terminal.CalculatorTop);
  // A calculator closed at 500,300 over a window at 100,50 stored 400,250; with the window since
  // moved to 200,80 it opens at 600,330.
  host->setGeometry(QRect(window.geometry().topLeft() + at, host->size()));
  calculator_ = host;
  host->show();
  frame->SetCalcState(state);
}

// The object alone picks the page; the control matters only in the first test, where both being
// null means the about page. An empty result makes ShowHelp fall back to the index page.
QString TTarskTerminalKindUi::GetHelpTopic(const QObject *control, const QObject *object) const {
  if (!control && !object) return QStringLiteral("::/About Vorsilon.htm");
  if (qobject_cast<const TFrameViewRequests *>(object) ||
      qobject_cast<const QAbstractItemView *>(object))
    return QStringLiteral("::/Claim Journal.htm");
  if (qobject_cast<const QCheckBox *>(object)) return QStringLiteral("::/Claim Filter Switch.htm");
  return QString();
}
