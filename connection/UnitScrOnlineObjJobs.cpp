// Bodies of the stored-object and subscription requests.
#include "connection/UnitScrOnlineObjJobs.h"

#include "connection/UnitOvantProtocol.h"

TSScrOnlineObj::TSScrOnlineObj(std::uint8_t command, std::int32_t wordA, std::int32_t option,
                               std::int32_t typeWord, std::int32_t objectId, TDoneEvent onDone)
    : TOnlineJob(std::move(onDone)) {
  Command = command;
  WordA = wordA;
  WordB = option;
  TypeWord = typeWord;
  Peer = objectId;
  AppendInt32(Body, wordA);
  AppendInt32(Body, option);
  AppendInt32(Body, typeWord);
  AppendInt32(Body, objectId);
}

TSScrOnlineObjs::TSScrOnlineObjs(std::uint8_t command, const QByteArray &data, std::int32_t n,
                                 TDoneEvent onDone)
    : TOnlineJob(std::move(onDone)) {
  Command = command;
  // n comes from the caller; it never reaches past the data it describes.
  const qsizetype size = std::clamp<qsizetype>(n, 0, data.size());
  AppendInt32(Body, static_cast<std::int32_t>(size + 8));
  AppendInt32(Body, 0);
  AppendInt32(Body, 0);
  Body += data.left(size);
}
