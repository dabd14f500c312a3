#pragma once

// The onboarding walkthrough's account steps in the settings window, each read back on the
// backend stand-in.
#include <QtCore/QDir>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

class QQuickWindow;

namespace pellum::app {
class Program;
}

namespace pellum::test::walkthrough {

//! Opens the settings' editable row \a row, types \a text into its field and submits it;
//! false when the row did not open for editing.
bool submitEditableRow(QQuickWindow* window, const QString& row, const QString& text);

//! Writes a 1000 × 800 JPEG, clicks the item \a opener and picks the JPEG in the program's
//! real open dialog; false when no dialog came.
bool pickImageInOpenDialog(QQuickWindow* window, const QString& opener);
//! Whether the stored object \a file ({"bucket", "path"}), fetched with curl as the signed-in
//! user, is a PNG of at most 512 px as `file` reads it.
bool isSmallPng(const QString& base, const nlohmann::json& file);

//! Presses the button of the settings' danger zone \a zone; false when it has none.
bool pressDangerButton(QQuickWindow* window, const QString& zone);

//! Two invites written by another account with postgrest-js, one accepted (its workspace
//! then in the account menu) and one declined (gone on the backend); the full name edited
//! and kept after the window opens again; a country picked; a JPEG picture picked in the
//! real open dialog and stored as a PNG of at most 512 px; the deletion of an owner's
//! account explained before any request; the privacy policy handed to the desktop's
//! browser. \a owned is the name of the workspace the user owns. Starts and ends with the
//! settings window open.
bool accountInSettings(QQuickWindow* window, app::Program& program, const QString& base, const QString& owned,
                       const QDir& out);

} // namespace pellum::test::walkthrough
