/*
 * Answers the shared hot bar for the contact window: the bar calls back with a button and an
 * action, and HotButtonEvent passes it on to the click, the state refresh or the menu filling. No
 * button state is stored here; Refresh reads it anew from the contact list, the sound switch, the
 * attention query or the installed command. Application events arrive through HandleEvent, which
 * asks for a new attention state or switches the forums button off. The form must already have its
 * contact list and tree when the bar starts calling, since the answers dereference both.
 */
#include "shell/UnitFormContactHotBar.h"
#include "shell/UnitOvantParams.h"

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitRemindDropDown.h"
#include "shell/UnitFormContact.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

// These kinds are named because they are used outside the switches too; the other kinds stand as
// bare numbers in Click and Refresh, so a renumbering has to be done in both.
constexpr std::uint8_t kAttention = 1;
constexpr std::uint8_t kNewContact = 2;
constexpr std::uint8_t kForums = 10;

}  // namespace

TFormContactHotBar::TFormContactHotBar(TFormContact &form, QWidget *panel)
    : form_(form), bar_(std::make_unique<THotBar>()), events_(std::make_unique<TOvantEvents>()) {
  // Set before the panel, so that a call the bar makes while it takes the panel already finds its
  // handler.
  bar_->OnHotButton = [this](THotButtonInfo *info, int action) { HotButtonEvent(info, action); };
  bar_->SetPanel(panel);
  // A state kept on the button itself is set once the button is there.
  RequestHotButtonState(kNewContact);
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
}

// Both lambdas hold this. Emptying them first keeps an event raised while the members are being
// freed from entering a half-destroyed object.
TFormContactHotBar::~TFormContactHotBar() {
  events_->OnEvent = {};
  bar_->OnHotButton = {};
}

// An empty function is allowed and takes the command away. It is stored before the request because
// Refresh derives the enabled state from it.
void TFormContactHotBar::SetOnNewContact(std::function<void()> command) {
  onNewContact_ = std::move(command);
  RequestHotButtonState(kNewContact);
}

void TFormContactHotBar::HotButtonEvent(THotButtonInfo *info, int action) {
  if (!info) return;
  switch (action) {
    case hbaClick:
      Click(*info);
      break;
    case hbaRefresh:
      Refresh(*info);
      break;
    case hbaMenu:
      FillMenu(*info);
      break;
    default:
      break;
  }
}

void TFormContactHotBar::Click(THotButtonInfo &info) {
  TContactTreeView *tree = form_.ContactsTree();
  TContactList &list = form_.ContactList();
  switch (info.Kind()) {
    case kAttention:
      SendAppEvent(evOpenAttentionItems, 0, 0);
      break;
    case kNewContact:
      if (onNewContact_) onNewContact_();
      break;
    case 3:
      // The new value is the opposite of the list's current one, and it goes through the tree
      // instead of being written to the list: HideOffline true sends false.
      tree->SetHideOffline(!list.HideOffline);
      break;
    case 4:
      tree->SetShowGroups(!list.ShowGroups);
      break;
    case 5:
      form_.SetSoundOn(!form_.GetSoundOn());
      break;
    case 8:
      ShowHelpFor(&form_);
      break;
    case 9:
      ExecuteNamedAction(QStringLiteral("actOpenTasks"));
      break;
    case kForums:
      form_.History().ShowForumsPage(0, nullptr);
      break;
    case 11:
      ExecuteNamedAction(QStringLiteral("actRunZiruradizizMain"));
      break;
    case 12:
      ExecuteNamedAction(QStringLiteral("actRunTamrokUrl"));
      break;
    case 13:
      ExecuteNamedAction(QStringLiteral("actRunMyPublicFolder"));
      break;
    case 14:
      // Uses the handler from the window's message table, so the button and UM_SHOWNOTEPAD open
      // the notepad the same way; without a handler the click does nothing.
      if (form_.Messages().OnShowNotepad) form_.Messages().OnShowNotepad();
      break;
    case 7:
      ShowSettings(kOptionsPageContacts);
      break;
    default:
      // 6 has no command.
      break;
  }
}

void TFormContactHotBar::Refresh(THotButtonInfo &info) {
  TContactList &list = form_.ContactList();
  switch (info.Kind()) {
    case kAttention: {
      const auto level = static_cast<int>(SendAppEvent(evQueryAttentionLevel, 0, 0));
      // The image follows the level: level 1 asks for number 2, level 3 for number 6. At level 0
      // the old image stays, as the button is only made inactive.
      if (level > 0) info.SetActiveImageIndex(GetResImageIndex(QStringLiteral("BTN_ATTENTION_ON"), level * 2));
      info.SetActive(level > 0);
      break;
    }
    case kNewContact:
      if (info.Button()) info.Button()->setEnabled(bool(onNewContact_));
      break;
    // The filter buttons start as the list's settings are; the tree keeps them in step.
    case 3:
      info.SetActive(list.HideOffline);
      break;
    case 4:
      // Kinds 4 and 5 are inverted: active means that groups are not shown or that the sound is
      // off, so ShowGroups true gives an inactive button.
      info.SetActive(!list.ShowGroups);
      break;
    case 5:
      info.SetActive(!form_.GetSoundOn());
      break;
    case 6:
    case 13:
      info.SetVisible(false);
      break;
    default:
      break;
  }
}

void TFormContactHotBar::FillMenu(THotButtonInfo &info) {
  QMenu *menu = bar_->PopupMenu();
  if (info.Kind() != kAttention) {
    SendAppEvent(evFillHotMenu, info.Kind(), 0, TEventData::Of(*menu));
    return;
  }
  // The folders come first, in this order, whoever fills them.
  QAction *folders[] = {TAttentionOnCmp::GetMarkFolderMenuItem(menu, 3),
                        TAttentionOnCmp::GetMarkFolderMenuItem(menu, 2)};
  // Has to run between fetching the folders and the check below, because the listeners are what
  // fills them.
  SendAppEvent(evFillHotMenu, info.Kind(), 0, TEventData::Of(*menu));
  // A folder left without entries is hidden, so the user does not open an empty submenu.
  for (QAction *folder : folders)
    if (folder) folder->setVisible(folder->menu() && !folder->menu()->isEmpty());
}

void TFormContactHotBar::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evUserDatabaseOpened:
      SetHotButtonActive(kForums, false);
      break;
    case evOnlineObjLoaded:
    case evOnlineObjChanged: {
      // The object kind lies above the low byte: 0x0503 gives kind 5. The unsigned cast keeps a
      // set top bit from being spread by the shift.
      const std::uint32_t kind = static_cast<std::uint32_t>(message.WParam) >> 8;
      if (kind != okUserAttention && kind != okNoteAttention) break;
      // The marks' owners take the change on this same event; the level is asked after.
      QTimer::singleShot(0, bar_.get(), [] { RequestHotButtonState(kAttention); });
      break;
    }
    default:
      break;
  }
}
