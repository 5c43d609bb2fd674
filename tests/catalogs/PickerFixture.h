// A small directory for the element pickers: a region with an organisation, its section
// and users, a second organisation, a hidden and a deleted user, and a placeholder.
#pragma once

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"

#include <gtest/gtest.h>

#include <QStringList>

// The links form one chain, region to agro to sales, with ivanov under both agro and sales and
// petrov under beta. beta, hidden, deleted and placeholder get no parent, so a test can tell rows
// that come from a link from elements that merely exist.
class PickerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    client.CreateDefaultCatalogs();
    SetUsersCatalog(client.GetOrCreateCatalog(cidUsers));
    region = Add(cidRegions, 1, QStringLiteral("Сибирь"));
    agro = Add(cidOrgs, 10, QStringLiteral("Агро"));
    beta = Add(cidOrgs, 11, QStringLiteral("Бета"));
    sales = Add(cidSections, 20, QStringLiteral("Продажи"));
    ivanov = AddUser(100, QStringLiteral("Иванов"));
    petrov = AddUser(102, QStringLiteral("Петров"));
    hidden = AddUser(103, QStringLiteral("Скрытов"));
    hidden->SetHidden(true);
    deleted = client.GetOrCreateCatalog(cidUsers)->AddElement(
        104, QStringLiteral("x"), 1, QStringLiteral("<lastname>Удалов</lastname>"));
    // Asks for id 105 without giving a name or content, unlike the AddElement calls above.
    placeholder = client.GetOrCreateCatalog(cidUsers)->GetOrCreateElement(105);
    agro->AddParent(region, true);
    sales->AddParent(agro, true);
    ivanov->AddParent(agro, true);
    ivanov->AddParent(sales, false);
    petrov->AddParent(beta, true);
    client.SetCurrentUserID(100);
    container.SetCatalogClient(&client);
  }

  TBaseElement *Add(int catalog, int id, const QString &name) {
    return client.GetOrCreateCatalog(catalog)->AddElement(id, name, 0, QString());
  }
  TBaseElement *AddUser(int id, const QString &lastName) {
    return client.GetOrCreateCatalog(cidUsers)->AddElement(
        id, QStringLiteral("x"), 0, QStringLiteral("<lastname>%1</lastname>").arg(lastName));
  }

  // The rows as "depth x two blanks, text", in display order.
  QStringList Texts(const TTreeRowObjects &rows) {
    QStringList lines;
    // A row at depth 2 starts with four blanks, so a test can compare a whole tree as a flat list
    // of strings.
    rows.Walk([&](TTreeElementObject *row, int depth) {
      QString text;
      container.TreeGetText(row, ttNormal, text);
      lines << QString(depth * 2, QLatin1Char(' ')) + text;
    });
    return lines;
  }

  // client stands before container because members are destroyed in reverse order: container is
  // given a pointer to client and has to go first.
  TBaseCatalogClient client;
  TBaseCatContainer container;
  // Taken from the catalogs of client in SetUp; the fixture uses these pointers but does not
  // delete them.
  TBaseElement *region, *agro, *beta, *sales, *ivanov, *petrov, *hidden, *deleted, *placeholder;
};
