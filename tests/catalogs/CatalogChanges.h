// Feeding a catalog client with change records as the service sends them, for the tests
// of every folder whose parts read the catalogs.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "tests/peers/CatalogMessageBuilder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>

// The change records taken in as the receiver's worker and hand-back take them: parsed,
// merged, written to the store and applied to the catalogs.
inline void ReceiveCatalogChanges(TBaseCatalogClient &client, const CatalogMessageBuilder &message,
                                  std::int32_t number = 1) {
  client.ParseChangeMessage(1, number, message.Text().size(), message.Text(), 300, 1000);
  client.MergeRecords();
  int written = 0;
  QStringList errors;
  ASSERT_TRUE(client.WriteMergedRecords(written, errors)) << errors.join('\n').toStdString();
  client.BeginUpdateAll();
  client.ApplyChanges(client.ApplyList());
  client.EndUpdateAll();
  client.ClearRecords();
}
