// TContactTreeRows, what the contact tree shows of the contact list, decided without a
// widget: which entries have rows, in which order, with which texts, pictures and colours,
// how a presence change marks a fade, and which drags inside the tree are allowed and
// what they do to the list. The tree widget asks it and paints what it answers.
#pragma once

#include "core/UnitColorNotation.h"

#include <QString>

#include <cstdint>

class TBaseContact;
class TBaseContactList;
class TBaseGroup;
class TBaseUser;

// A row's background when the list leaves the tree's own colour.
inline constexpr TColor kTreeOwnColor = clNone;
// The name of an offline user's row.
inline constexpr TColor kOfflineUserColor = 0x00484848;
// A status change fades in over this many steps of kFadeInterval ms.
inline constexpr int kFadeSteps = 15;
inline constexpr int kFadeInterval = 170;

struct TContactRowLook {
  TColor Background = kTreeOwnColor;
  TColor TextColor = clBlack;  // kTreeOwnColor: the tree's own
  std::uint8_t FontStyle = 0;  // fsBold and the others of the contact list
  TColor StaticColor = clGrayText;
};

class TContactTreeRows {
 public:
  explicit TContactTreeRows(TBaseContactList &list) : list_(list) {}

  TBaseContactList &List() const { return list_; }

  // Whether the entry has a row under the list's current filters.
  bool IsVisible(const TBaseContact &entry) const;
  // Negative, zero or positive as a's row comes before, with or after b's.
  int Compare(const TBaseContact &a, const TBaseContact &b) const;

  QString Text(const TBaseContact &entry) const;
  // Drawn after the name: a group's "(online,all)" while counts are shown.
  QString StaticText(const TBaseContact &entry) const;
  // Image-registry index of the row's picture; -1 for none.
  int ImageIndex(const TBaseContact &entry) const;
  // The image the running fade brings in over ImageIndex; -1 when none runs.
  int FadeImageIndex(const TBaseContact &entry) const;
  // 0..255 for the fade image's current step.
  static int FadeAlpha(int step);
  TContactRowLook Look(const TBaseContact &entry, bool focused, bool selected,
                       bool treeFocused) const;

  // The status image follows the user's element; true when a fade was started for it.
  bool TakeStatusImage(TBaseUser &user) const;
  // One fade step; true while the user's fade goes on.
  static bool AdvanceFade(TBaseContact &entry);

  // Renaming in place.
  bool CanEdit(const TBaseContact &entry) const;
  // "Новая группа N", N the smallest from 1 that no group has.
  QString NewGroupName() const;

  // A drag of dragged onto target inside the tree.
  bool CanDrop(const TBaseContact &dragged, const TBaseContact *target,
               bool targetGroupHasRow) const;
  // Performs an accepted drop; the list stores and uploads what changed.
  void Drop(TBaseContact &dragged, TBaseContact &target) const;

  // The group a drop from another view lands in for the entry under the mouse (none).
  static TBaseGroup *GroupOfTarget(TBaseContact *target);

 private:
  TBaseContactList &list_;
};

// The class library's CompareText: Latin letters without regard to case, every other
// character by its code.
int CompareTextLatin(const QString &a, const QString &b);
