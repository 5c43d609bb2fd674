// TCustomCatalogStoreObject, TCatalogStoreObject, TElementStoreObject and
// TLinkStoreObject, the change records of a catalog message: one insert, update or
// delete of a catalog, an element or a link, as the server sends them and as the store
// writes them.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TADOSimpleBridge;

enum : std::uint8_t { coNone = 0, coInsert = 1, coUpdate = 2, coDelete = 3 };
enum : std::uint8_t { ctNone = 0, ctCatalog = 1, ctElement = 2, ctLink = 3 };

class TCustomCatalogStoreObject {
 public:
  // The key the merge sorts on after the table: catalog and element ids, then the link's.
  using TSortKey = std::array<std::int64_t, 5>;

  virtual ~TCustomCatalogStoreObject() = default;

  // Reads the body; false with the reason when the body does not hold what the table says.
  virtual bool ParseBody(QString &error) = 0;
  virtual bool IsApplicable() const { return true; }
  virtual bool SameKey(const TCustomCatalogStoreObject *other) const = 0;
  virtual bool Write(TADOSimpleBridge &bridge) = 0;
  virtual QString GetDebugText() const;
  virtual TSortKey SortKey() const = 0;
  virtual const char *ClassName() const = 0;

  std::int32_t ServerID = 0;
  std::int32_t Number = 0;
  std::int32_t MsgType = 0;
  std::int32_t MsgDate = 0;
  QByteArray Header;  // the message's first 4 bytes, not interpreted
  std::int64_t Position = 0;
  std::uint8_t Operation = coNone;
  std::uint8_t Table = ctNone;
  std::uint16_t BodySize = 0;
  QByteArray Body;
  QString Name;
  QString Content;
  int ArrivalIndex = 0;

 protected:
  bool ReadInt(std::int32_t &value, QString &error);
  bool ReadText(std::int32_t length, QString &text, QString &error);
};

class TCatalogStoreObject : public TCustomCatalogStoreObject {
 public:
  bool ParseBody(QString &error) override;
  bool IsApplicable() const override { return Operation != coDelete; }
  bool SameKey(const TCustomCatalogStoreObject *other) const override;
  bool Write(TADOSimpleBridge &bridge) override;
  QString GetDebugText() const override;
  TSortKey SortKey() const override { return {CatalogID, 0, 0, 0, 0}; }
  const char *ClassName() const override { return "TCatalogStoreObject"; }

  std::int32_t CatalogID = 0;
};

class TElementStoreObject : public TCustomCatalogStoreObject {
 public:
  bool ParseBody(QString &error) override;
  bool SameKey(const TCustomCatalogStoreObject *other) const override;
  bool Write(TADOSimpleBridge &bridge) override;
  QString GetDebugText() const override;
  TSortKey SortKey() const override { return {CatalogID, ElementID, 0, 0, 0}; }
  const char *ClassName() const override { return "TElementStoreObject"; }

  std::int32_t ElementID = 0;
  std::int32_t CatalogID = 0;
  std::int32_t State = 0;  // 0 present, 1 deleted

 private:
  void WritePhones(TADOSimpleBridge &bridge);
};

class TLinkStoreObject : public TCustomCatalogStoreObject {
 public:
  bool ParseBody(QString &error) override;
  bool SameKey(const TCustomCatalogStoreObject *) const override { return false; }
  bool Write(TADOSimpleBridge &bridge) override;
  QString GetDebugText() const override;
  TSortKey SortKey() const override {
    return {CatalogID1, ElementID1, CatalogID2, ElementID2, Tag};
  }
  const char *ClassName() const override { return "TLinkStoreObject"; }

  std::int32_t ElementID1 = 0;
  std::int32_t CatalogID1 = 0;
  std::int32_t ElementID2 = 0;
  std::int32_t CatalogID2 = 0;
  std::int32_t Tag = 0;
};

// The record object for a table byte; nothing for a table the format does not know.
std::unique_ptr<TCustomCatalogStoreObject> CreateCatalogStoreObject(std::uint8_t table);
