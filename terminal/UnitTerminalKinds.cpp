#include "terminal/UnitTerminalKinds.h"

#include "terminal/UnitBaseElements.h"

std::unique_ptr<TBaseTerminal> CreateTerminalOfKind(const QString &kindName) {
  auto terminal = std::make_unique<TBaseTerminal>();
  terminal->SetKindName(kindName.toLower());
  return terminal;
}
