/*
 * Parses the change records of catalog messages and writes them to the local database.
 * CreateCatalogStoreObject picks the class from the table byte; ParseBody then reads the binary
 * body through ReadInt and ReadText, which share and advance Position, and Write turns the fields
 * into SQL. Operation must be set before either call, because it decides how much of the body is
 * read and which statement runs. Element records of organisations and users also rebuild their
 * rows in PHONES.
 */
#include "catalogs/UnitCatalogRecords.h"

#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "catalogs/UnitTagText.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"

#include <QStringList>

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

// A UTF-8 byte order mark at the start of the string selects UTF-8 and is dropped from the result;
// without it the bytes are read as Windows-1251. The choice is made per string, so a name and its
// content may differ in encoding.
QString DecodeText(const QByteArray &bytes) {
  static const QByteArray kBom("\xEF\xBB\xBF");
  if (bytes.startsWith(kBom)) return QString::fromUtf8(bytes.mid(kBom.size()));
  return AnsiToWide1251(bytes);
}

// A failing write leaves its cause in the bridge's last-error text for the log line.
bool Run(TADOSimpleBridge &bridge, const QString &sql, const TSqlParams &params, int &count) {
  try {
    count = bridge.ExecuteCount(sql, params);
    return true;
  } catch (const EDbError &e) {
    bridge.SetLastError(e.Message());
    count = 0;
    return false;
  }
}

struct TPhoneRow {
  int kind;
  QString number;
};

// Splits the tag's value at commas and appends to rows, keeping their order. Items that normalise
// to nothing are dropped, so a missing tag adds no row.
void CollectPhones(const QString &content, const QString &key, int kind,
                   std::vector<TPhoneRow> &rows) {
  const QStringList items = GetTagValue(key, content).split(QLatin1Char(','));
  for (const QString &item : items) {
    QString number;
    NormalizePhoneNumber(item, false, number);
    if (!number.isEmpty()) rows.push_back({kind, number});
  }
}

}  // namespace

// Reads four bytes, lowest first, whatever the machine's byte order: 2C 01 00 00 gives 300. On
// failure Position and value stay as they were.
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

// The length counts bytes, not characters. Position is 64-bit, so adding a huge length from the
// message cannot wrap round and pass the check.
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

// A delete carries just the catalog id. Otherwise both lengths come before both texts: with
// lengths 3 and 5 the four integers take 16 bytes, the name starts at 16, the content at 19, and
// the body needs at least 24 bytes.
bool TCatalogStoreObject::ParseBody(QString &error) {
  Position = 0;
  if (!ReadInt(CatalogID, error)) return false;
  if (Operation == coDelete) return true;
  // The value is not used, but it has to be read to bring Position to the lengths.
  std::int32_t unused = 0, nameLength = 0, contentLength = 0;
  return ReadInt(unused, error) && ReadInt(nameLength, error) && ReadInt(contentLength, error) &&
         ReadText(nameLength, Name, error) && ReadText(contentLength, Content, error);
}

// The cast gives null for a null pointer or a record of another class, so both compare as
// different.
bool TCatalogStoreObject::SameKey(const TCustomCatalogStoreObject *other) const {
  const auto *same = dynamic_cast<const TCatalogStoreObject *>(other);
  return same && same->CatalogID == CatalogID;
}

QString TCatalogStoreObject::GetDebugText() const {
  // Passing the strings to one arg() call substitutes them in a single pass, so a name that
  // contains "%3" is not taken for a placeholder.
  return TCustomCatalogStoreObject::GetDebugText() +
         QStringLiteral(" ID=%1 Name=%2 CCount=%3")
             .arg(QString::number(CatalogID), Name, QString::number(Content.size()));
}

// The element id comes before the catalog id, the reverse of SortKey. State is reset to 0 even for
// a delete; the deleted mark is set by Write.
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

// Reads all five integers, 20 bytes, for every operation, so a delete must carry the tag too.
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

// An insert that raises a database error, for example because the row exists, is retried as an
// update. An insert that runs but adds no row returns false without the retry. Deletes are not
// written here and return false.
bool TCatalogStoreObject::Write(TADOSimpleBridge &bridge) {
  bridge.SetLastError(QStringLiteral("EmptyError"));
  int count = 0;
  if (Operation == coInsert) {
    if (Run(bridge,
            QStringLiteral("INSERT INTO CATALOGS (CAT_ID, CAT_NAME, CAT_CONTENT) VALUES (?, ?, ?)"),
            {CatalogID, Name, Content}, count))
      return count > 0;
    Operation = coUpdate;
  }
  if (Operation != coUpdate) return false;
  return Run(bridge, QStringLiteral("UPDATE CATALOGS SET CAT_NAME=?, CAT_CONTENT=? WHERE CAT_ID=?"),
             {Name, Content, CatalogID}, count) &&
         count > 0;
}

