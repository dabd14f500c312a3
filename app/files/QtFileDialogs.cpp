/*
 * Shows Qt's file dialogs without blocking and turns their closing into a future. openFiles() and
 * saveFile() take a dialog from makeDialog(), set its mode, connect to finished and only then call
 * open(), so they return while the dialog is still on screen. Cancelling is an ordinary answer, an
 * empty list or nullopt, and not an error.
 */
#include "app/files/QtFileDialogs.h"

#include "core/errors/Errors.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <memory>

namespace pellum::app {

namespace {

QFileDialog* makeDialog(const char* name)
{
    // Qt aborts the process when a widget is created without a QApplication; checking first gives
    // the caller an exception instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw StateError("QtFileDialogs: the file dialog needs the program to run as a QApplication");
    auto* dialog = new QFileDialog();
    dialog->setObjectName(QLatin1String(name));
    // The dialog has no parent and no owner in this code, so deleting itself on close is what
    // frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

} // namespace

QString QtFileDialogs::nameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    // Extensions are expected without their dot: pdf and png give "Allowed files (*.pdf *.png)".
    for (const QString& ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    return QStringLiteral("Allowed files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

Future<QStringList> QtFileDialogs::openFiles(QStringList extensions)
{
    QFileDialog* dialog = makeDialog(kOpenName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(nameFilter(extensions));
    // Shared with the handler below, which completes it after this function has returned.
    auto done = std::make_shared<async::Completer<QStringList>>();
    // finished comes once, for accept and reject alike, before the dialog is deleted.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        done->complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
    return done->future();
}

Future<std::optional<QString>> QtFileDialogs::saveFile(QString suggestedName)
{
    QFileDialog* dialog = makeDialog(kSaveName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    auto done = std::make_shared<async::Completer<std::optional<QString>>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Accepting with nothing selected counts as cancelling, which also keeps constFirst() off
        // an empty list.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done->complete(chosen.constFirst());
        else
            done->complete(std::nullopt);
    });
    dialog->open();
    return done->future();
}

} // namespace pellum::app
