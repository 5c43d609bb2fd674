/*
 * Saves and restores widget layout, choosing by the component's class what is written under its
 * section. StoreRestoreObjectSettings picks the helper, and a store flag decides the direction, so
 * the keys of both directions stay side by side. Values read back are limited or checked before
 * they reach a widget, and most missing ones fall back to what the widget has now.
 * ControlsObjectSettings wraps the same function in the interface the settings file calls.
 */
#include "controls/UnitObjectSettings.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTPanels.h"
#include "core/SDK/UnitIniFile.h"
#include "core/widgets/UnitExDialogs.h"

namespace {

// The contact window docks and places itself.
constexpr char kContactFormName[] = "FormContact";

// Placements come from a file anyone can edit: beyond what a widget can be, the sums
// that fitting them to the screen makes would overflow.
int ReadPosition(const TIniFileEx &ini, const QString &key, int defaultValue,
                 const QString &section) {
  // Positions may be negative, as on a monitor left of the main one. A stored -50000000 becomes
  // -16777215.
  return std::clamp(ini.GetInteger(key, defaultValue, section), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
int ReadExtent(const TIniFileEx &ini, const QString &key, int defaultValue,
               const QString &section) {
  // Unlike a position, an extent stops at 0, so a stored -20 becomes 0.
  return std::clamp(ini.GetInteger(key, defaultValue, section), 0, QWIDGETSIZE_MAX);
}

void StoreForm(TIniFileEx &ini, const QWidget *form, const QString &section) {
  bool maximized = false;
  QRect normal;
  GetFormPlacement(form, maximized, normal);
  // The key is spelled the same way in RestoreForm; changing it in one place would lose the stored
  // state.
  ini.SetBool("maximazed", maximized, section);
  ini.SetInteger("Left", normal.left(), section);
  ini.SetInteger("Top", normal.top(), section);
  ini.SetInteger("Width", normal.width(), section);
  ini.SetInteger("Height", normal.height(), section);
}

void RestoreForm(TIniFileEx &ini, QWidget *form, const QString &section) {
  // Without a stored section there is no placement to read: the form is centred at its present
  // size, except the contact window, which stays where it is.
  if (!ini.SectionExists(section)) {
    if (form->objectName() == QLatin1String(kContactFormName)) return;
    int left = 0, top = 0;
    CenterOnCursorMonitor(form->width(), form->height(), left, top);
    form->move(left, top);
    return;
  }
  int left = ReadPosition(ini, "Left", form->x(), section);
  int top = ReadPosition(ini, "Top", form->y(), section);
  int width = ReadExtent(ini, "Width", form->width(), section);
  int height = ReadExtent(ini, "Height", form->height(), section);
  bool moved = false;
  FitBoundsToScreen(left, top, width, height, moved);
  form->setGeometry(left, top, width, height);
  // Maximizing comes after setGeometry, so the stored rectangle is what the window returns to when
  // it is no longer maximized.
  if (ini.GetBool("maximazed", false, section)) form->setWindowState(Qt::WindowMaximized);
}

void StoreRestoreSize(TIniFileEx &ini, QWidget *panel, const QString &section, bool store) {
  if (store) {
    ini.SetInteger("Width", panel->width(), section);
    ini.SetInteger("Height", panel->height(), section);
    return;
  }
  panel->resize(ReadExtent(ini, "Width", panel->width(), section),
                ReadExtent(ini, "Height", panel->height(), section));
}

void StoreRestoreColumns(TIniFileEx &ini, QHeaderView *header, const QString &section, bool store) {
  const int count = header->count();
  if (store) {
    ini.SetInteger("ColCount", count, section);
    // Keys are numbered by logical index, which stays with a column when the user drags it
    // elsewhere; ColumnP holds its place on screen.
    for (int i = 0; i < count; ++i) {
      ini.SetInteger(QStringLiteral("ColumnW%1").arg(i), header->sectionSize(i), section);
      ini.SetInteger(QStringLiteral("ColumnP%1").arg(i), header->visualIndex(i), section);
      ini.SetBool(QStringLiteral("ColumnV%1").arg(i), !header->isSectionHidden(i), section);
    }
    return;
  }
  // A layout stored for another set of columns would put widths on the wrong columns.
  if (ini.GetInteger("ColCount", -1, section) != count) return;
  for (int i = 0; i < count; ++i) {
    header->resizeSection(
        i, ReadExtent(ini, QStringLiteral("ColumnW%1").arg(i), header->sectionSize(i), section));
    const int position =
        ini.GetInteger(QStringLiteral("ColumnP%1").arg(i), header->visualIndex(i), section);
    // moveSection takes places on screen, so the logical column is translated first. With two
    // columns, ColumnP0 = 1 moves column 0 behind column 1. A place outside 0..count-1 is ignored.
    if (position >= 0 && position < count) header->moveSection(header->visualIndex(i), position);
    // The file holds visibility while the header wants hiddenness, hence both negations. A missing
    // key keeps the present state.
    header->setSectionHidden(
        i, !ini.GetBool(QStringLiteral("ColumnV%1").arg(i), !header->isSectionHidden(i), section));
  }
}

void StoreRestoreCustomColors(TIniFileEx &ini, const QString &section, bool store) {
  const int count = QColorDialog::customCount();
  if (store) {
    QStringList colors;
    for (int i = 0; i < count; ++i)
      colors << ColorToString(QColorToColor(QColorDialog::customColor(i)));
    // The order in the list is the slot number, so restoring depends on the position between
    // colons.
    ini.SetString("CustomColors", colors.join(u':'), section);
    return;
  }
  const QString stored = ini.GetString("CustomColors", QString(), section);
  if (stored.isEmpty()) return;
  const QStringList colors = stored.split(u':');
  // Stops at the shorter of the stored list and the dialog's slots. An entry that does not parse
  // leaves its slot as it was and does not shift the later ones.
  for (int i = 0; i < count && i < colors.size(); ++i) {
    TColor color = 0;
    if (StringToColor(colors[i], color)) QColorDialog::setCustomColor(i, ColorToQColor(color));
  }
}

}  // namespace

// The order of the tests matters. The colour dialog is itself a window, so it has to be caught
// before isWindow, or its placement would be kept instead of its colours. Likewise a tree, table
// or panel shown as a window of its own is handled as a form; the class tests below apply to
// embedded ones.
bool StoreRestoreObjectSettings(QObject *component, const QString &section, bool store) {
  if (component == nullptr) return false;
  TIniFileHolder ini;
  if (qobject_cast<QColorDialog *>(component) != nullptr) {
    StoreRestoreCustomColors(*ini, section.isEmpty() ? QStringLiteral("colordlg") : section, store);
    return true;
  }
  const QString name = section.isEmpty() ? component->objectName() : section;
  auto *widget = qobject_cast<QWidget *>(component);
  if (widget == nullptr) return false;
  if (widget->isWindow()) {
    if (store) {
      StoreForm(*ini, widget, name);
    } else {
      RestoreForm(*ini, widget, name);
    }
    return true;
  }
  if (qobject_cast<TBrdPanel *>(widget) != nullptr || qobject_cast<TFSPanel *>(widget) != nullptr) {
    StoreRestoreSize(*ini, widget, name, store);
    return true;
  }
  if (auto *tree = qobject_cast<QTreeView *>(widget)) {
    StoreRestoreColumns(*ini, tree->header(), name, store);
    return true;
  }
  if (auto *table = qobject_cast<QTableView *>(widget)) {
    StoreRestoreColumns(*ini, table->horizontalHeader(), name, store);
    return true;
  }
  return false;
}

// The single instance is built on the first call and lives until the program ends, so callers may
// keep the reference.
TObjectSettingsStore &ControlsObjectSettings() {
  static class TControlsSettings : public TObjectSettingsStore {
    bool StoreOrRestore(QObject *component, const QString &section, bool store) override {
      return StoreRestoreObjectSettings(component, section, store);
    }
  } settings;
  return settings;
}
