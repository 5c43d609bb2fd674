// Who is signed in: the active trader record, its rights, and the listeners told when
// the signed-in user changes. Also the process-wide counted accessor of the shared
// online client.
//
// States of the container:
//   no trader (user 10000) --SetActiveTrader(any, also none)--> trader set
//   trader set --same user id--> trader set (OnTraderRefreshed)
//   trader set --other user id--> trader set (OnUserChanged, then the change handlers)
//   trader set --ClearTraderSet (a restarted sign-in)--> no trader set, trader kept
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TOnlineClient;
class TRegContainer;
// The user's directory element; the catalogs hand it in through the lookup, this layer
// only keeps the pointer.
class TUserElement;

inline constexpr std::int32_t kRegDemoUserId = 10000;

class TTrader {
 public:
  TTrader(std::int32_t userId, const QByteArray &serverPassword, const QString &login);

  std::int32_t UserId;
  QString Login;
  QString Rights;
  TRegContainer *Container = nullptr;  // not owned
  // Machine-bound form: XOR with the machine code gives the password sent at login.
  QByteArray ServerPassword;
  TUserElement *UserElement = nullptr;  // not owned
};

// A rights string: entries of a name and an optional decimal value in brackets, as in
// "trade[20]view". Names are matched whole, so "trade" is not found in "tradeview" nor
// in "xtrade[5]". The rights only decide which commands the program offers; the
// service enforces access itself.
class TRight {
 public:
  explicit TRight(const QString &text);

  bool Contains(const QString &name) const;
  // The bracketed value of the entry; 0 when the entry is missing, has no value, or the
  // value is not a number.
  int GetValue(const QString &name) const;

 private:
  struct Entry {
    QString Name;
    QString Value;
    bool HasValue = false;
  };
  const Entry *Find(const QString &name) const;

  std::vector<Entry> entries_;
};

class TEventObj {
 public:
  using THandler = std::function<void(TTrader *trader)>;
  explicit TEventObj(THandler handler) : Handler(std::move(handler)) {}
  THandler Handler;
};

class TRegContainer {
 public:
  using TUserLookup = std::function<TUserElement *(std::int32_t userId)>;

  // The lookup finds the user's element in the users catalog; it may be empty.
  explicit TRegContainer(TUserLookup findUser = {});
  virtual ~TRegContainer();
  TRegContainer(const TRegContainer &) = delete;
  TRegContainer &operator=(const TRegContainer &) = delete;

  // Takes the trader (none is allowed).
  virtual void SetActiveTrader(std::unique_ptr<TTrader> trader);
  TTrader *ActiveTrader() const { return active_.get(); }
  std::int32_t GetUserId() const;
  bool HasRight(const QString &name) const;

  // Returns a key for RemoveChangeHandler. With callNow the handler is called at once
  // when a trader was set and no notification is running.
  int AddChangeHandler(bool callNow, TEventObj::THandler handler);
  // For listeners that end before the container (windows).
  void RemoveChangeHandler(int key);

  bool TraderSet() const { return traderSet_; }
  void ClearTraderSet() { traderSet_ = false; }
  bool Notifying() const { return notifying_; }
  std::uint32_t RegistrationTime() const { return 0; }

  std::function<void(TTrader *trader)> OnUserChanged;
  std::function<void(TTrader *trader)> OnTraderRefreshed;

  // Records of the registration catalog (type 1010) are kept nowhere: nothing is
  // known and nothing is applied.
  std::int32_t LastRecordNumber() const { return 0; }
  bool RecordQueueEmpty() const { return true; }

 private:
  void NotifyUserChange();

  std::vector<std::pair<int, std::unique_ptr<TEventObj>>> handlers_;
  int nextKey_ = 1;
  std::unique_ptr<TTrader> active_;
  bool notifying_ = false;
  bool traderSet_ = false;
  TUserLookup findUser_;
};

// The shared online client: created by the first acquire, freed by the last release.
TOnlineClient *AcquireOnlineClient();
void ReleaseOnlineClient();
// The shared client without counting a reference; none when nobody acquired it.
TOnlineClient *GetOnlineClient();
bool IsOnline();
