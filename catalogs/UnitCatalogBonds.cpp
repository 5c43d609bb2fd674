/*
 * Reads bonds from their tagged text, files them under their groups and finds the style for a
 * bond's status. A bond without a style of its own asks its catalog, which loads the status styles
 * on the first such request and registers with the settings catalog. A later change of the setting
 * rebuilds the list, so style pointers handed out earlier last only until then.
 */
#include "catalogs/UnitCatalogBonds.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitTagText.h"

#include <algorithm>

namespace {

// The setting comes from the server; a count beyond any real list of statuses is cut.
constexpr int kMaxStatusStyles = 1000;

}  // namespace

void TBondElement::SetContent(const QString &text) {
  TBaseElementCanBeeGrouped::SetContent(text);
  issueNumber_ = GetTagValue(QStringLiteral("issue_number"), text);
  status_ = GetTagValue(QStringLiteral("status"), text);
  // Issuer City with issue 12 gives the name "City 12"; issueNumber_ must be read before this
  // line.
  SetName(GetTagValue(QStringLiteral("bond_issuer"), text) + QLatin1Char(' ') + issueNumber_);
}

TStyleObj *TBondElement::GetStyle() const {
  if (TStyleObj *own = TBaseElementCanBeeGrouped::GetStyle()) return own;
  auto *bonds = dynamic_cast<TCatalogBonds *>(Catalog());
  return bonds ? bonds->GetStatusStyle(this) : nullptr;
}

void TBondElement::AddParent(TBaseElement *parent, bool asFirst) {
  // A bond group arriving as an ordinary parent becomes the group and skips the base call; with
  // asFirst set, even a bond group goes to the base class.
  if (parent && !asFirst && parent->GetCatalogID() == kBondGroupsCatalogID) {
    SetGroup(parent);
    return;
  }
  TBaseElementCanBeeGrouped::AddParent(parent, asFirst);
}

void TBondElement::RemoveParent(TBaseElement *parent) {
  if (parent && parent == Group()) SetGroup(nullptr);
  TBaseElementCanBeeGrouped::RemoveParent(parent);
}

TCatalogBonds::TCatalogBonds(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TBondElement>);
}

TCatalogBonds::~TCatalogBonds() = default;

TStyleObjKey *TCatalogBonds::GetStatusStyle(const TBaseElement *bond) {
  const auto *theBond = dynamic_cast<const TBondElement *>(bond);
  if (!theBond) return nullptr;
  if (!loaded_) {
    if (Client())
      if (auto *settings =
              dynamic_cast<TCatalogSettings *>(Client()->GetCatalog(TCatalogSettings::kCatalogID)))
        settings->RegisterDependent(this);
    // Set before the load, so later lookups repeat neither the registration nor the load, even
    // when no styles were found.
    loaded_ = true;
    LoadStatusStyles();
  }
  if (!statusStyles_) return nullptr;
  for (const auto &style : *statusStyles_)
    if (style->Key == theBond->Status()) return style.get();
  return nullptr;
}

void TCatalogBonds::LoadStatusStyles() {
  const QString content =
      Client() ? Client()->GetSettingText(QLatin1String(kSettingBondStatusStyle)) : QString();
  if (!statusStyles_)
    statusStyles_ = std::make_unique<std::vector<std::unique_ptr<TStyleObjKey>>>();
  statusStyles_->clear();
  const int count =
      std::min(GetTagIntOrZero(QStringLiteral("count_bondstatusstyle"), content), kMaxStatusStyles);
  // A count of 3 reads suffixes 0, 1 and 2; a zero or negative count leaves the list empty. An
  // entry without style text is skipped and the next ones are still read.
  for (int n = 0; n < count; ++n) {
    const QString suffix = QString::number(n);
    const QString styleText =
        GetTagValue(QStringLiteral("bondstatusstyle_s_") + suffix, content).trimmed();
    if (styleText.isEmpty()) continue;
    auto style = std::make_unique<TStyleObjKey>();
    style->Key = GetTagValue(QStringLiteral("bondstatusstyle_k_") + suffix, content);
    ReadStyleText(styleText, *style);
    statusStyles_->push_back(std::move(style));
  }
}

void TCatalogBonds::SettingsChanged() {
  if (Client() && Client()->IsSettingChanged(QLatin1String(kSettingBondStatusStyle)))
    LoadStatusStyles();
}

namespace {

const TCatalogKindRegistration kBondsKind({cidBonds},
                                          {.CatalogClass = &CreateCatalogOf<TCatalogBonds>});

}  // namespace
