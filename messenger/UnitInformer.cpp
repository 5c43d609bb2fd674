/*
 * Keeps a list of events waiting for the user, the newest last, and shows the newest one on a
 * blinking tray icon. Adding, removing or opening an entry changes the list, posts
 * evInformerChanged for the element concerned and ends in Refresh, which brings the icon, its hint
 * and the list's listener up to date. Opening hands the entry to the evInformerClicked handlers.
 * The program shares one counted instance: the free functions reach it only between the first
 * AcquireInformers and the last ReleaseInformers.
 */
#include "messenger/UnitInformer.h"

#include <QIcon>
#include <utility>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitBlinkTrayIcon.h"

namespace {

const QString kInformerStrip = QStringLiteral("NEMB_INFORMERS");
const QString kAlarmStrip = QStringLiteral("BTN_ALARMS");

// GUI thread only.
std::unique_ptr<TInformers> &SharedInformers() {
  // Empty until AcquireInformers fills it, and again after the last release.
  static std::unique_ptr<TInformers> informers;
  return informers;
}

// Empty when there is no catalog or the user is not in it; GetInformerText then falls back to a
// general text.
QString UserCaption(std::int32_t id) {
  TBaseCatalog *users = GetUsersCatalog();
  const TBaseElement *user = users ? users->FindByID(id) : nullptr;
  return user ? GetElementCaption(user) : QString();
}

}  // namespace

// These four values are an entry's identity. Text is not among them, so adding the same event with
// another text updates the entry.
bool TOneInformer::Matches(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                           std::int32_t SubId) const {
  return this->ElementId == ElementId && this->Kind == Kind && this->Key == Key &&
         this->SubId == SubId;
}

// The entry's own text wins over the one for its kind. A new message with ElementId 0 names no
// sender, and an unknown kind still gets a general text.
QString GetInformerText(const TOneInformer &Informer) {
  if (!Informer.Text.isEmpty()) return Informer.Text;
  switch (Informer.Kind) {
    case ikNewMessage: {
      const QString caption = Informer.ElementId >= 1 ? UserCaption(Informer.ElementId) : QString();
      return caption.isEmpty() ? QStringLiteral("Есть новые сообщения")
                               : QStringLiteral("Сообщение от ") + caption;
    }
    case ikTaskMessage:
      return QStringLiteral("Есть новые сообщения по задачам");
    case ikRegistration:
      return QStringLiteral("Получено сообщение регистрации");
    case ikMissedCall:
      return QStringLiteral("Вам звонили");
    case ikForumNotice:
      return QStringLiteral("Есть важные объявления");
    case ikContactReminder:
      return QStringLiteral("Истекло время напоминания");
    case ikTaskReminder:
      return QStringLiteral("Истекло время напоминания в задаче");
    case ikNoteReminder:
      return QStringLiteral("Истекло время напоминания в заметке");
    default:
      return QStringLiteral("Новое событие");
  }
}

