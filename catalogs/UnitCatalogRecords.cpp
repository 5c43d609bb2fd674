#include "UnitCatalogRecords.h"

#include "UnitStrUtils.h"

namespace {

const char *OperationName(std::uint8_t operation) {
  switch (operation) {
    case coInsert:
      return "ADD";
    case coUpdate:
      return "MOD";
    case coDelete:
      return "DEL";
    default:
      return "NIL";
  }
}

const char *TableName(std::uint8_t table) {
  switch (table) {
    case ctCatalog:
      return "CTL";
    case ctElement:
      return "ELM";
    case ctLink:
      return "LNK";
    default:
      return "NIL";
  }
}

QString DecodeText(const QByteArray &bytes) {
  static const QByteArray kBom("\xEF\xBB\xBF");
  if (bytes.startsWith(kBom)) return QString::fromUtf8(bytes.mid(kBom.size()));
  return AnsiToWide1251(bytes);
}

}  // namespace

bool TCustomCatalogStoreObject::ReadInt(std::int32_t &value, QString &error) {
  if (Position < 0 || Position + 4 > Body.size()) {
    error = QStringLiteral("Неверный формат записи каталога");
    return false;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(Body.constData() + Position);
  value = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24);
  Position += 4;
  return true;
}

bool TCustomCatalogStoreObject::ReadText(std::int32_t length, QString &text, QString &error) {
  if (length < 0 || Position + length > Body.size()) {
    error = QStringLiteral("Длина строки превышает максимальное значение");
    return false;
  }
  text = DecodeText(Body.mid(Position, length));
  Position += length;
  return true;
}

QString TCustomCatalogStoreObject::GetDebugText() const {
  return QStringLiteral("%1:%2 Msg[%3:%4] DATE=%5")
      .arg(QLatin1String(OperationName(Operation)), QLatin1String(TableName(Table)),
           QString::number(ServerID), QString::number(Number), QString::number(MsgDate));
}

bool TCatalogStoreObject::ParseBody(QString &error) {
  Position = 0;
  if (!ReadInt(CatalogID, error)) return false;
  if (Operation == coDelete) return true;
  std::int32_t unused = 0, nameLength = 0, contentLength = 0;
  return ReadInt(unused, error) && ReadInt(nameLength, error) && ReadInt(contentLength, error) &&
         ReadText(nameLength, Name, error) && ReadText(contentLength, Content, error);
}

bool TCatalogStoreObject::SameKey(const TCustomCatalogStoreObject *other) const {
  const auto *same = dynamic_cast<const TCatalogStoreObject *>(other);
  return same && same->CatalogID == CatalogID;
}

QString TCatalogStoreObject::GetDebugText() const {
  return TCustomCatalogStoreObject::GetDebugText() +
         QStringLiteral(" ID=%1 Name=%2 CCount=%3")
             .arg(QString::number(CatalogID), Name, QString::number(Content.size()));
}

bool TElementStoreObject::ParseBody(QString &error) {
  Position = 0;
  State = 0;
  if (!ReadInt(ElementID, error) || !ReadInt(CatalogID, error)) return false;
  if (Operation == coDelete) return true;
  std::int32_t nameLength = 0, contentLength = 0;
  return ReadInt(nameLength, error) && ReadInt(contentLength, error) &&
         ReadText(nameLength, Name, error) && ReadText(contentLength, Content, error);
}

bool TElementStoreObject::SameKey(const TCustomCatalogStoreObject *other) const {
  const auto *same = dynamic_cast<const TElementStoreObject *>(other);
  return same && same->CatalogID == CatalogID && same->ElementID == ElementID;
}

QString TElementStoreObject::GetDebugText() const {
  return TCustomCatalogStoreObject::GetDebugText() +
         QStringLiteral(" State=%1 %2:%3 Name=%4 CCount=%5")
             .arg(QString::number(State), QString::number(ElementID), QString::number(CatalogID),
                  Name, QString::number(Content.size()));
}

bool TLinkStoreObject::ParseBody(QString &error) {
  Position = 0;
  return ReadInt(ElementID1, error) && ReadInt(CatalogID1, error) && ReadInt(ElementID2, error) &&
         ReadInt(CatalogID2, error) && ReadInt(Tag, error);
}

QString TLinkStoreObject::GetDebugText() const {
  return TCustomCatalogStoreObject::GetDebugText() +
         QStringLiteral(" FCatID1=%1 FElID1=%2 FCatID2=%3 FElID2=%4")
             .arg(QString::number(CatalogID1), QString::number(ElementID1),
                  QString::number(CatalogID2), QString::number(ElementID2));
}

std::unique_ptr<TCustomCatalogStoreObject> CreateCatalogStoreObject(std::uint8_t table) {
  switch (table) {
    case ctCatalog:
      return std::make_unique<TCatalogStoreObject>();
    case ctElement:
      return std::make_unique<TElementStoreObject>();
    case ctLink:
      return std::make_unique<TLinkStoreObject>();
    default:
      return nullptr;
  }
}

// BRIDGE-PENDING: the writes arrive with the database layer.
bool TCatalogStoreObject::Write(TADOSimpleBridge &) {
  return false;
}
bool TElementStoreObject::Write(TADOSimpleBridge &) {
  return false;
}
bool TLinkStoreObject::Write(TADOSimpleBridge &) {
  return false;
}
