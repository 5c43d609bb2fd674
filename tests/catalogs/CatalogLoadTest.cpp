// Loading the model from a store that earlier runs filled, with the element kinds that
// read the store while they take their content (stocks read their sort names from a
// template) or while the views take the change notice (bonds read their status styles).
#include "catalogs/UnitCatalogBonds.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitOvantHandler.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

// The load runs on the GUI thread, as in the program; a load that deadlocks there can
// only be ended by ending the process, so that the run fails at once instead of hanging.
class FreezeWatch {
 public:
  FreezeWatch(std::string what, std::chrono::seconds limit)
      : what_(std::move(what)), thread_([this, limit] { Watch(limit); }) {}
  ~FreezeWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    signal_.notify_one();
    thread_.join();
  }

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (signal_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "FATAL: %s did not end within %lld s: the GUI thread is frozen\n",
                 what_.c_str(), static_cast<long long>(limit.count()));
    std::abort();
  }

  std::string what_;
  std::mutex mutex_;  // guards done_
  std::condition_variable signal_;
  bool done_ = false;
  std::thread thread_;
};

void LoadGroups(TBaseCatalogClient &client, std::initializer_list<int> groups) {
  for (const int group : groups) {
    const TCatalogGroup &g = CatalogGroups()[std::size_t(group)];
    client.LoadCatalogs(g.LinkParentIDs, g.LinkChildIDs, g.ElementIDs);
  }
}

struct LoadCase {
  const char *name;
  std::function<void(TBaseCatalogClient &)> load;
  bool withBonds;
};

void PrintTo(const LoadCase &load, std::ostream *os) {
  *os << load.name;
}

const LoadCase kLoads[] = {
    // The templates are not in the model: the stock's sort names come from a store search.
    {"StocksGroupAlone", [](TBaseCatalogClient &c) { LoadGroups(c, {5}); }, false},
    // As the program goes: the directory's group (templates, settings) first.
    {"DirectoryThenBondsAndStocks",
     [](TBaseCatalogClient &c) {
       LoadGroups(c, {0, 3, 5});
     },
     true},
    {"LoadAll", [](TBaseCatalogClient &c) { c.LoadAll(); }, true},
};

class CatalogLoad : public CatalogStoreFixture, public ::testing::WithParamInterface<LoadCase> {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    const QString cyrillicS = QString(QChar(0x0441));
    Receive(
        B().Catalog(B::Insert, 7, QStringLiteral("настройки"))
            .Catalog(B::Insert, 14, QStringLiteral("шаблоны"))
            .Catalog(B::Insert, 28, QStringLiteral("облигации"))
            .Catalog(B::Insert, 47, QStringLiteral("товары"))
            .Element(B::Insert, 7, 5, QStringLiteral("styles"),
                     QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_BOND_STATUS_STYLE"
                                    "</OVANT_SETTINGS_TYPE><count_bondstatusstyle>1"
                                    "</count_bondstatusstyle><bondstatusstyle_k_0>погашен"
                                    "</bondstatusstyle_k_0><bondstatusstyle_s_0>catFontColor:"
                                    "clGray;</bondstatusstyle_s_0>"))
            .Element(B::Insert, 14, 3, QStringLiteral("stock info"),
                     QStringLiteral("<OVANT_DE_DOCUMENT_TYPE>DOC_STOCK_INFO"
                                    "</OVANT_DE_DOCUMENT_TYPE><INPUT TYPE=\"SELECT\" "
                                    "NAME=\"sort\" VALUES=\"1|2\" SHORTVALUES=\"3 кл.|4 кл.\">"))
            .Element(B::Insert, 28, 10, QStringLiteral("x"),
                     QStringLiteral("<bond_issuer>Минфин</bond_issuer><issue_number>26207"
                                    "</issue_number><status>погашен</status>"))
            .Element(B::Insert, 47, 1, QStringLiteral("Пшеница"),
                     QStringLiteral("<sort>1</sort><cod_rt") + cyrillicS +
                         QStringLiteral(">PSH</cod_rt") + cyrillicS + QStringLiteral(">")));
    Reopen();
  }
};

TEST_P(CatalogLoad, KindsThatReadTheStoreLoadWithoutFreezing) {
  // A tree over the bonds takes each changed bond's style from the notice.
  std::vector<TColor> bondColours;
  TOvantEvents view;
  view.OnEvent = [&](QObject *, TMessage &message) {
    if (message.Msg != evCatalogElementsChanged || message.WParam != 28) return;
    const auto *changed = message.Data.As<const TElementList>();
    for (int i = 0; i < changed->Count(); ++i)
      if (const TStyleObj *style = changed->GetItem(i)->GetStyle())
        bondColours.push_back(style->Cat.FontColor);
  };
  {
    FreezeWatch watch(GetParam().name, std::chrono::seconds(10));
    GetParam().load(*client);
  }
  const TBaseElement *wheat = client->FindElement(1, 47);
  ASSERT_NE(wheat, nullptr);
  EXPECT_EQ(wheat->Name(), QStringLiteral("Пшеница 3 кл.")) << "the sort name from the template";
  if (!GetParam().withBonds) return;
  const TBaseElement *bond = client->FindElement(10, 28);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bond->Name(), QStringLiteral("Минфин 26207"));
  EXPECT_EQ(bondColours, std::vector<TColor>{clGray}) << "the style read during the notice";
}

INSTANTIATE_TEST_SUITE_P(Loaders, CatalogLoad, ::testing::ValuesIn(kLoads),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
