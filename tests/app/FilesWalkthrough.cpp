// Picks files in the real open dialog and shows a stored picture, with the real media
// library and the local backend stand-in: a PNG named photo.pdf is refused as a document
// and becomes an image copy of its real size as an image; an object put into the
// stand-in's storage shows in the image file view once downloaded. Each step is written as
// a PNG. Usage: files_walkthrough [out-dir]
#include "app/files/FilePlatform.h"
#include "app/files/QtFileDialogs.h"
#include "app/startup/FileWiring.h"
#include "corelink/host/HostMessenger.h"
#include "services/permissions/PermissionService.h"
#include "core/async/Future.h"
#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/network/NetworkUtils.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "corelink/NativeCore.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/NativeCoreLink.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/bindings/VarnelMediaBindings.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileService.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseClient.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"
#include "tests/app/FileDialogSupport.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <cstdio>

// The QML module is linked in statically. Without this reference its plugin is not initialised,
// and the scene's import of Pellum.Ui would fail.
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;

// SupabaseService must be given a sink for its set-up values and access tokens. This one drops
// both, so the service can run with no native core behind it.
struct SilentCore : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

// True means that the future ended in time, not that it succeeded. Callers therefore look at
// hasError next, and read result only after that.
template<typename T>
bool wait(const Future<T>& future, int limitMs = 15000)
{
    return spin([&] { return future.isReady(); }, limitMs);
}

//! Picks \a path in the real open dialog offered for \a types, writing the dialog as
//! \a shotName; the chosen references.
std::optional<std::vector<files::PickedFileRef>> pickInDialog(files::FileService& service,
                                                              const std::vector<files::FileType>& types,
                                                              const QString& path, const QDir& out, const QString& shotName)
{
    // The future stays pending while the dialog is open, so it is kept here and waited for only
    // after the dialog has been accepted. QFileDialog's accept is a protected slot, which is why
    // it is invoked by name further down.
    Future<std::vector<files::PickedFileRef>> picking = service.pickFileRefs(types);
    QFileDialog* dialog = nullptr;
    // The assignment inside the condition keeps the pointer from the pass that found the dialog,
    // for use by the steps below.
    if (!spin([&] { return (dialog = openFileDialog()) != nullptr; }))
        return fail("the open dialog did not show"), std::nullopt;
    if (!selectInDialog(dialog, QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()}))
        return fail("the open dialog did not list the file selected"), std::nullopt;
    std::printf("offered: %s\n", qPrintable(dialog->nameFilters().join(QStringLiteral(" | "))));
    const QString shotPath = out.filePath(shotName + QStringLiteral(".png"));
    // The picture has to be taken before the dialog is accepted, because accepting closes it.
    if (!dialog->grab().save(shotPath))
        return fail("could not write the dialog's screenshot"), std::nullopt;
    std::printf("%s\n", qPrintable(shotPath));
    // What the dialog's Open button does.
    QMetaObject::invokeMethod(dialog, "accept");
    if (!wait(picking) || picking.hasError())
        return fail("the pick did not end"), std::nullopt;
    return picking.result();
}

