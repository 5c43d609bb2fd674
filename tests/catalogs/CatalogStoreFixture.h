// A catalog client on a real catalog database in a temporary folder, fed with change
// messages as the receiver's worker and hand-back would feed it.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/base/UnitDbBridges.h"
#include "tests/catalogs/CatalogChanges.h"
#include "tests/catalogs/CatalogMessageBuilder.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

void PrintTo(const QString &text, std::ostream *os);

class CatalogStoreFixture : public ::testing::Test {
 protected:
  using B = CatalogMessageBuilder;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Reopen();
  }

  // A new client on the same store, as at the next start of the program.
  void Reopen() {
    client.reset();
    client = std::make_unique<TBaseCatalogClient>();
    client->OnLog = [this](QObject *, const QString &text) { log << text; };
    SetUsersCatalog(client->GetOrCreateCatalog(cidUsers));
    client->SetDataFolder(dir.path());
    ASSERT_TRUE(client->Bridge().Open()) << client->Bridge().LastError().toStdString();
  }

  void Receive(const B &message, std::int32_t number = 1) {
    ReceiveCatalogChanges(*client, message, number);
  }

  TCatalogUsers &Users() { return *dynamic_cast<TCatalogUsers *>(client->GetCatalog(cidUsers)); }

  QTemporaryDir dir;
  std::unique_ptr<TBaseCatalogClient> client;
  QStringList log;
};
