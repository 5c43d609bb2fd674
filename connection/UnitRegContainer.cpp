// The signed-in user's record and its listeners, and the shared online client.
#include "connection/UnitRegContainer.h"

#include <exception>

#include "connection/UnitOnlineClient.h"
#include "core/UnitLog.h"

// Holds the signed-in trader, parses rights strings, tells listeners about a change of user and
// counts the holders of the shared online client. SetActiveTrader compares user ids before and
// after the swap: an equal id goes to OnTraderRefreshed, a different one through NotifyUserChange
// to OnUserChanged and then the handlers in order of registration. Exceptions derived from
// std::exception are logged for each callback, so one failing listener does not keep the rest from
// being called.
TTrader::TTrader(std::int32_t userId, const QByteArray &serverPassword, const QString &login)
    : UserId(userId), Login(login), ServerPassword(serverPassword) {}

TRight::TRight(const QString &text) {
  // Entries follow each other directly ("a[1]b[2]"); blanks, commas and semicolons
  // between them are tolerated.
  const auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u';'; };
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && isSeparator(text[i])) ++i;
    if (i >= n) break;
    // For "trade[20]view" the name stops at index 5, the closing bracket is at 8, the value is the
    // 2 characters from index 6, and scanning resumes at 9 with "view".
    Entry e;
    while (i < n && text[i] != u'[' && text[i] != u']' && !isSeparator(text[i]))
      e.Name += text[i++];
    if (i < n && text[i] == u'[') {
      const qsizetype close = text.indexOf(u']', i + 1);
      // With no closing bracket the rest of the text becomes the value but HasValue stays false,
      // so Contains finds the name and GetValue returns 0.
      e.HasValue = close >= 0;
      e.Value = text.mid(i + 1, close < 0 ? -1 : close - i - 1);
      i = close < 0 ? n : close + 1;
    } else if (i < n && text[i] == u']') {
      ++i;  // a stray bracket ends nothing
    }
    // A bracket without a name directly before it is dropped, so "trade [20]" yields only "trade",
    // without a value.
    if (!e.Name.isEmpty()) entries_.push_back(std::move(e));
  }
}

const TRight::Entry *TRight::Find(const QString &name) const {
  // The first entry wins when a name occurs twice.
  for (const Entry &e : entries_) {
    if (e.Name == name) return &e;
  }
  return nullptr;
}

bool TRight::Contains(const QString &name) const {
  return !name.isEmpty() && Find(name);
}

int TRight::GetValue(const QString &name) const {
  const Entry *e = Find(name);
  if (!e || !e->HasValue) return 0;
  bool ok = false;
  const int value = e->Value.toInt(&ok);
  return ok ? value : 0;
}

TRegContainer::TRegContainer(TUserLookup findUser) : findUser_(std::move(findUser)) {}

TRegContainer::~TRegContainer() = default;

std::int32_t TRegContainer::GetUserId() const {
  return active_ ? active_->UserId : kRegDemoUserId;
}

bool TRegContainer::HasRight(const QString &name) const {
  return active_ && TRight(active_->Rights).Contains(name);
}

int TRegContainer::AddChangeHandler(bool callNow, TEventObj::THandler handler) {
  const int key = nextKey_++;
  handlers_.emplace_back(key, std::make_unique<TEventObj>(std::move(handler)));
  // During a notification the immediate call is skipped, because the running loop reaches the new
  // slot itself and would otherwise call it twice.
  if (callNow && traderSet_ && !notifying_) {
    try {
      handlers_.back().second->Handler(active_.get());
    } catch (const std::exception &e) {
      LogException(QStringLiteral("TRegContainer change handler"), e, nullptr);
    }
  }
  return key;
}

void TRegContainer::RemoveChangeHandler(int key) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->first != key) continue;
    // During a notification the slot is emptied, not erased, so the running loop's
    // positions stay valid.
    if (notifying_) {
      it->second.reset();
    } else {
      handlers_.erase(it);
    }
    return;
  }
}

void TRegContainer::SetActiveTrader(std::unique_ptr<TTrader> trader) {
  // Passing none to a container never set also enters here, to record that the sign-in was
  // decided. The id is 10000 before and after, so that case raises OnTraderRefreshed with a null
  // trader.
  if (trader.get() != active_.get() || (!trader && !traderSet_)) {
    const std::int32_t oldId = GetUserId();
    std::unique_ptr<TTrader> old = std::move(active_);
    active_ = std::move(trader);
    if (active_) active_->Container = this;
    traderSet_ = true;
    if (GetUserId() == oldId) {
      if (OnTraderRefreshed) {
        try {
          OnTraderRefreshed(active_.get());
        } catch (const std::exception &e) {
          LogException(QStringLiteral("TRegContainer.OnTraderRefreshed"), e, nullptr);
        }
      }
    } else {
      NotifyUserChange();
    }
    // The previous record is freed only after the listeners have run, so a pointer they kept stays
    // valid until they are told.
    old.reset();
  } else {
    // The same object handed in again: the caller gave up its ownership twice.
    (void)trader.release();
  }
  // Reached on both branches, so handing in the same object repeats the lookup. If the lookup
  // throws, UserElement keeps its earlier value.
  if (findUser_ && active_ && active_->UserId > 0 && active_->UserId != kRegDemoUserId) {
    try {
      active_->UserElement = findUser_(active_->UserId);
    } catch (const std::exception &e) {
      LogException(QStringLiteral("TRegContainer user lookup"), e, nullptr);
    }
  }
}

void TRegContainer::NotifyUserChange() {
  notifying_ = true;
  // Clears the flag on every way out, including an exception the handlers below do not catch.
  struct Reset {
    bool &flag;
    ~Reset() { flag = false; }
  } reset{notifying_};
  if (OnUserChanged) {
    try {
      OnUserChanged(active_.get());
    } catch (const std::exception &e) {
      LogException(QStringLiteral("TRegContainer.OnUserChanged"), e, nullptr);
    }
  }
  // Handlers added meanwhile are called too; removed ones leave an empty slot.
  for (std::size_t i = 0; i < handlers_.size(); ++i) {
    // Taken from the slot afresh on each turn, since a handler that adds another may reallocate
    // the vector; the TEventObj itself does not move.
    TEventObj *h = handlers_[i].second.get();
    if (!h || !h->Handler) continue;
    try {
      h->Handler(active_.get());
    } catch (const std::exception &e) {
      LogException(QStringLiteral("TRegContainer change handler"), e, nullptr);
    }
  }
  std::erase_if(handlers_, [](const auto &slot) { return !slot.second; });
}

namespace {

// GUI thread only, like every user of the shared client.
std::unique_ptr<TOnlineClient> gOnlineClient;
int gOnlineClientRefs = 0;

}  // namespace

TOnlineClient *AcquireOnlineClient() {
  // Created before the count goes up, so a throwing constructor leaves no reference behind.
  if (!gOnlineClient) gOnlineClient = std::make_unique<TOnlineClient>();
  ++gOnlineClientRefs;
  return gOnlineClient.get();
}

void ReleaseOnlineClient() {
  // After two acquires the first release leaves 1 and keeps the client; the second reaches 0 and
  // frees it. A surplus release puts the count back to 0, so the next acquire starts from 1 again.
  if (--gOnlineClientRefs > 0) return;
  gOnlineClientRefs = 0;
  gOnlineClient.reset();
}

TOnlineClient *GetOnlineClient() {
  return gOnlineClient.get();
}

bool IsOnline() {
  return gOnlineClient && gOnlineClient->IsOnline();
}