// Runs the three cases in a fixed order and stops at the first failure. The refusal comes first
// because its check needs an empty temporary root, which the image pick then fills with a copy.
// The window must already hold the scene's named items, and the server must be running with userId
// signed in.
bool walk(QQuickWindow* window, files::FileService& service, files::FilePaths& paths, backend::BackendServer& server,
          const QString& userId, const QString& scratch, const QDir& out)
{
    QQuickItem* message = find(window, "pickResult");
    // The name says PDF while the bytes are a PNG, so the two picks below can succeed or fail only
    // by what the file contains.
    const QString photo = QDir(scratch).filePath(QStringLiteral("photo.pdf"));
    QFile file(photo);
    if (!file.open(QIODevice::WriteOnly) || file.write(labelledPng(640, 427, Qt::darkCyan, QStringLiteral("a PNG named photo.pdf"))) < 0)
        return fail("could not write photo.pdf");
    // Closing flushes the buffered bytes; the dialog and the type detection both read the file
    // from disk.
    file.close();

    // As a document: refused by its content, with the refusal text word for word.
    const std::vector<files::FileType> documents(1, files::FileType::document);
    // The pick itself is expected to succeed here. It yields a reference with a name, and the
    // content is judged later by resolveFileRef.
    auto refs = pickInDialog(service, documents, photo, out, QStringLiteral("files-1-dialog-document"));
    if (!refs || refs->size() != 1 || refs->front().name != QLatin1String("photo.pdf"))
        return fail("the dialog did not give photo.pdf");
    Future<std::shared_ptr<files::AppFile>> refused = service.resolveFileRef(refs->front(), documents);
    // The test is turned round compared with the other waits: ending without an error is the
    // failure.
    if (!wait(refused) || !refused.hasError())
        return fail("a PNG named photo.pdf was taken as a document");
    const QString text = QString::fromStdString(errorText(refused.error()));
    const QString expected = QStringLiteral(
        "Picked file \"photo.pdf\" is not one of the allowed types [FileType.document] (detected: FileType.image)");
    message->setProperty("text", text);
    std::printf("refusal: %s\n", qPrintable(text));
    // The refusal is searched for inside the error text instead of being compared with the whole,
    // so text around it does not fail the step.
    if (!text.contains(expected))
        return fail("the refusal text differs");
    // This holds only while nothing has been picked successfully before; a step that leaves a copy
    // must not be moved ahead of it.
    if (!QDir(paths.temporaryRoot()).isEmpty())
        return fail("a refused pick left a copy");
    if (!shot(window, out, QStringLiteral("files-2-refused-as-document")))
        return false;

    // As an image: a private copy of its real size.
    const std::vector<files::FileType> images(1, files::FileType::image);
    // The same file is picked again with only the allowed type changed, so a different outcome
    // comes from that type and not from the file.
    refs = pickInDialog(service, images, photo, out, QStringLiteral("files-3-dialog-image"));
    if (!refs || refs->size() != 1)
        return fail("the dialog did not give photo.pdf again");
    Future<std::shared_ptr<files::AppFile>> resolved = service.resolveFileRef(refs->front(), images);
    if (!wait(resolved) || resolved.hasError())
        return fail("the image pick failed");
    // The cast gives null when the resolved file is of another kind, which the next condition
    // tests before it reads the size.
    auto image = std::dynamic_pointer_cast<files::ImageFile>(resolved.result());
    // 640 x 427 is the size photo.pdf was drawn with above, so the numbers must have been read
    // from the PNG and cannot come from the name.
    if (!image || image->width() != 640 || image->height() != 427 || image->container() != files::ImageContainer::png)
        return fail("the copy is not a 640 x 427 PNG image");
    const QString copyName = QFileInfo(image->path()).fileName();
    // A UUID without braces has 36 characters and "-photo.pdf" has 10, so the whole name must have
    // 46. The suffix test alone would accept a prefix of any length.
    if (!copyName.endsWith(QLatin1String("-photo.pdf")) || copyName.size() != 36 + 10
        || QFileInfo(image->path()).absolutePath() != paths.temporaryRoot())
        return fail("the copy is not <uuid>-photo.pdf in the temporary root");
    message->setProperty("text", QStringLiteral("%1: %2, %3 x %4, %5")
                                     .arg(image->name(), copyName)
                                     .arg(image->width())
                                     .arg(image->height())
                                     .arg(image->mimeType()));
    std::printf("copy: %s\n", qPrintable(message->property("text").toString()));
    QQuickItem* copy = find(window, "pickedCopy");
    // The scene's Image loads the copy from its path, so Ready shows that the copy can be decoded
    // and not only that its measured size is right.
    copy->setProperty("source", QUrl::fromLocalFile(image->path()));
    if (!spin([&] { return copy->property("status").toInt() == 1; })) // Image.Ready
        return fail("the copy does not show as a picture");
    if (!shot(window, out, QStringLiteral("files-4-image-copy")))
        return false;

    // A picture in the stand-in's storage, downloaded by the image file view.
    const QString objectPath = userId + QStringLiteral("/stored.png");
    // The object must be in storage before fileId is set below, since setting it is what makes the
    // view fetch the picture.
    server.putObject("users", objectPath.toStdString(), labelledPng(300, 200, Qt::darkMagenta, QStringLiteral("stored.png")).toStdString());
    // These fields name the object put above: the same bucket and the same path, beginning with
    // the signed-in user's id. If either differed, the view would ask for something that is not
    // there.
    files::RemoteFile stored;
    stored.name = QStringLiteral("stored.png");
    stored.bucket = QStringLiteral("users");
    stored.path = objectPath;
    stored.fileType = files::FileType::image;
    QQuickItem* view = find(window, "storedPicture");
    // The view takes the whole reference as compact JSON text in fileId. The scene keeps the view
    // hidden while fileId is empty, so this line also makes it visible.
    view->setProperty("fileId", QString::fromUtf8(QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact)));
    QQuickItem* picture = nullptr;
    const bool shown = spin([&] {
        // The item is looked up anew on each pass and may be null, because it need not exist until
        // the view has something to draw.
        picture = find(window, "picture");
        return picture && picture->isVisible() && picture->property("status").toInt() == 1; // Image.Ready
    });
    if (!shown)
        return fail("the stored picture did not show");
    // Exactly one request is accepted: none would mean that the picture came from elsewhere, and
    // two that it was fetched again although a local file was there. The file check uses the same
    // paths object as the file service.
    if (!QFileInfo(stored.localPath({&paths, nullptr, {}, {}})).isFile() || server.requests("/storage/v1/object/users/").size() != 1)
        return fail("the picture was not downloaded once into local storage");
    return shot(window, out, QStringLiteral("files-5-stored-picture"));
}

