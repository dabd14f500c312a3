/*
 * Finds the program's visible Qt file dialog by its object name and drives it through its own
 * widgets. A folder is set, files are selected, and the outcome is read back from the dialog's
 * list instead of being assumed. Selecting goes through spin, which repeats the check until the
 * rows exist and are selected, so true means more than that the names were handed over.
 */
#include "tests/app/FileDialogSupport.h"

#include "app/files/QtFileDialogs.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace pellum::test::walkthrough {

namespace {

// A dialog that still exists but is hidden is passed over, so a closed one is not returned.
QFileDialog* shownDialog(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget))
            if (dialog->objectName() == QLatin1String(name) && dialog->isVisible())
                return dialog;
    return nullptr;
}

} // namespace

QFileDialog* openFileDialog()
{
    return shownDialog(app::QtFileDialogs::kOpenName);
}

QFileDialog* saveFileDialog()
{
    return shownDialog(app::QtFileDialogs::kSaveName);
}

bool listsSelected(QFileDialog* dialog, const QString& name)
{
    // This is the object name inside Qt's own dialog form, as is "fileNameEdit" below; a native
    // dialog has neither.
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view || !view->model() || !view->selectionModel())
        return false;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return std::any_of(selected.begin(), selected.end(),
                       [&](const QModelIndex& index) { return index.data().toString() == name; });
}

bool selectInDialog(QFileDialog* dialog, const QString& folder, const QStringList& names)
{
    dialog->setDirectory(folder);
    if (names.size() == 1) {
        // The folder is read in the background; the file shows selected once it is listed.
        dialog->selectFile(names.front());
        return spin([&] { return listsSelected(dialog, names.front()); });
    }
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    // Typed names are selected as the field changes, once the folder is listed; so they
    // are typed again until every one shows selected.
    return spin([&] {
        // Checking before typing leaves a finished selection untouched. For a.txt and b.txt the
        // field receives "a.txt" "b.txt"; an empty list of names passes at the first check.
        if (std::all_of(names.begin(), names.end(), [&](const QString& name) { return listsSelected(dialog, name); }))
            return true;
        field->clear();
        field->setText(quoted.join(QLatin1Char(' ')));
        return false;
    });
}

} // namespace pellum::test::walkthrough
