#pragma once

#include <QtCore/QLoggingCategory>

namespace pellum::settingsui {

//! The settings window's lines ("features.settings"); its failures are written
//! at error level.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace pellum::settingsui
