// TUnknownMsgStore: the writer of table UNKNOWNMSGS of the signed-in user's history
// database, where received messages that were not applied (unreadable, or refused for
// their sender) are kept with their whole text rather than dropped.
#pragma once

#include "catalogs/UnitCatalogReceiver.h"

#include <cstdint>

class TADOSimpleBridge;

// Records that change the user's own data come from the user himself (another of his
// installations) or from the service's own accounts, never from the demo user; what
// anybody else sends is kept here instead of applied.
bool IsOwnDataSender(std::int32_t sender, std::int32_t ownUserId);

// Inserts the message's row; a message already kept keeps its first row. Nothing without
// an open database; a failing statement is left in the bridge's LastError.
void StoreUnknownMessage(TADOSimpleBridge *database, const TCustomShortMsgInfo &message);

class TUnknownMsgStore : public TRefusedCatalogMsgSink {
 public:
  // Not owned; follows the history database from sign-in to sign-in.
  void SetDatabase(TADOSimpleBridge *database) { database_ = database; }
  TADOSimpleBridge *Database() const { return database_; }

  void StoreRefusedMessage(const TCustomShortMsgInfo &message) override;

 private:
  TADOSimpleBridge *database_ = nullptr;
};
