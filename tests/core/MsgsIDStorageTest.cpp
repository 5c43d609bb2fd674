/*
 * Checks a store that keeps the last message number for each server id and message type in the
 * INFOMSG table. The fixture opens a database bridge on a temporary path and attaches the store to
 * it. The tests gather numbers in a TMaxShortMsgCnt, hand it to SaveMaxima and read the rows back
 * through ReadLastIds, whose packed bytes Unpack turns into comparable pairs. Reopening the
 * database between steps proves that the values come from disk. The last test covers two in-memory
 * lists of message points.
 */
#include <QtEndian>

#include "tests/core/DbTestSupport.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/base/UnitDbBridges.h"

namespace {

struct Pair {
  std::int32_t ServerId;
  std::int32_t Number;
  bool operator==(const Pair &) const = default;
};

// Reads records of 8 bytes, two little-endian 32-bit numbers each. An incomplete tail is dropped:
// 20 bytes give two pairs and leave 4 bytes unread.
std::vector<Pair> Unpack(const QByteArray &pairs) {
  std::vector<Pair> result;
  for (qsizetype i = 0; i + 8 <= pairs.size(); i += 8) {
    result.push_back({qFromLittleEndian<std::int32_t>(pairs.constData() + i),
                      qFromLittleEndian<std::int32_t>(pairs.constData() + i + 4)});
  }
  return result;
}

class MsgsIDStorage : public DbFolder {
 protected:
  // A database without INFOMSG: attaching the store adds it.
  void OpenStore() {
    Bridge = std::make_unique<TADOSimpleBridge>(Path("history.db"));
    ASSERT_TRUE(Bridge->Open());
    Store = std::make_unique<TMsgsIDStorage>();
    Store->SetBridge(Bridge.get());
  }
  void Reopen() {
    // The store was given a raw pointer to the bridge, so it goes first.
    Store.reset();
    Bridge.reset();
    OpenStore();
  }
  std::vector<Pair> Read(std::int32_t type) {
    // The old content must be replaced. If ReadLastIds appended, the size would be count * 8 + 4
    // and the check below would fail.
    QByteArray pairs = "junk";
    const int count = Store->ReadLastIds(type, pairs);
    EXPECT_EQ(count * 8, pairs.size());
    return Unpack(pairs);
  }

  std::unique_ptr<TADOSimpleBridge> Bridge;
  std::unique_ptr<TMsgsIDStorage> Store;
};

}  // namespace

TEST_F(MsgsIDStorage, KeepsTheHighestNumberPerServerAndTypeAcrossReopenings) {
  OpenStore();
  EXPECT_EQ(Bridge->MsgsIDStorage(), Store.get());
  EXPECT_TRUE(Bridge->TableExists("INFOMSG", "IM_SERID, IM_NUMID, IM_TYPE"));
  EXPECT_TRUE(Read(300).empty());

  TMaxShortMsgCnt maxima;
  maxima.Add(0, 300, 1, 10);
  maxima.Add(0, 300, 1, 12);
  maxima.Add(0, 300, 1, 11);  // smaller: kept at 12
  maxima.Add(0, 300, 2, 5);
  maxima.Add(0, 200, 1, 99);
  EXPECT_EQ(maxima.Count(), 3);
  Store->SaveMaxima(maxima);
  maxima.Clear();

  Reopen();
  EXPECT_EQ(Read(300), (std::vector<Pair>{{1, 12}, {2, 5}}));
  // The collection was cleared, so it now knows server 1 alone. The pair {2, 5} must survive the
  // save untouched.
  maxima.Add(0, 300, 1, 20);
  Store->SaveMaxima(maxima);

  Reopen();
  EXPECT_EQ(Read(300), (std::vector<Pair>{{1, 20}, {2, 5}}));
  EXPECT_EQ(Read(200), (std::vector<Pair>{{1, 99}}));
  EXPECT_EQ(Bridge->SelectInteger("SELECT count(*) FROM INFOMSG", -1), 3);
}

