// What the shared settings file remembers of a window and its parts: the placement of a
// form, the size of a panel, the column layout of a tree or a grid and the custom colours of the
// colour dialog. The program installs it as the settings file's object settings.
#pragma once

#include <QString>

class QObject;
class TObjectSettingsStore;

// Store (true) writes the component's settings into the shared settings file under the
// section, restore (false) reads and applies them. An empty section means the component's
// own name ("colordlg" for the colour dialog). False for a class it does not know.
bool StoreRestoreObjectSettings(QObject *component, const QString &section, bool store);
// The same as the settings file asks for it.
TObjectSettingsStore &ControlsObjectSettings();
