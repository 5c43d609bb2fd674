/*
 * Maps raw catalog numbers to members of TCatalogID and keeps sets of them as bits. One table
 * drives it all: a member's position there is its ordinal, and the ordinal is its bit in
 * TCatalogIDSet. IsCatalogInSet takes a raw number through FindCatalogID, which refuses one
 * without a row, before it asks the set. Adding, removing or moving a row shifts ordinals, so one
 * stored elsewhere would then name another catalog.
 */
#include "catalogs/UnitCatalogID.h"

#include "catalogs/UnitCatalogElement.h"

#include <array>

namespace {

// kCatalogIDCount must equal the number of rows: too many rows do not compile, but too few do,
// leaving entries at the end with a zero Member and a null Name.
struct TCatalogIDRow {
  TCatalogID Member;
  const char *Name;  // UTF-8
};

// In ordinal order: the position in this table is the member's ordinal.
constexpr std::array<TCatalogIDRow, kCatalogIDCount> kTable{{
    {cidUsers, "пользователей"},
    {cidSections, "отделов"},
    {cidOrgs, "организаций"},
    {cidRegions, "регионов"},
    {cidTasksCategory, "категорий задач"},
    {cidRegSkins, "регистрационных шаблонов"},
    {cidCurrency, "валют"},
    {cidSettings, "установок"},
    {cidMarkets, "рынков"},
    {cidForums, "форумов"},
    {cidFolders, "папок"},
    {cidSkins, "шаблонов"},
    {cidBillEmitentFolders, "папок эмитентов"},
    {cidBillEmitents, "эмитентов"},
    {cidBillBasisFolders, "папок признаков"},
    {cidBillBasises, "признаков"},
    {cidBondTypes, "типов облигаций"},
    {cidBondEmitents, "эмитентов облигаций"},
    {cidBonds, "облигаций"},
    {cidBondFoldersSign, "папок признаков облигации"},
    {cidBondSigns, "признаков облигации"},
    {cidTerminals, "терминалов"},
    {cidRequests, "заявок"},
    {cidOldSystemClients, "терминалов"},
    {cidOldSystemBonds, "товаров"},
    {cidOldSystemTags, "признаков"},
    {cidREPOFolders, "папок инструментов РЕПО"},
    {cidREPOEmitents, "инструментов РЕПО"},
    {cidREPOBasises, "признаков РЕПО"},
    {cidStockFolderEmitents, "папок эмитентов акций"},
    {cidStockEmitents, "эмитентов акций"},
    {cidStockBasisFolders, "групп признаков акций"},
    {cidStockBasises, "признаков акций"},
    {cidRealtyObjects, "объектов недвижимости"},
    {cidRealtyBasises, "признаков недвижимости"},
    {cidRealtyMetro, "станций метро"},
    {cidRealtyObjTypes, "типов объектов"},
    {cidTarskProductFolders, "групп товаров"},
    {cidTarskProducts, "товаров"},
    {cidTarskBasisFolders, "групп зерновых признаков"},
    {cidTarskBasises, "зерновых признаков"},
    {cidTarskDropList, "служебных списков свойств товаров"},
    {cidPhoneContacts, "телефонных контактов"},
    {cidDebtEmitentFolders, "папок видов активов и долгов"},
    {cidDebtEmitents, "видов активов и идолгов"},
    {cidDebtBasisFolders, "папок признаков активов"},
    {cidDebtBasises, "признаков"},
    {cidBoardGroup, "групп товаров"},
    {cidBoardFolder, "папок товаров"},
    {cidBoardGood, "товаров"},
    {cidBoardBasisFolder, "папок признаков"},
    {cidBoardBasises, "признаков"},
}};

}  // namespace

TCatalogID CatalogIDAt(int ordinal) {
  // at() throws std::out_of_range for a bad ordinal; a negative one turns into a huge index and
  // throws as well.
  return kTable.at(std::size_t(ordinal)).Member;
}

int CatalogIDOrdinal(std::int32_t catalogID) {
  // Searches row by row; -1 means that no row has the number.
  for (int i = 0; i < kCatalogIDCount; ++i)
    if (kTable[std::size_t(i)].Member == catalogID) return i;
  return -1;
}

bool FindCatalogID(std::int32_t catalogID, TCatalogID &member) {
  const int ordinal = CatalogIDOrdinal(catalogID);
  // On failure member keeps what it held, so the result must be checked before it is used.
  if (ordinal < 0) return false;
  member = CatalogIDAt(ordinal);
  return true;
}

QString GetCatalogIDName(TCatalogID member) {
  const int ordinal = CatalogIDOrdinal(member);
  return ordinal < 0 ? QString() : QString::fromUtf8(kTable[std::size_t(ordinal)].Name);
}

TCatalogIDSet::TCatalogIDSet(std::initializer_list<TCatalogID> members) {
  for (TCatalogID member : members) Include(member);
}

void TCatalogIDSet::Include(TCatalogID member) {
  // A member without a row is dropped silently, as its ordinal of -1 cannot serve as a bit.
  if (const int ordinal = CatalogIDOrdinal(member); ordinal >= 0) bits_.set(std::size_t(ordinal));
}

void TCatalogIDSet::Exclude(TCatalogID member) {
  if (const int ordinal = CatalogIDOrdinal(member); ordinal >= 0)
    bits_.reset(std::size_t(ordinal));
}

bool TCatalogIDSet::Contains(TCatalogID member) const {
  const int ordinal = CatalogIDOrdinal(member);
  return ordinal >= 0 && bits_.test(std::size_t(ordinal));
}

std::vector<TCatalogID> TCatalogIDSet::Members() const {
  std::vector<TCatalogID> members;
  // The members come out in table order, whatever the order of the Include calls.
  for (int i = 0; i < kCatalogIDCount; ++i)
    if (bits_.test(std::size_t(i))) members.push_back(CatalogIDAt(i));
  return members;
}

bool IsCatalogInSet(const TCatalogIDSet &set, std::int32_t catalogID) {
  TCatalogID member{};
  return FindCatalogID(catalogID, member) && set.Contains(member);
}

bool IsElementInCatalogSet(const TCatalogIDSet &set, const TBaseElement *element) {
  // An element without a catalog is looked up as number 0.
  return element && IsCatalogInSet(set, element->GetCatalogID());
}

bool IsCatalogSubset(const TCatalogIDSet &a, const TCatalogIDSet &b) {
  // What remains are the members of a that b lacks: {cidCurrency, cidMarkets} against
  // {cidCurrency} leaves cidMarkets, so the answer is false. An empty a is a subset of any set.
  return (a.bits_ & ~b.bits_).none();
}

TCatalogIDSet IntersectCatalogSets(const TCatalogIDSet &a, const TCatalogIDSet &b) {
  TCatalogIDSet result;
  result.bits_ = a.bits_ & b.bits_;
  return result;
}
