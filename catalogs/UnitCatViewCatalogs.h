// TCatViewCatalogs: which catalogs an element-picker view works with, which of them are
// switched on without a button, which get an on/off button, and the ids of the catalogs
// switched on. Kept apart from the view's widgets so that the rules hold (and are
// tested) without any control.
//
// Invariant: EnabledCatalogs and SwitchableCatalogs are subsets of Catalogs whenever a
// setter returns.
#pragma once

#include "catalogs/UnitCatalogID.h"

#include <QString>

#include <functional>

class TCatViewCatalogs {
 public:
  // A catalog's button as the view has it.
  enum TButtonState { bsNoButton, bsButtonUp, bsButtonDown };

  const TCatalogIDSet &Catalogs() const { return catalogs_; }
  const TCatalogIDSet &EnabledCatalogs() const { return enabled_; }
  const TCatalogIDSet &SwitchableCatalogs() const { return switchable_; }

  // Each returns whether the catalog buttons must be rebuilt. A new catalog set that
  // narrows the previous one narrows the other two with it; one that widens it leaves
  // them. The other two setters ignore sets outside Catalogs.
  bool SetCatalogs(const TCatalogIDSet &value);
  bool SetEnabledCatalogs(const TCatalogIDSet &value);
  bool SetSwitchableCatalogs(const TCatalogIDSet &value);
  // All three as given, without the setters' narrowing (the other two are only kept
  // inside the catalogs).
  void Assign(const TCatalogIDSet &catalogs, const TCatalogIDSet &enabled,
              const TCatalogIDSet &switchable);

  // The ids of the catalogs switched on, in member order: a catalog with a button is on
  // while its button is down, one without while it is enabled.
  TIntArray ComputeActiveIds(const std::function<TButtonState(TCatalogID)> &button) const;

 private:
  TCatalogIDSet catalogs_;
  TCatalogIDSet enabled_;
  TCatalogIDSet switchable_;
};

// "Избранные " and a word for the catalogs: the favourites button's hint.
QString GetFavoritesHintFor(const TCatalogIDSet &catalogs);
