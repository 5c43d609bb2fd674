#include "terminal/widgets/UnitTerminalKindUi.h"

#include "controls/UnitResImages.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameViewRequests.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QWidget>

TTarskTerminalKindUi::TRequestFrameFactory TTarskTerminalKindUi::RequestFrameFactory;
TTarskTerminalKindUi::TCalculatorOpener TTarskTerminalKindUi::CalculatorOpener;

void TTerminalKindUi::PrepareTerminal(TBaseTerminal &terminal) { terminal.InitKind(); }

void TTerminalKindUi::PrepareWindow(TFormTerMain &) {}

QWidget *TTerminalKindUi::CreateViewFrame(TFormTerMain &window, std::uint8_t viewKind,
                                          QWidget *parent) {
  return new TFrameViewRequests(window.Terminal(), viewKind, parent);
}

QWidget *TTerminalKindUi::CreateRequestFrame(TFormTerMain &, QWidget *, int, TBaseRequest *) {
  return nullptr;
}

bool TTerminalKindUi::OpenCalculator(TFormTerMain &, TBaseRequest *) { return false; }

QString TTerminalKindUi::GetHelpTopic(const QObject *, const QObject *) const { return QString(); }

std::unique_ptr<TTerminalKindUi> TTerminalKindUi::CreateForKind(const QString &kindName) {
  if (kindName == QLatin1String("tarsk")) return std::make_unique<TTarskTerminalKindUi>();
  return std::make_unique<TTerminalKindUi>();
}

void TTarskTerminalKindUi::PrepareTerminal(TBaseTerminal &terminal) {
  if (auto *tarsk = dynamic_cast<TTarskTerminal *>(&terminal))
    tarsk->ImageIndexOf = [](const QString &imageList, int frame) { return GetResImageIndex(imageList, frame); };
  TTerminalKindUi::PrepareTerminal(terminal);
}

void TTarskTerminalKindUi::PrepareWindow(TFormTerMain &window) {
  const QString calculator = QStringLiteral("Финансовый калькулятор");
  if (QAction *item = window.findChild<QAction *>(QStringLiteral("tbExCalc"))) item->setToolTip(calculator);
  if (QAction *item = window.findChild<QAction *>(QStringLiteral("miBondCalc"))) item->setText(calculator);
}

QWidget *TTarskTerminalKindUi::CreateRequestFrame(TFormTerMain &window, QWidget *form, int mode,
                                                  TBaseRequest *request) {
  return RequestFrameFactory ? RequestFrameFactory(window, form, mode, request) : nullptr;
}

bool TTarskTerminalKindUi::OpenCalculator(TFormTerMain &window, TBaseRequest *request) {
  if (!CalculatorOpener) return false;
  CalculatorOpener(window, request);
  return true;
}

QString TTarskTerminalKindUi::GetHelpTopic(const QObject *control, const QObject *object) const {
  if (!control && !object) return QStringLiteral("::/About Vorsilon.htm");
  if (qobject_cast<const TFrameViewRequests *>(object) ||
      qobject_cast<const QAbstractItemView *>(object))
    return QStringLiteral("::/Claim Journal.htm");
  if (qobject_cast<const QCheckBox *>(object)) return QStringLiteral("::/Claim Filter Switch.htm");
  return QString();
}
