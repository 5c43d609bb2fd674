// What the local service keeps between runs, in one SQLite file of its state folder:
// every user's stored objects (contact list, reminders and the like), the messages
// waiting for their recipient's acknowledgement, and the last message number.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/peers/MessageServerPeer.h"

class TADOSimpleBridge;

struct TStoredObject {
  std::int32_t Version = 0;  // the server date of its last upload
  QByteArray Text;
};

class TLocalStore {
 public:
  // Opens (or creates) folder/"localservice.db"; throws Exception when it cannot.
  explicit TLocalStore(const QString &folder);
  ~TLocalStore();
  TLocalStore(const TLocalStore &) = delete;
  TLocalStore &operator=(const TLocalStore &) = delete;

  // Failures below are written to the service's log and leave the state as it was.
  bool Object(std::int32_t owner, std::int32_t objectId, TStoredObject &object);
  void SaveObject(std::int32_t owner, std::int32_t objectId, const TStoredObject &object);

  // Kept until the recipient acknowledges it, so a message survives a restart and a
  // recipient who goes before the push reaches him.
  void AddPending(std::int32_t recipient, const PeerUnits::Message &message);
  std::vector<PeerUnits::Message> Pending(std::int32_t recipient);
  void RemovePending(std::int32_t recipient, std::int32_t serverId, std::int32_t number);

  std::int32_t NextNumber();

 private:
  bool Run(const QString &sql, const QList<QVariant> &params);

  std::mutex mutex_;  // guards bridge_ and number_: every session thread writes here
  std::unique_ptr<TADOSimpleBridge> bridge_;
  std::int32_t number_ = 0;
};
