/*
 * Turns a kind name into an owned terminal model, storing the name in lower case whichever class
 * is chosen and falling back to the base class.
 */
#include "terminal/UnitTerminalKinds.h"

#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskTerminal.h"

std::unique_ptr<TBaseTerminal> CreateTerminalOfKind(const QString &kindName) {
  const QString name = kindName.toLower();
  std::unique_ptr<TBaseTerminal> terminal;
  if (name == QLatin1String(kTarskKindName))
    terminal = std::make_unique<TTarskTerminal>();
  else
    terminal = std::make_unique<TBaseTerminal>();
  terminal->SetKindName(name);
  return terminal;
}