TEST_F(MsgsIDStorage, TypeAliases) {
  OpenStore();
  TMaxShortMsgCnt maxima;
  // 1003 and 1010 fall into one entry under 1010, where the larger number, 7, wins over the later
  // 4.
  maxima.Add(0, 1003, 1, 7);
  maxima.Add(0, 1010, 1, 4);
  maxima.Add(0, 1005, 1, 30);
  ASSERT_EQ(maxima.Count(), 2);
  EXPECT_EQ(maxima.Item(0).MsgType, 1010);
  EXPECT_EQ(maxima.Item(0).Number, 7);
  Store->SaveMaxima(maxima);
  EXPECT_EQ(Read(1005), (std::vector<Pair>{{1, 30}}));
  // 40005 reads the row that was written for 1005.
  EXPECT_EQ(Read(40005), (std::vector<Pair>{{1, 30}}));
  EXPECT_EQ(Read(1010), (std::vector<Pair>{{1, 7}}));
  EXPECT_TRUE(Read(1003).empty());
}

TEST_F(MsgsIDStorage, NumbersCompareUnsigned) {
  OpenStore();
  TMaxShortMsgCnt maxima;
  // Negative as a signed number but 2147483653 as an unsigned one, so it beats both 1000 and 2000.
  const std::int32_t high = static_cast<std::int32_t>(0x80000005u);
  maxima.Add(0, 4, 1, 1000);
  maxima.Add(0, 4, 1, high);
  maxima.Add(0, 4, 1, 2000);
  Store->SaveMaxima(maxima);
  EXPECT_EQ(Read(4), (std::vector<Pair>{{1, high}}));
}

TEST_F(MsgsIDStorage, OwnersSharingARowKeepTheLowestSoNoneSkipsMessages) {
  OpenStore();
  TMaxShortMsgCnt maxima;
  // Owners 7 and 8 have separate entries in memory but share the row of type 302 and server 1,
  // which gets the lower of 50 and 100.
  maxima.Add(7, 302, 1, 50);
  maxima.Add(8, 302, 1, 100);
  maxima.Add(8, 302, 2, 3);
  ASSERT_EQ(maxima.Count(), 3);
  Store->SaveMaxima(maxima);
  EXPECT_EQ(Read(302), (std::vector<Pair>{{1, 50}, {2, 3}}));
}

TEST_F(MsgsIDStorage, SaveLastIdUpdatesTheOneRow) {
  OpenStore();
  Store->SaveLastId(3, 40, 15364);
  Store->SaveLastId(3, 41, 15364);
  Store->SaveLastId(3, 39, 15364);  // replaced, not compared: the caller names the number
  EXPECT_EQ(Read(15364), (std::vector<Pair>{{3, 39}}));
  EXPECT_EQ(Bridge->SelectInteger("SELECT count(*) FROM INFOMSG", -1), 1);
}

TEST_F(MsgsIDStorage, WithoutAnOpenBridgeNothingHappens) {
  TMsgsIDStorage store;
  QByteArray pairs = "x";
  EXPECT_EQ(store.ReadLastIds(300, pairs), 0);
  EXPECT_TRUE(pairs.isEmpty());
  TMaxShortMsgCnt maxima;
  maxima.Add(0, 300, 1, 1);
  store.SaveMaxima(maxima);
  TADOSimpleBridge closed(Path("never.db"));
  store.SetBridge(&closed);
  EXPECT_EQ(closed.MsgsIDStorage(), &store);
  EXPECT_EQ(store.ReadLastIds(300, pairs), 0);
  // `closed` is destroyed before `store`, so detaching here leaves the store without a pointer to
  // a dead bridge.
  store.SetBridge(nullptr);
  EXPECT_EQ(closed.MsgsIDStorage(), nullptr);
  EXPECT_FALSE(QFile::exists(Path("never.db")));
}

TEST(ShortMsgPoints, RemoveAndIndexOf) {
  TShortMsgPointContainer points;
  points.Add(1, 10);
  points.Add(1, 11);
  // Equal points are kept as duplicates. Remove takes out the first match alone, which brings 11
  // to the front.
  points.Add(1, 10);
  EXPECT_FALSE(points.Remove(2, 10));
  EXPECT_EQ(points.Count(), 3);
  EXPECT_TRUE(points.Remove(1, 10));
  EXPECT_EQ(points.Count(), 2);
  EXPECT_EQ(points.GetItem(0).Number, 11);

  TShortMsgTimePointList times;
  times.Add(1, 10, 100);
  times.Add(2, 10, 200);
  EXPECT_EQ(times.IndexOf(2, 10), 1);
  EXPECT_EQ(times.GetItem(1).Time, 200);
  EXPECT_EQ(times.IndexOf(3, 10), -1);
}
