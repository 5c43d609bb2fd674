// THotBar, the row of small flat buttons on the contact window (new contact, the filters,
// forums, notes, the attention list), and THotButtonInfo, one button's images, hints and
// active state. The bar only makes, refreshes and lays out the buttons and owns the one
// popup menu they share; what a button does and what its menu lists is its owner's
// answer to OnHotButton.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TExPopupMenu;
class TWTSpeedButton;
class THotBar;

// OnHotButton's actions.
inline constexpr int hbaClick = 0;
inline constexpr int hbaRefresh = 1;
inline constexpr int hbaMenu = 2;

// Captions of this many characters or more are cut in the menu; the full text is the hint.
inline constexpr int kHotMenuCaptionLimit = 64;

class THotButtonInfo : public QObject {
 public:
  THotButtonInfo(THotBar *bar, std::uint8_t kind);

  std::uint8_t Kind() const { return kind_; }
  bool Visible() const { return visible_; }
  bool Active() const { return active_; }
  int ImageIndex() const { return image_; }
  int ActiveImageIndex() const { return activeImage_; }
  int ActiveOverlay() const { return activeOverlay_; }
  const QString &Hint() const { return hint_; }
  const QString &ActiveHint() const { return activeHint_; }
  bool HasMenu() const { return hasMenu_; }
  TWTSpeedButton *Button() const;

  void SetActive(bool value);
  void SetImageIndex(int value);
  void SetActiveImageIndex(int value);
  void SetVisible(bool value);
  void RequestState();
  // Takes the button and shows the info's state on it.
  void SetButton(TWTSpeedButton *button);
  void Refresh();

 private:
  friend class THotBar;

  THotBar *bar_;  // the owner
  bool visible_ = true;
  bool active_ = false;
  int activeImage_ = -1;
  QString hint_;
  QString activeHint_;
  QPointer<TWTSpeedButton> button_;
  std::uint8_t kind_;
  int image_ = -1;
  int activeOverlay_ = -1;
  bool hasMenu_ = false;
};

class THotBar : public QObject {
 public:
  using THotButtonEvent = std::function<void(THotButtonInfo *info, int action)>;

  // The first bar made is the shared one until it goes.
  explicit THotBar(QObject *owner = nullptr);
  ~THotBar() override;

  // Keeps the panel and adds the contact window's buttons: 1, 2, 3, 4, 10, 14, 8.
  void SetPanel(QWidget *panel);
  QWidget *Panel() const { return panel_; }
  // None for a kind without a button of its own.
  THotButtonInfo *AddButton(std::uint8_t kind);
  THotButtonInfo *FindByKind(std::uint8_t kind) const;
  THotButtonInfo *FindByButton(const QObject *control) const;
  const std::vector<THotButtonInfo *> &Buttons() const { return buttons_; }

  TExPopupMenu *PopupMenu() const { return popupMenu_.get(); }
  // An owner-drawn item of the shared menu, under parent (its submenu made on first use)
  // or at the root; named when a name is given; image -1 for none.
  QAction *AddMenuItem(const QString &name, const QString &caption, QAction *parent,
                       std::function<void(QAction *item)> onClick, int imageIndex);
  QAction *AddMenuSeparator(QAction *parent);
  // Opens the shared menu for the button below it, as a click on a menu button does.
  void PopupFor(THotButtonInfo *info);

  void LockLayout();
  void UnlockLayout();
  void Layout();

  THotButtonEvent OnHotButton;

 private:
  friend class THotButtonInfo;

  void ButtonClick(QObject *sender);
  void MenuPopup();
  void ClearMenu();
  void Fire(THotButtonInfo *info, int action);

  std::vector<THotButtonInfo *> buttons_;  // children, in creation order
  QPointer<QWidget> panel_;
  std::unique_ptr<TExPopupMenu> popupMenu_;
  int layoutLock_ = 0;
  int layoutsAsked_ = 0;
};

// The shared bar; none before the contact window made it.
THotBar *GetHotBar();
// The same on the shared bar's button of that kind; nothing without a bar or a button.
void SetHotButtonActive(std::uint8_t kind, bool active);
void RequestHotButtonState(std::uint8_t kind);
