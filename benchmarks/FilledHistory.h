// The history of a long-used installation, as the benches fill it: 1,000,000 messages
// over 1,000 contacts, a message every 30 seconds, a third of them sent.
#pragma once

#include <QString>

#include <cstdint>

#include "core/base/UnitDbBridges.h"
#include "messenger/UnitMsgController.h"

inline constexpr int kHistoryRows = 1000000;
inline constexpr int kHistoryContacts = 1000;
inline constexpr std::int32_t kHistoryFirstDate = 1600000000;

// Into the controller's database, in one batch.
inline void FillHistory(TMsgController &controller, TADOSimpleBridge &database) {
  const QString text = QStringLiteral("Предлагаем пшеницу 3 класса, %1 т, самовывоз");
  TBridgeBatch batch(database);
  for (int i = 0; i < kHistoryRows; ++i) {
    controller.InsertMessage(1, i + 1, text.arg(i), i % 3 == 0 ? 2 : 1, 1000 + i % kHistoryContacts,
                             kHistoryFirstDate + i * 30);
  }
}
