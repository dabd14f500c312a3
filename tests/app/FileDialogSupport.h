#pragma once

// Driving the program's real open dialog (Qt's own, with native dialogs switched off).
#include <QtCore/QString>
#include <QtCore/QStringList>

class QFileDialog;

namespace pellum::test::walkthrough {

//! The program's open dialog while it shows, else null.
QFileDialog* openFileDialog();
//! The program's save dialog while it shows, else null.
QFileDialog* saveFileDialog();
//! Whether \a dialog lists \a name in its folder's rows, selected.
bool listsSelected(QFileDialog* dialog, const QString& name);
//! Shows \a folder in \a dialog and selects the files \a names in it, as typing them
//! quoted into the name field does; true once the list shows every one selected.
bool selectInDialog(QFileDialog* dialog, const QString& folder, const QStringList& names);

} // namespace pellum::test::walkthrough