int GetInformerImageIndex(std::uint8_t Kind) {
  switch (Kind) {
    case ikNewMessage:
      return GetResImageIndex(kInformerStrip, 1);
    case ikTaskMessage:
      return GetResIconIndex(QStringLiteral("MINITASK"));
    case ikRegistration:
      return GetResImageIndex(kInformerStrip, 0);
    case ikMissedCall:
      return GetResImageIndex(kInformerStrip, 2);
    case ikForumNotice:
      return GetResImageIndex(kInformerStrip, 3);
    case ikContactReminder:
    case ikTaskReminder:
    case ikNoteReminder:
      return GetResImageIndex(kAlarmStrip, 1);
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------
// TInformers

TInformers::TInformers(QObject *Owner) : QObject(Owner) {
  // Must come before GetResImageList is used below; the destructor gives it back last.
  AcquireResourceImages();
  registryAcquired_ = true;
  trayIcon_ = std::make_unique<TWBlinkTrayIcon>();
  trayIcon_->OnClick = [this](QObject *) {
    if (OnClick) OnClick(this);
  };
  trayIcon_->OnDblClick = [this](QObject *) { OpenNewest(); };
  trayIcon_->OnBlinkPhase = [this](QObject *, bool phase) { BlinkPhase(phase); };
  QIcon icon;
  LoadResIcon(icon, QStringLiteral("APPMNICON"));
  trayIcon_->SetIcon(icon);
  trayIcon_->SetVisible(true);
  trayIcon_->SetImages(GetResImageList());
  // The tray icon gets a bare pointer to this list, which is why the destructor drops the icon
  // first.
  animateImages_ = std::make_unique<TImageList>(16, 16);
  AddResBitmap(QStringLiteral("LINE_CONNECTING_TRAY"), animateImages_.get());
  trayIcon_->SetAnimateImages(animateImages_.get());
}

TInformers::~TInformers() {
  trayIcon_.reset();
  animateImages_.reset();
  if (registryAcquired_) ReleaseResourceImages();
}

void TInformers::SetBaseHint(const QString &Value) {
  baseHint_ = Value;
  Refresh();
}

// Returns true only for a new entry. A known one gets the new text and moves to the end, as the
// tray shows the last: with A, B, C in the list, adding A again leaves B, C, A and returns false.
bool TInformers::Add(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                     const QString &Text, std::int32_t SubId) {
  auto found = std::find_if(list_.begin(), list_.end(), [&](const auto &informer) {
    return informer->Matches(ElementId, Kind, Key, SubId);
  });
  const bool made = found == list_.end();
  if (made) {
    auto informer = std::make_unique<TOneInformer>();
    informer->ElementId = ElementId;
    informer->Kind = Kind;
    informer->Key = Key;
    informer->SubId = SubId;
    informer->Text = Text;
    list_.push_back(std::move(informer));
  } else {
    (*found)->Text = Text;
    if (found + 1 != list_.end()) {
      // Moved out before the erase, which would otherwise destroy the entry.
      auto moved = std::move(*found);
      list_.erase(found);
      list_.push_back(std::move(moved));
    }
  }
  // The entry just added is the element's newest, so its picture is sent without the search
  // PostChanged makes.
  if (ElementId != 0) PostAppEvent(evInformerChanged, ElementId, GetInformerImageIndex(Kind));
  Refresh();
  return made;
}

// Tells the element's listeners which picture is left for it, or -1 for none. If element 7 has a
// new message and then a missed call, removing the call brings back the message's picture.
void TInformers::PostChanged(std::int32_t ElementId) {
  int image = -1;
  for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
    if ((*it)->ElementId == ElementId) {
      image = GetInformerImageIndex((*it)->Kind);
      break;
    }
  }
  PostAppEvent(evInformerChanged, ElementId, image);
}

int TInformers::Remove(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                       std::int32_t SubId) {
  int removed = 0;
  // Going from the end keeps the indexes still to be visited valid after an erase.
  for (auto i = list_.size(); i-- > 0;) {
    if (!list_[i]->Matches(ElementId, Kind, Key, SubId)) continue;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    ++removed;
    // Only after the erase, or the search could still find the entry being removed.
    if (ElementId > 0) PostChanged(ElementId);
  }
  if (removed > 0) Refresh();
  return removed;
}

void TInformers::Clear() {
  // Registration messages outlive a clearing and leave only through Remove or Open.
  std::erase_if(list_, [](const auto &informer) { return informer->Kind != ikRegistration; });
  Refresh();
}

void TInformers::Refresh() {
  GuardBoundary("TInformers.Refresh", [this] {
    // Kept for BlinkPhase, so that it need not walk the list at every blink.
    hasElementIds_ = std::any_of(list_.begin(), list_.end(),
                                 [](const auto &informer) { return informer->ElementId != 0; });
    if (!list_.empty()) {
      const TOneInformer &newest = *list_.back();
      trayIcon_->SetBlinkImageIndex(GetInformerImageIndex(newest.Kind));
      const QString text = GetInformerText(newest);
      // The base hint comes first and the event's text on a second line; without a base hint the
      // text stands alone.
      trayIcon_->SetHint(baseHint_.isEmpty() ? text : baseHint_ + QStringLiteral("\r\n") + text);
      trayIcon_->SetBlinking(true);
    } else {
      trayIcon_->SetHint(baseHint_);
      trayIcon_->SetBlinking(false);
    }
  });
  // Also called when only the base hint has changed, so a listener cannot take the call as proof
  // of a different list.
  if (OnListChanged) OnListChanged(this);
}

// An index outside the list gives 0 and sends nothing; otherwise the result is what the event's
// handlers returned.
std::intptr_t TInformers::Open(int Index) {
  if (Index < 0 || Index >= Count()) return 0;
  std::unique_ptr<TOneInformer> informer = std::move(list_[static_cast<std::size_t>(Index)]);
  // The entry leaves the list before the event goes out, so a handler that adds, removes or opens
  // informers works on a list without it, while the local pointer keeps the object alive.
  list_.erase(list_.begin() + Index);
  // The listeners see it only during the call; it goes when the event is done.
  const std::intptr_t result = SendAppEventUntilHandled(
      evInformerClicked, informer->Kind, 0, TEventData::Of(std::as_const(*informer)));
  if (informer->ElementId > 0) PostChanged(informer->ElementId);
  Refresh();
  return result;
}

std::intptr_t TInformers::OpenNewest() {
  if (list_.empty()) {
    if (OnNoInformerDblClick) OnNoInformerDblClick(this);
    return 0;
  }
  return Open(Count() - 1);
}

void TInformers::BlinkPhase(bool Phase) {
  lastBlinkPhase_ = Phase;
  // With no entry tied to an element there is nothing to blink in step with the tray, so the phase
  // is only stored.
  if (hasElementIds_ && OnBlink) OnBlink(this, Phase);
}

// ---------------------------------------------------------------------------------------
// Shared informers

TInformers *AcquireInformers() {
  // Each call needs its own ReleaseInformers, as the instance and its tray icon go with the last
  // one.
  auto &shared = SharedInformers();
  if (!shared) shared = std::make_unique<TInformers>();
  ++shared->refCount_;
  return shared.get();
}

void ReleaseInformers() {
  auto &shared = SharedInformers();
  if (!shared) return;
  if (--shared->refCount_ <= 0) shared.reset();
}

TInformers *GetInformers() { return SharedInformers().get(); }

void RecreateTrayIcon() {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->Recreate();
}

void SetTrayStatusImage(int Index) {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->SetStatusImageIndex(Index);
}

void SetTrayHint(const QString &Text) {
  if (TInformers *informers = GetInformers()) informers->SetBaseHint(Text);
}

void SetTrayPopupMenu(QMenu *Menu) {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->SetPopupMenu(Menu);
}

void SetTrayDropDownMenu(QMenu *Menu) {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->SetDropDownMenu(Menu);
}

void SetTrayAnimate(bool Value) {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->SetAnimate(Value);
}

bool ShowTrayBalloon(const QString &Title, const QString &Text, bool IsError,
                     TNotifyEvent ClickHandler, int TimeoutSeconds) {
  // Without the shared instance the answer is false and ClickHandler is dropped uncalled.
  TInformers *informers = GetInformers();
  return informers && informers->TrayIcon()->ShowBalloon(Title, Text, TimeoutSeconds,
                                                         IsError ? 3 : 1, std::move(ClickHandler));
}

void HideTrayBalloon() {
  if (TInformers *informers = GetInformers()) informers->TrayIcon()->HideBalloon();
}

// False means either that the entry was already there or that there is no shared instance.
bool AddInformer(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key, const QString &Text,
                 std::int32_t SubId) {
  TInformers *informers = GetInformers();
  return informers && informers->Add(ElementId, Kind, Key, Text, SubId);
}

int RemoveInformer(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                   std::int32_t SubId) {
  TInformers *informers = GetInformers();
  // -1 tells a missing instance from 0, which means that nothing matched.
  return informers ? informers->Remove(ElementId, Kind, Key, SubId) : -1;
}

void ClearInformers() {
  if (TInformers *informers = GetInformers()) informers->Clear();
}
