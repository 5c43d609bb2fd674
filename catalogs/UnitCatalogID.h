// TCatalogID and TCatalogIDSet: the directory's catalogs by name, and the sets in which
// the views state their catalogs. Each member's value is the catalog id the server, the
// store and the change records use, so members stand wherever an id is expected; the
// members are declared in the order the catalog views list them (their ordinal), which
// is not the id order. Ids 11, 12, 25, 34, 35, 40 and those above 58 have no member: no
// view shows them.
#pragma once

#include <QString>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <vector>

class TBaseElement;

enum TCatalogID : std::int32_t {
  cidUsers = 2,
  cidSections = 10,
  cidOrgs = 1,
  cidRegions = 3,
  cidTasksCategory = 6,
  cidRegSkins = 4,
  cidCurrency = 5,
  cidSettings = 7,
  cidMarkets = 8,
  cidForums = 9,
  cidFolders = 13,
  cidSkins = 14,
  cidBillEmitentFolders = 19,
  cidBillEmitents = 20,
  cidBillBasisFolders = 21,
  cidBillBasises = 22,
  cidBondTypes = 26,
  cidBondEmitents = 27,
  cidBonds = 28,
  cidBondFoldersSign = 29,
  cidBondSigns = 30,
  cidTerminals = 41,
  cidRequests = 42,
  cidOldSystemClients = 43,
  cidOldSystemBonds = 44,
  cidOldSystemTags = 45,
  cidREPOFolders = 33,
  cidREPOEmitents = 31,
  cidREPOBasises = 32,
  cidStockFolderEmitents = 46,
  cidStockEmitents = 47,
  cidStockBasisFolders = 48,
  cidStockBasises = 49,
  cidRealtyObjects = 36,
  cidRealtyBasises = 38,
  cidRealtyMetro = 37,
  cidRealtyObjTypes = 39,
  cidTarskProductFolders = 15,
  cidTarskProducts = 16,
  cidTarskBasisFolders = 17,
  cidTarskBasises = 18,
  cidTarskDropList = 23,
  cidPhoneContacts = 24,
  cidDebtEmitentFolders = 50,
  cidDebtEmitents = 51,
  cidDebtBasisFolders = 52,
  cidDebtBasises = 53,
  cidBoardGroup = 54,
  cidBoardFolder = 55,
  cidBoardGood = 56,
  cidBoardBasisFolder = 57,
  cidBoardBasises = 58,
};

inline constexpr int kCatalogIDCount = 52;

// Catalog ids in a chosen order (a view keeps its switched-on catalogs in one).
using TIntArray = std::vector<int>;

// The member at an ordinal (0 .. kCatalogIDCount - 1).
TCatalogID CatalogIDAt(int ordinal);
// The ordinal of a member; -1 for a value that is no member.
int CatalogIDOrdinal(std::int32_t catalogID);
// The member of a catalog id: false when no member maps to it.
bool FindCatalogID(std::int32_t catalogID, TCatalogID &member);
// The catalog's name in the genitive plural, as hints name it ("пользователей").
QString GetCatalogIDName(TCatalogID member);

// A set of members, kept by ordinal, so that walking it goes in the views' order.
class TCatalogIDSet {
 public:
  TCatalogIDSet() = default;
  TCatalogIDSet(std::initializer_list<TCatalogID> members);

  void Include(TCatalogID member);
  void Exclude(TCatalogID member);
  bool Contains(TCatalogID member) const;
  bool Empty() const { return bits_.none(); }
  int Count() const { return int(bits_.count()); }
  // The members in ordinal order.
  std::vector<TCatalogID> Members() const;

  bool operator==(const TCatalogIDSet &other) const { return bits_ == other.bits_; }

 private:
  friend bool IsCatalogSubset(const TCatalogIDSet &a, const TCatalogIDSet &b);
  friend TCatalogIDSet IntersectCatalogSets(const TCatalogIDSet &a, const TCatalogIDSet &b);

  std::bitset<kCatalogIDCount> bits_;
};

bool IsCatalogInSet(const TCatalogIDSet &set, std::int32_t catalogID);
// False for no element.
bool IsElementInCatalogSet(const TCatalogIDSet &set, const TBaseElement *element);
// Every member of a is in b.
bool IsCatalogSubset(const TCatalogIDSet &a, const TCatalogIDSet &b);
TCatalogIDSet IntersectCatalogSets(const TCatalogIDSet &a, const TCatalogIDSet &b);
