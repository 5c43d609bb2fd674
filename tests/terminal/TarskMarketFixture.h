// A terminal of the grain market holding requests the filter tests make: wheat and
// barley, each request active and placed as the loader hands requests over.
#pragma once

#include "tests/terminal/TarskFixture.h"

inline constexpr std::int32_t kBarley = 4002;

class TarskMarketTest : public TarskTest {
 protected:
  void SetUp() override {
    TarskTest::SetUp();
    directory.client.GetOrCreateCatalog(cidTarskProducts)
        ->AddElement(kBarley, QStringLiteral("Ячмень"), 0, QString());
    batch_.Generation = terminal.Generation();
  }
  TBaseElement *Element(std::int32_t catalog, std::int32_t id) {
    return directory.client.GetOrCreateCatalog(catalog)->FindByID(id);
  }
  // An active request of server 1 with the number, to be taken by TakeAll.
  TTarskRequest &NewRequest(std::int32_t number, std::int32_t sender, std::uint8_t side) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    auto &r = static_cast<TTarskRequest &>(*request);
    r.ServerId = 1;
    r.Number = number;
    r.SenderId = sender;
    r.Operation = side;
    r.Lifetime = 30 * kDay;
    r.SetStatus(rsActive);
    batch_.Items.push_back({std::move(request), 0, 0, 0});
    return r;
  }
  // The requests made into the model, placed; all holds them in the order made.
  void TakeAll() {
    terminal.TakeBatch(std::exchange(batch_, TRequestBatch{}));
    for (int i = 0; i < terminal.RequestCount(); ++i) all.push_back(terminal.GetRequest(i));
  }

  std::vector<TBaseRequest *> all;

 private:
  TRequestBatch batch_;
};
