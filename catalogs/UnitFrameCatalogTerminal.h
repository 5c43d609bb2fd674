// TFrameCatalogTerminal: what a directory frame and its information menus need of the
// market terminal they sit in. The terminal's windows live above the catalogs, so the
// terminal implements this and hands itself to the frame; the frame holds it, never
// owns it, and asks nothing of it before Setup.
#pragma once

#include <QString>

#include <cstdint>

class TBaseCatalogClient;
class TBaseElement;
class TDESkin;
class TFrameCatalog;

class TFrameCatalogTerminal {
 public:
  virtual ~TFrameCatalogTerminal() = default;

  // The terminal's name: its information menus live in the setting named after it.
  virtual QString TerminalName() const = 0;
  virtual std::int32_t CurrentUserID() const = 0;
  // The directory the terminal's settings and descriptions are read from; none: none.
  virtual TBaseCatalogClient *CatalogClient() const = 0;

  // Binds the frame's tree to the terminal's catalog container and hands the frame the
  // terminal's case tabs (TFrameCatalog::SetCaseTabs).
  virtual void PrepareFrame(TFrameCatalog &frame) = 0;
  // The width of the frame's tree panel, kept in the terminal's options.
  virtual int LeftPanelWidth() const = 0;
  virtual void SetLeftPanelWidth(int width) = 0;
  // The terminal's own reworking of an element's description; the base does nothing.
  virtual void ReworkDescription(TBaseElement *element, TDESkin &description) {
    (void)element;
    (void)description;
  }
  // A basis got another look: every view of the terminal repaints.
  virtual void BasisStyleChanged() = 0;

  // The main window's requests page: shows it (running the posted-requests command when
  // another page is shown) and answers whether it is there now.
  virtual bool ShowRequestsPage() = 0;
  // Filters the requests page by the element; the number of requests found.
  virtual int FilterRequestsByElement(TBaseElement *element) = 0;
  virtual void BringMainWindowToFront() = 0;
  // Keeps a pop-up dialog that holds the frame open while it loses the focus (a colour
  // dialog or the main window in front of it); clearing it closes one left behind.
  virtual void SetKeepOpen(bool value) = 0;
};