// The objectName values are what walk looks up, so renaming one here breaks the step that uses it.
// pickedCopy starts with an empty source and shows the 640 x 427 copy at half size, 320 x 214
// after rounding up. storedPicture has a 3:2 frame like the 300 x 200 picture it is given.
const char* kScene = R"(
import QtQuick
import Pellum.Ui
Window {
    width: 900; height: 560; visible: true
    color: Theme.colors.surface
    Column {
        anchors.fill: parent
        anchors.margins: Theme.spaceL
        spacing: Theme.spaceM
        AppText { objectName: "pickResult"; width: parent.width; wrapMode: Text.Wrap; textStyle: Theme.typography.bodyMedium }
        Row {
            spacing: Theme.spaceM
            Image { objectName: "pickedCopy"; width: 320; height: 214; fillMode: Image.PreserveAspectFit; source: "" }
            ImageFileView { objectName: "storedPicture"; width: 300; height: 200; visible: fileId !== ""; fit: Image.PreserveAspectFit }
        }
    }
}
)";

} // namespace

// Builds the backend, the signed-in client, the file services and the scene in that order, since
// each needs the one before, then runs walk. The exit code is 0 only when every step passed.
int main(int argc, char* argv[])
{
    // Qt's own dialog, the same on every desktop, so the walkthrough can drive it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    reportCrashes();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    // Everything the run stores apart from the screenshots lies under this directory, which is
    // removed when it goes out of scope. It is declared before the server and the file services,
    // so it is destroyed after them.
    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    QDir().mkpath(scratch);

    backend::BackendOptions options;
    // Port 0 lets the system choose a free port, so the address is taken from server.url() once
    // the server has started.
    options.port = 0;
    options.dataDir = dir.filePath(QStringLiteral("backend")).toStdString();
    options.inMemory = true;
    options.testEndpoints = true;
    options.auth.codeIntervalSeconds = 0;
    backend::BackendServer server(options);
    server.start();
    // The backend client holder the stored files go through, kept until the process ends as
    // the program keeps its own.
    auto holder = std::make_shared<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
        server.url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<SilentCore>()});
    lifecycle::keepUntilExit(holder);
    supabase::SupabaseService& backend = *holder;
    // No chat here: the file service's chat media are never asked for.
    // Nothing answers on these host channels: no permission is asked here.
    corelink::host::HostChannelRegistry hostChannels;
    permissions::PermissionService permissions(hostChannels);
    const std::unique_ptr<network::NetworkUtils> connectivity = network::NetworkUtils::platform();
    // Nor a native core: no chat media are decrypted, and no upload opens the database.
    corelink::NativeCore core;
    database::LoadedCoreLink link(core);
    database::DatabaseService database(link, [] { return Future<QString>::ready(QString()); });
    // The program's own media library detects the picks.
    app::FileWiring fileWiring({}, permissions, *connectivity, core, database, backend,
                               files::MediaCalls(std::make_shared<files::VarnelMediaBindings>(
                                   files::VarnelMediaBindings::defaultPath())));
    // Both roots are put under the temporary directory, and this must happen before
    // paths().initialize() makes them. The functions hold their own copies of the paths, so they
    // can be called at any later time.
    fileWiring.paths().setDirectories({[t = dir.filePath(QStringLiteral("tmp-root"))] { return t; },
                                       [p = dir.filePath(QStringLiteral("support-root"))] { return p; }});
    Future<void> started = backend.initialize();
    if (!wait(started) || started.hasError())
        return fail("the backend client did not start"), 1;
    const std::string email = "files@example.com";
    Future<void> asked = backend.client().auth().signInWithOtp(email);
    if (!wait(asked) || asked.hasError())
        return fail("no code was sent"), 1;
    // The code is read straight from the server, so no mail is needed. If there is none, the empty
    // string makes the sign-in fail with a message instead of reading an empty optional.
    auto verified = backend.client().auth().verifyOtp(email, server.codeFor(email).value_or(""));
    // The session is optional even in a result without an error, so it is tested before it is
    // dereferenced for the user id.
    if (!wait(verified) || verified.hasError() || !verified.result().session)
        return fail("the code did not sign in"), 1;
    const QString userId = QString::fromStdString(verified.result().session->user.id);

    themes::Theme theme;
    // Without animations a screenshot cannot catch colours halfway through a change.
    theme.setAnimated(false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The scene reads Theme while it is being created, so the program objects must be on the
    // engine before component.create(). The theme is declared before the engine and so outlives
    // it.
    ui::QmlProgramObjects::provide(engine, &theme);
    // The image file view takes the program's backend file store from its engine.
    app::provideFileViews(engine, fileWiring.storage(), fileWiring.playback(), fileWiring.mediaLibrary());
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    // The cast is null when creation failed and also when the root is not a window; component
    // errors are printed for the first case.
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window) {
        for (const QQmlError& e : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return fail("the scene did not load"), 1;
    }
    Future<void> paths = fileWiring.paths().initialize();
    if (!wait(paths) || paths.hasError())
        return fail("the file roots were not made"), 1;
    const bool ok = walk(window, fileWiring.service(), fileWiring.paths(), server, userId, scratch, out);
    // The caller owns the object that create() returned. It is deleted while the engine, the theme
    // and the file services its items use still exist, and before the server stops.
    delete window;
    server.stop();
    return ok ? 0 : 1;
}
