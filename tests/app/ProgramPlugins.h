#pragma once

// The QML modules the program loads, linked statically into a walkthrough: included once,
// by the walkthrough's own source.

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SettingsPlugin)
