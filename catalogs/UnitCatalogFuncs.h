// Small plain functions every window uses on directory elements: reference texts,
// captions, walks over parent links, restriction of pick lists, id arrays and the
// bracket-key test of rights texts. They keep no state and never raise for missing data.
// (Reading element references into a list is the element list's own.)
#pragma once

#include "catalogs/UnitElementList.h"

#include <QString>

#include <cstdint>
#include <vector>

class TBaseElement;

template <class T>
TBaseElement *AsElement(T *object) {
  return dynamic_cast<TBaseElement *>(object);
}

// "catalog:element", or "nil" for no element or one without a catalog.
QString GetElementRefText(const TBaseElement *element);
QString ElementListToRefText(const TElementList &list, QChar separator);
void GetElementIDs(const TBaseElement *element, std::int32_t &elementID, std::int32_t &catalogID);

QString GetElementCaption(const TBaseElement *element);
QString GetElementCaptionQuoted(const TBaseElement *element);
QString GetElementPathCaption(const TBaseElement *element);
QString ElementListCaptions(const TElementList &list, const QString &separator);
int CompareElementCaptions(const TBaseElement *a, const TBaseElement *b);

void CollectTreeAncestors(TBaseElement *element, TElementList &list);
bool IsTreeAncestor(const TBaseElement *object, const TBaseElement *element);
bool IsChildOf(const TBaseElement *parent, const TBaseElement *element);

void RestrictCandidates(TElementList::TItems &candidates, TElementList &wanted, bool flag);
void MoveSelectedAncestors(TBaseElement *element, TElementList::TItems &candidates,
                           TElementList &wanted, bool flag);

bool IntInArray(int value, const std::vector<int> &array);
bool AddIntToArray(int value, std::vector<int> &array, bool unique);
void ParseCatalogRefIDs(int catalogID, std::vector<int> &ids, const QString &text);

bool ContainsAnyBracketKey(const QString &text, const QString &keys);

void SetCommandElementColor(TBaseElement *element);
