// The terminal kinds by name: the window asks for its kind's model here, so that it knows
// no kind's class.
#pragma once

#include <QString>

#include <memory>

class TBaseTerminal;

// The model of the kind named (case-insensitive), its kind name set; a plain TBaseTerminal
// for a name no kind has.
std::unique_ptr<TBaseTerminal> CreateTerminalOfKind(const QString &kindName);