// An insert that fails or adds nothing becomes an update, and the changed Operation stays in the
// record, where WritePhones and the debug text see it. A delete keeps the row and sets EL_STATE to
// 1; a later update writes State, 0 after parsing, and so brings the element back.
bool TElementStoreObject::Write(TADOSimpleBridge &bridge) {
  bridge.SetLastError(QStringLiteral("EmptyError"));
  int count = 0;
  bool written = false;
  if (Operation == coInsert) {
    written = Run(bridge,
                  QStringLiteral("INSERT INTO ELEMENTS (EL_ID, EL_CAT_ID, EL_NAME, EL_CONTENT, "
                                 "EL_DATE, EL_STATE) VALUES (?, ?, ?, ?, ?, ?)"),
                  {ElementID, CatalogID, Name, Content, MsgDate, State}, count) &&
              count > 0;
    if (!written) Operation = coUpdate;
  }
  if (Operation == coUpdate) {
    if (!Run(bridge,
             QStringLiteral("UPDATE ELEMENTS SET EL_NAME=?, EL_CONTENT=?, EL_DATE=?, EL_STATE=? "
                            "WHERE EL_ID=? AND EL_CAT_ID=?"),
             {Name, Content, MsgDate, State, ElementID, CatalogID}, count))
      return false;
    // An update that matches no row is not a database error, so Run leaves no reason behind; this
    // text supplies one for the log.
    if (count == 0) {
      bridge.SetLastError(QStringLiteral("UpdateCount=0"));
      return false;
    }
    written = true;
  } else if (Operation == coDelete) {
    written = Run(bridge,
                  QStringLiteral("UPDATE ELEMENTS SET EL_DATE=?, EL_STATE=? WHERE EL_ID=? AND "
                                 "EL_CAT_ID=?"),
                  {MsgDate, 1, ElementID, CatalogID}, count) &&
              count > 0;
  }
  if (written && (CatalogID == cidOrgs || CatalogID == cidUsers)) WritePhones(bridge);
  return written;
}

// Reports no result to Write: a failure here ends the work on phones but leaves the element
// counted as written.
void TElementStoreObject::WritePhones(TADOSimpleBridge &bridge) {
  int count = 0;
  // A deleted element keeps its numbers, marked by PH_DELST, in step with the element's own row.
  if (Operation == coDelete) {
    Run(bridge, QStringLiteral("UPDATE PHONES SET PH_DELST=? WHERE PH_ELID=? AND PH_CATID=?"),
        {1, ElementID, CatalogID}, count);
    return;
  }
  // Old numbers are cleared only for an update, which includes an insert that Write turned into
  // one. If the clearing fails, no new rows are added beside the old ones.
  if (Operation == coUpdate &&
      !Run(bridge, QStringLiteral("DELETE FROM PHONES WHERE PH_ELID=? AND PH_CATID=?"),
           {ElementID, CatalogID}, count))
    return;
  std::vector<TPhoneRow> rows;
  if (CatalogID == cidOrgs) {
    CollectPhones(Content, QStringLiteral("phone"), ptWork, rows);
    CollectPhones(Content, QStringLiteral("subnumber"), ptOther, rows);
  } else {
    // For users, defaultphone holds the name of another tag. That tag's numbers are collected
    // first and so get the lowest positions; the loop then skips the same key to avoid storing
    // them twice.
    const QString defaultKey = GetTagValue(QStringLiteral("defaultphone"), Content);
    if (!defaultKey.isEmpty())
      CollectPhones(Content, defaultKey, PhoneKindOfTag(defaultKey, ptOther), rows);
    for (const TPhoneKeyKind &k : kPhoneKeyTable) {
      const QString key = QLatin1String(k.Key);
      if (key != defaultKey) CollectPhones(Content, key, k.Kind, rows);
    }
  }
  int position = 0;
  for (const TPhoneRow &row : rows) {
    QString number, extension, numb7;
    // PH_NUMB stores row.number whole, while PH_NUMB7 is derived from the part left after the
    // extension is split off.
    SplitPhoneExtension(row.number, extension, number);
    GetPhoneNumb7(number, numb7);
    if (!Run(bridge,
             QStringLiteral("INSERT INTO PHONES (PH_IID, PH_ELID, PH_CATID, PH_TYPE, PH_DELST, "
                            "PH_NUMB, PH_NUMB7) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {position, ElementID, CatalogID, row.kind, State, row.number, numb7}, count))
      return;
    if (count > 0) ++position;
  }
}

// Inserts have no fallback to update here, and deletes remove the row for good. The placeholders
// are positional, so the key must follow the column order in where, with the tag after it for an
// insert and before it for an update.
bool TLinkStoreObject::Write(TADOSimpleBridge &bridge) {
  bridge.SetLastError(QStringLiteral("EmptyError"));
  const TSqlParams key{CatalogID1, ElementID1, CatalogID2, ElementID2};
  const QString where = QStringLiteral(
      " WHERE LINK_CAT_ID_1=? AND LINK_EL_ID_1=? AND LINK_CAT_ID_2=? AND LINK_EL_ID_2=?");
  int count = 0;
  switch (Operation) {
    case coInsert:
      return Run(bridge,
                 QStringLiteral("INSERT INTO LINKS (LINK_CAT_ID_1, LINK_EL_ID_1, LINK_CAT_ID_2, "
                                "LINK_EL_ID_2, LINK_TAG) VALUES (?, ?, ?, ?, ?)"),
                 key + TSqlParams{Tag}, count) &&
             count > 0;
    case coUpdate:
      return Run(bridge, QStringLiteral("UPDATE LINKS SET LINK_TAG=?") + where,
                 TSqlParams{Tag} + key, count) &&
             count > 0;
    case coDelete:
      return Run(bridge, QStringLiteral("DELETE FROM LINKS") + where, key, count) && count > 0;
    default:
      return false;
  }
}
