// The catalog message writer moved to the peers, which the local service shares; this
// name stays for the tests that include it here.
#pragma once

#include "tests/peers/CatalogMessageBuilder.h"
