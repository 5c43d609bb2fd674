// TOrgElement and TSectionElement, organisations (cidOrgs) and the sections of an
// organisation (cidSections): the few content keys the windows need of them without
// reading the whole content.
#pragma once

#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>
#include <vector>

class TOrgElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  void SetContent(const QString &text) override;
  const QString &Email() const { return email_; }

 private:
  QString email_;
};

class TSectionElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  void SetContent(const QString &text) override;
  // User ids; 0 and empty when the section names none.
  std::int32_t Chief() const { return chief_; }
  const std::vector<int> &Deputies() const { return deputies_; }

 private:
  std::int32_t chief_ = 0;
  std::vector<int> deputies_;
};
