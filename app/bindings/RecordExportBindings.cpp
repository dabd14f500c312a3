/*
 * Binds the export page's ports so that a request produces an export, and an exported file can be
 * saved through the dialog or wrapped as a stored file for sharing. Each export gets a fresh set
 * of engine ports, in which the user, the region and the temporary folder are functions and not
 * fixed values. The wirings, the contact service and the bars are held by pointer and must outlive
 * the ports; the media calls are held by value.
 */
#include "app/bindings/RecordExportBindings.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/FileWiring.h"
#include "core/ui/Snackbars.h"
#include "features/collection/settings/CollectionSettingsPorts.h"
#include "services/collection/export/RecordExport.h"
#include "services/contact/service/ContactService.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileActions.h"

#include <memory>
#include <utility>

namespace pellum::app {

namespace record_export_bindings {

using collection::recordexport::RecordExportFormat;

//! The storage file that shares the export at \a path, with the export as its local copy.
Future<QVariantMap> shareFileOf(files::MediaCalls media, QString path, RecordExportFormat format, QString collection,
                                QString organisation)
{
    const std::shared_ptr<files::AppFile> file = co_await files::AppFile::fromFile(std::move(media), path);
    // Any format other than xlsx becomes csv here, so a further export format needs a case of its
    // own.
    const files::SheetFormat sheet = format == RecordExportFormat::xlsx ? files::SheetFormat::xlsx : files::SheetFormat::csv;
    const files::RemoteFile stored = files::RemoteFile::collectionExport(*file, sheet, collection, organisation);
    QVariantMap plain = stored.toLocalJson().toVariantMap();
    // This sets localFile over whatever the JSON map holds under that key; without a local copy
    // the map stays as it is.
    if (stored.localFile)
        plain.insert(QStringLiteral("localFile"), *stored.localFile);
    co_return plain;
}

} // namespace record_export_bindings

void bindRecordExport(collection::CollectionSettingsPorts& settings, CollectionWiring& wiring, FileWiring& files,
                      contact::ContactService& contacts, ui::Snackbars& bars)
{
    namespace rx = collection::recordexport;
    settings.exportRecords = [collections = &wiring, files = &files, contacts = &contacts](rx::RecordExportRequest request) {
        rx::RecordExportPorts ports;
        // Made anew for each export, from the database that the account environment gives at that
        // moment.
        ports.reads = std::make_shared<rx::StoredExportReads>(
            collections->accounts().environment().database().appConnection());
        ports.environment = collections->environment();
        // The engine gets a function and not the id, so a sign-in that happens after the binding
        // is seen by later exports.
        ports.me = [accounts = &collections->accounts()] { return accounts->signedInUserId(); };
        // Dates are written for the region the contact book reads phone numbers in.
        ports.region = [contacts] { return contacts->region(); };
        ports.temporaryRoot = [files] { return files->paths().temporaryRoot(); };
        return rx::exportCollectionRecords(std::move(ports), std::move(request));
    };
    settings.saveFile = [dialogs = &files.dialogs()](QString path, QString suggestedName) {
        return files::FileActions::saveAs(*dialogs, std::move(path), std::move(suggestedName));
    };
    settings.exportShareFile = [media = files.mediaLibrary()](QString path, rx::RecordExportFormat format,
                                                              QString collection, QString organisation) {
        // media is copied and not moved, since the port can be called again. shareFileOf takes its
        // arguments by value, so they live in the coroutine frame across its wait.
        return record_export_bindings::shareFileOf(media, std::move(path), format, std::move(collection),
                                                   std::move(organisation));
    };
    settings.showWarning = [bars = &bars](QString text) { bars->showWarning(text); };
    settings.showSuccess = [bars = &bars](QString text) { bars->showSuccess(text); };
}

} // namespace pellum::app
