/*
 * Keeps the state of a property grid and converts it between three forms: saved text, the values
 * of a request and filter conditions. Fill has to come first, because loading, filling from a
 * request and AddTo only work on nodes that exist. A node's kind decides which of its cells are
 * used, in every one of these conversions. Nodes point to the catalog's definitions without owning
 * them, so Fill must run again or Clear be called before those go away.
 */
#include "terminal/UnitTarskPropertyConditions.h"

#include <QStringList>

#include "terminal/TarskRequest.h"
#include "terminal/UnitKeyValue.h"
#include "terminal/UnitTarskContent.h"
#include "terminal/UnitTarskFilters.h"

using UnitKeyValue::kKeyDropList;
using UnitKeyValue::kKeyInterval;
using UnitKeyValue::kKeyText;

namespace {

// A bound the user left empty is no bound; a text that is no number counts as 0. Numbers
// are read with "." or "," as the decimal separator whatever the desktop's locale.
std::optional<double> Bound(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return StrToFloatDefLoose(trimmed, 0);
}

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3". The separator is "."
// in any locale, which Bound can read back.
QString NumberText(double value) {
  return QString::number(value, 'g', 15);
}

}  // namespace

QString TPropertyNode::Name() const {
  return Key ? Key->Name : QString();
}

QString TPropertyNode::Caption() const {
  return Key ? Key->Caption : QString();
}

// A node without a definition counts as text; AddTo skips it all the same.
std::uint8_t TPropertyNode::Kind() const {
  return Key ? Key->Kind : kKeyText;
}

void TTarskPropertyConditions::Fill(const UnitKeyValue::TKeyList &definitions,
                                    const TFindDropList &findDropList) {
  // Starts afresh: earlier checks and typed values are lost, and pointers from FindNode become
  // invalid.
  nodes_.clear();
  for (int i = 0; i < definitions.Count(); ++i) {
    const UnitKeyValue::TKeyObj *key = definitions.Items(i);
    if (!key) continue;
    TPropertyNode node;
    node.Key = key;
    // A drop list that is not found still gets its node, only without options.
    if (key->Kind == kKeyDropList && findDropList)
      if (const UnitKeyValue::TKeyList *options = findDropList(key->DropListName))
        for (int o = 0; o < options->Count(); ++o)
          node.Options.push_back({options->Items(o)->Name, options->Items(o)->Caption, false});
    nodes_.push_back(std::move(node));
  }
}

// The first node of that name, or null. The pointer is good until the next Fill or Clear.
TPropertyNode *TTarskPropertyConditions::FindNode(const QString &name) {
  for (TPropertyNode &node : nodes_)
    if (node.Name() == name) return &node;
  return nullptr;
}

bool TTarskPropertyConditions::AnyChecked() const {
  for (const TPropertyNode &node : nodes_)
    if (node.Checked) return true;
  return false;
}

// Appends to the text and leaves what is there. A checked interval node named "Protein" with the
// minimum "12" adds "propChecked:Protein;Protein_min:12;".
void TTarskPropertyConditions::SaveState(QString &text) const {
  QStringList checked;
  for (const TPropertyNode &node : nodes_) {
    if (node.Checked) checked << node.Name();
    for (const TPropertyOptionNode &option : node.Options)
      if (option.Checked) checked << option.Key;
  }
  if (!checked.isEmpty())
    text += QLatin1String(kPropCheckedKey) + u':' + checked.join(u',') + u';';
  // Cells are written for unchecked nodes too, so a typed value survives while its condition is
  // off.
  for (const TPropertyNode &node : nodes_) {
    const auto cell = [&text](const QString &key, const QString &value) {
      if (!value.isEmpty()) text += key + u':' + value + u';';
    };
    switch (node.Kind()) {
      case kKeyInterval:
        cell(node.Name() + QLatin1String(kPropMinSuffix), node.Min);
        cell(node.Name() + QLatin1String(kPropMaxSuffix), node.Max);
        break;
      case kKeyText:
        cell(node.Name(), node.Text);
        break;
      default:
        break;
    }
  }
}

// Takes one key and value pair at a time, in any order. Checks are only set and never removed, so
// a state is restored completely only on freshly filled nodes.
bool TTarskPropertyConditions::LoadStateValue(const QString &key, const QString &value) {
  if (key == QLatin1String(kPropCheckedKey)) {
    QStringList names;
    for (const QString &name : value.split(u',', Qt::SkipEmptyParts)) names << name.trimmed();
    for (TPropertyNode &node : nodes_) {
      if (names.contains(node.Name())) node.Checked = true;
      for (TPropertyOptionNode &option : node.Options)
        if (names.contains(option.Key)) option.Checked = true;
    }
    return true;
  }
  for (TPropertyNode &node : nodes_) {
    // An interval node answers only to its two suffixed keys, never to its bare name, just as
    // SaveState writes them.
    if (node.Kind() == kKeyInterval) {
      if (key == node.Name() + QLatin1String(kPropMinSuffix)) {
        node.Min = value;
        return true;
      }
      if (key == node.Name() + QLatin1String(kPropMaxSuffix)) {
        node.Max = value;
        return true;
      }
    } else if (node.Kind() == kKeyText && key == node.Name()) {
      node.Text = value;
      return true;
    }
  }
  return false;
}

void TTarskPropertyConditions::FillFromRequest(const TTarskRequest &request, bool toMax) {
  for (TPropertyNode &node : nodes_) {
    const UnitKeyValue::TKeyValue *value = node.Key ? request.Values.FindByKey(node.Key) : nullptr;
    // A node without a value in the request loses its check but keeps its cells.
    node.Checked = value != nullptr;
    if (!value) continue;
    switch (node.Kind()) {
      case kKeyInterval:
        (toMax ? node.Max : node.Min) = NumberText(value->AsFloat());
        (toMax ? node.Min : node.Max).clear();
        break;
      case kKeyText:
        node.Text = value->GetText();
        break;
      case kKeyDropList:
        // Compared by caption, as GetText gives the text shown and not the option's key. Options
        // that do not match are unchecked, so an earlier choice does not linger.
        for (TPropertyOptionNode &option : node.Options)
          option.Checked = option.Caption == value->GetText();
        break;
    }
  }
}

void TTarskPropertyConditions::AddTo(TTarskFilters &filters) const {
  for (const TPropertyNode &node : nodes_) {
    if (!node.Checked || !node.Key) continue;
    TTarskPropertyCondition condition;
    condition.Key = node.Key;
    switch (node.Kind()) {
      case kKeyInterval:
        condition.Kind = TTarskPropertyCondition::TKind::Interval;
        // "12,5" becomes 12.5 and an empty cell no bound. With both cells empty the condition
        // still demands that the request has the property.
        condition.Min = Bound(node.Min);
        condition.Max = Bound(node.Max);
        break;
      case kKeyDropList:
        condition.Kind = TTarskPropertyCondition::TKind::DropList;
        for (const TPropertyOptionNode &option : node.Options)
          if (option.Checked) condition.Options.push_back(option.Key);
        break;
      default:
        condition.Kind = TTarskPropertyCondition::TKind::Text;
        condition.Text = node.Text.trimmed();
        // Goes on to the next node, so a checked text property with nothing typed adds no
        // condition.
        if (condition.Text.isEmpty()) continue;
        break;
    }
    filters.AddProperty(std::move(condition));
  }
}
