// TTerminalKindUi: what a market kind adds to its terminal window, beside the kind's model:
// the window's own captions, the frames of its request windows and of its new-request
// window, its calculator and the help topic of a control. The window asks its kind by
// name, so that it knows no kind's class.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QObject;
class TBaseRequest;
class TBaseTerminal;
class TFormTerMain;
class TTarskTerminal;

class TTerminalKindUi {
 public:
  virtual ~TTerminalKindUi() = default;
  // The kind's parameters and catalogs on the window's new model, once it has its catalog
  // client: what the model cannot reach itself (the program's pictures) first.
  virtual void PrepareTerminal(TBaseTerminal &terminal);

  // The kind's captions and hints in the window, once the window is built.
  virtual void PrepareWindow(TFormTerMain &window);
  // The frame of a request window of the view kind (0 own, 1 posted, 2 archive), made on
  // the parent: the request grids (TFrameViewRequests), whose view registers with the
  // window's terminal.
  virtual QWidget *CreateViewFrame(TFormTerMain &window, std::uint8_t viewKind, QWidget *parent);
  // The new-request frame in the form (mode 0 new, 1 copy, 2 change); none where the kind
  // has none.
  virtual QWidget *CreateRequestFrame(TFormTerMain &window, QWidget *form, int mode,
                                      TBaseRequest *request);
  // The kind's own calculator, given the request or none; false where the kind has none.
  virtual bool OpenCalculator(TFormTerMain &window, TBaseRequest *request);
  // The page ("::/...") of the control or the object; empty for the help file's first page.
  virtual QString GetHelpTopic(const QObject *control, const QObject *object) const;

  // "tarsk" gives the grain market's; any other name the plain terminal's.
  static std::unique_ptr<TTerminalKindUi> CreateForKind(const QString &kindName);
};

// The grain market's window: its new-request frame and its calculator, which it keeps
// (one per window) between openings.
class TTarskTerminalKindUi : public TTerminalKindUi {
 public:
  void PrepareTerminal(TBaseTerminal &terminal) override;
  void PrepareWindow(TFormTerMain &window) override;
  // The request grids with the market's filters on their bars.
  QWidget *CreateViewFrame(TFormTerMain &window, std::uint8_t viewKind, QWidget *parent) override;
  // The frame fills the form when it is a host form; other forms get none.
  QWidget *CreateRequestFrame(TFormTerMain &window, QWidget *form, int mode,
                              TBaseRequest *request) override;
  bool OpenCalculator(TFormTerMain &window, TBaseRequest *request) override;
  QString GetHelpTopic(const QObject *control, const QObject *object) const override;

  // The calculator's host window while it is open.
  QWidget *CalculatorWindow() const { return calculator_; }

 private:
  void ShowCalculator(TFormTerMain &window, TTarskTerminal &terminal, const QString &state);

  QPointer<QWidget> calculator_;  // a child window of the terminal window, which owns it
};
