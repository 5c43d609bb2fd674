/*
 * Decides whose records may change the user's own data, and writes messages that were not applied
 * into UNKNOWNMSGS. TUnknownMsgStore merely passes its current database to StoreUnknownMessage,
 * which also works alone.
 */
#include "messenger/UnitUnknownMsgStore.h"

#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitClientContainer.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/base64.h"
#include "core/base/UnitDbBridges.h"

bool IsOwnDataSender(std::int32_t sender, std::int32_t ownUserId) {
  // The user's own id counts only above the system range and when it is not the demo user's, so an
  // unset own id of -1 does not let sender -1 through. System senders run from 0 to
  // kLastSystemSenderID inclusive.
  return (sender == ownUserId && ownUserId > kLastSystemSenderID && ownUserId != kDemoUserId) ||
         (sender >= 0 && sender <= kLastSystemSenderID);
}

void StoreUnknownMessage(TADOSimpleBridge *database, const TCustomShortMsgInfo &message) {
  if (!TADOSimpleBridge::IsOpen(database)) return;
  // The fourth byte says what kind of record the text claims to be; a text too short to
  // have one has none.
  const QVariant recordKind = message.Text.size() > 3
                                  ? QVariant(int(static_cast<std::uint8_t>(message.Text.at(3))))
                                  : QVariant();
  // OR IGNORE relies on the table's unique index over UN_SER_ID and UN_NUM_ID. Base64 lets
  // arbitrary bytes, zeros included, survive in a text column.
  database->Execute(QStringLiteral("INSERT OR IGNORE INTO UNKNOWNMSGS (UN_SER_ID, UN_NUM_ID, "
                                   "UN_TYPE, UN_SENDER, UN_DATE, UN_TTL, UN_QTTYPE, UN_CONTENTB64) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    QStringLiteral("StoreUnknownMessage"),
                    {message.ServerId, message.Number, message.TypeWord, message.Sender,
                     message.Date, message.Value, recordKind,
                     QString::fromLatin1(Base64Encode(message.Text))});
}

void TUnknownMsgStore::StoreRefusedMessage(const TCustomShortMsgInfo &message) {
  StoreUnknownMessage(database_, message);
}
