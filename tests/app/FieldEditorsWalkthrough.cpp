// The file, location and contact fields of a record, through the real program and the
// backend stand-in. Files: two pictures and a PDF picked in the real open dialog show as
// pending cards, then chips; once pushed, each stored object fetched with curl is
// byte for byte what the upload sent (cmp against the local copy) and of its kind (file):
// the JPEG and the PDF as picked, the PNG photograph as the uploader's smaller JPEG of the
// same picture; a removed file's object
// answers 404 after the next push; a picture zooms in the viewer; a clip made with
// ffmpeg's test source plays; a seeded document whose path climbs out with ".." does not
// open. Places: "Ber" lists the stand-in's places after 300 ms, the pick centres the map
// (its tiles from a loopback server) and closing pushes one location. Contacts: a
// simulated phone of 40 contacts is linked through the bridge, another member of the
// workspace pushes two contacts with postgrest-js, and a fixture phone book of 300 (some
// with long names, six with a number of the phone's contacts, written another way) is
// written once the phone's chats arrived; after the contact sync the phone book lists each
// person once and the workspace list holds the other member's two; ticking one stores a
// workspace contact (read back with the sqlite3 shell), shows its chip and reaches the
// backend with its number; one added to the fixture arrives after the change settles; a
// phone-like search opens the create form with that number; a rename in the hover card
// redraws every open field; the record's push carries the contact's uid; signing out
// leaves the six contact tables empty. On a narrow window the location sheet's current
// location shows its address from the first letter. Light and dark, wide and narrow.
#include "app/router/Router.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/FileWiring.h"
#include "app/startup/Program.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/VideoPlayer.h"
#include "features/collection/field_editors/ContactEditorState.h"
#include "features/collection/field_editors/ContactPickerState.h"
#include "features/collection/field_editors/ContactText.h"
#include "features/collection/field_editors/ContactWidgetState.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/MediaViewerState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordViewState.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/files/paths/FilePaths.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/FileDialogSupport.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/OpenedUrls.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QWheelEvent>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtQml/QJSValue>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;

// ---------------------------------------------------------------------------------------
// Outside programs and small servers

struct ToolRun
{
    int exitCode = -1;
    QString out;
};

//! Runs \a program with \a args to its end (a minute at most).
ToolRun tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        std::printf("walkthrough: %s did not end\n", qPrintable(program));
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return run;
}

//! The colour of every map tile the loopback server hands out.
const QColor kTileColour(Qt::darkGreen);
// The device's position in the fixture: the backend stand-in's Dam Square.
constexpr double kDeviceLat = 52.37308;
constexpr double kDeviceLng = 4.892453;

//! \brief A map tile server on a loopback port: every GET gets one generated 256 x 256
//! tile of one colour.
class TileServer : public QObject
{
public:
    TileServer()
    {
        m_tile = labelledPng(256, 256, Qt::darkGreen, {});
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    ++m_served;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_tile.size()) + "\r\n\r\n" + m_tile);
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString urlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(m_server.serverPort());
    }
    int served() const { return m_served; }

private:
    QTcpServer m_server;
    QByteArray m_tile;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_served = 0;
};

// ---------------------------------------------------------------------------------------
// Finding things in the program

//! The first item named \a name under \a under.
QQuickItem* findUnder(QQuickItem* under, const QString& name, bool visibleOnly = false)
{
    if (!under)
        return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name && (!visibleOnly || child->isVisible()))
            return child;
        if (QQuickItem* found = findUnder(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

QQuickItem* findVisible(QQuickWindow* window, const QString& name)
{
    return findUnder(window->contentItem(), name, true);
}

QQuickItem* fieldRow(QQuickWindow* window, const QString& field)
{
    return findVisible(window, QStringLiteral("recordFieldRow_") + field);
}

//! The loaded view state of the record view on the screen, or null after a minute.
collection::RecordViewState* loadedView(QQuickWindow* window, const QString& recordUid)
{
    collection::RecordViewState* view = nullptr;
    spin([&] {
        QQuickItem* item = findVisible(window, QStringLiteral("recordView"));
        view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
        return view && view->loaded() && item->property("recordUid").toString() == recordUid;
    }, 60000);
    return view && view->loaded() ? view : nullptr;
}

//! The values of \a field in the record pushes after the first \a since, in order.
QList<QJsonObject> pushedValues(const QString& base, int since, const QString& field)
{
    QList<QJsonObject> values;
    for (const QString& body : recordPushes(base).mid(since))
        if (QJsonObject v = fieldValueIn(QJsonDocument::fromJson(body.toUtf8()).object(), field); !v.isEmpty())
            values << v.value(QStringLiteral("value")).toObject();
    return values;
}

//! Scrolls the record view's body so that \a row shows near its top.
void scrollTo(QQuickWindow* window, QQuickItem* row)
{
    QQuickItem* body = findVisible(window, QStringLiteral("recordViewBody"));
    if (!body || !row)
        return;
    const qreal top = row->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    const qreal most = std::max<qreal>(0, body->property("contentHeight").toReal() - body->height());
    body->setProperty("contentY", std::clamp<qreal>(top - 16, 0, most));
}

//! Lets the window draw a settled frame for a screenshot: it waits until no animation or
//! change draws another frame.
void settle(QQuickWindow* window)
{
    idle(window, 3000);
}

// ---------------------------------------------------------------------------------------
// The seeded collection

struct Seeded
{
    QString collection;
    QString fileField;
    QString locationField;
    QString contactField;
    QString contactsField;
    //! How many workspace contacts the seed stored for the records to name.
    int contacts = 0;
};

bool seedAndOpen(QQuickWindow* window, app::Program& program, const QString& base, Seeded& seeded,
                 collection::CollectionScopeState*& scope)
{
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace");
    const QJsonObject seed{{"organisation", organisation}, {"user", *me},  {"name", QStringLiteral("Deliveries")},
                           {"records", 240},             {"drafts", 0}, {"unsafe_files", 1}};
    const QJsonObject answer = postToStandIn(base + QStringLiteral("/__test/seed_collection"), seed);
    seeded.collection = answer.value(QStringLiteral("collection")).toString();
    if (seeded.collection.isEmpty())
        return fail("the stand-in did not seed the collection");
    seeded.fileField = seeded.collection + QStringLiteral("-file");
    seeded.locationField = seeded.collection + QStringLiteral("-location");
    seeded.contactField = seeded.collection + QStringLiteral("-contact");
    seeded.contactsField = seeded.collection + QStringLiteral("-multi_contact");
    seeded.contacts = int(answer.value(QStringLiteral("contacts")).toArray().size());
    program.router().go(QStringLiteral("/home/collections/") + seeded.collection);
    QQuickItem* table = nullptr;
    if (!spin([&] { return (table = find(window, QStringLiteral("recordsTableView"))) != nullptr; }))
        return fail("the collection's route shows no table");
    scope = qobject_cast<collection::CollectionScopeState*>(table->property("scope").value<QObject*>());
    if (!scope || !spin([&] { return scope->rows().size() == 25 && !scope->isLoading(); }, 300000))
        return fail("the first page did not load");
    return true;
}

//! The first record on the page whose file value matches \a wanted.
QString recordWhere(collection::CollectionScopeState* scope, const QString& fileField,
                    const std::function<bool(const collection::FileValue*)>& wanted)
{
    for (const auto& row : scope->rows()) {
        const collection::FileValue* files = nullptr;
        for (const auto& value : row.record.values())
            if (value->fieldUid() == fileField)
                files = dynamic_cast<const collection::FileValue*>(value.get());
        if (wanted(files))
            return row.record.uid();
    }
    return {};
}

bool openRecord(QQuickWindow* window, app::Program& program, const Seeded& seeded, const QString& record,
                collection::RecordViewState*& view)
{
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(seeded.collection, record));
    view = loadedView(window, record);
    return view ? true : fail("the record view did not open the record");
}

// ---------------------------------------------------------------------------------------
// Files

struct PickedFile
{
    QString path;
    QString kind; // what `file` says the stored object starts with
    // The uploader re-encodes it as a smaller JPEG of the same size before sending it (a
    // PNG always, other pictures only from 200 KiB on); every other file goes as picked.
    bool reencoded = false;
};

//! A photograph-like picture: smooth colour ramps under fine grain, which PNG packs
//! badly and JPEG well.
QByteArray grainyPicture(int width, int height, const char* format, int quality = -1)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            line[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255), std::clamp(y * 255 / height + grain, 0, 255),
                           std::clamp(160 + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

//! The mean difference per colour channel between two pictures of one size, 255 when
//! either is missing or their sizes differ.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return double(sum) / (3.0 * double(x.width()) * double(x.height()));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writePdf(const QString& path)
{
    QPdfWriter pdf(path);
    pdf.setTitle(QStringLiteral("Delivery note"));
    QPainter painter(&pdf);
    painter.drawText(QPointF(200, 400), QStringLiteral("Delivery note 4711: 12 boxes to Pariser Platz, Berlin"));
    return painter.end();
}

//! Picks \a paths (all in one folder) in the real open dialog the file editor opens, and
//! writes the dialog as \a shotName.
bool pickInDialog(collection::FileWidgetState* files, const QStringList& paths, const QDir& out, const QString& shotName)
{
    files->pickFiles();
    QFileDialog* dialog = nullptr;
    if (!spin([&] { return (dialog = openFileDialog()) != nullptr; }))
        return fail("the open dialog did not show");
    if (dialog->fileMode() != QFileDialog::ExistingFiles)
        return fail("the open dialog does not take several files");
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    if (!selectInDialog(dialog, QFileInfo(paths.front()).absolutePath(), names))
        return fail("the open dialog did not list the files selected");
    const QString shotPath = out.filePath(shotName + QStringLiteral(".png"));
    if (!dialog->grab().save(shotPath))
        return fail("could not write the dialog's screenshot");
    std::printf("%s\n", qPrintable(shotPath));
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

//! The storage address anyone may read \a file at on the stand-in.
QString publicAddress(const QString& base, const QJsonObject& file)
{
    return QStringLiteral("%1/storage/v1/object/public/%2/%3")
        .arg(base, file.value(QStringLiteral("bucket")).toString(), file.value(QStringLiteral("path")).toString());
}

//! curl's HTTP status for \a address, the body written to \a to.
QString fetched(const QString& address, const QString& to)
{
    return tool(QStringLiteral("curl"), {"-s", "-o", to, "-w", "%{http_code}", address}).out;
}

bool seededUnsafeFileDoesNotOpen(QQuickWindow* window, app::Program& program, const Seeded& seeded,
                                 collection::CollectionScopeState* scope, OpenedUrls& opened)
{
    const QString record = recordWhere(scope, seeded.fileField, [](const collection::FileValue* v) {
        return v && !v->files().empty() && v->files().front().path.contains(QLatin1String(".."));
    });
    if (record.isEmpty())
        return fail("no seeded record with a file whose path holds \"..\"");
    collection::RecordViewState* view = nullptr;
    if (!openRecord(window, program, seeded, record, view))
        return false;
    auto* files = qobject_cast<collection::FileWidgetState*>(view->fieldEditor(seeded.fileField));
    if (!files || files->count() != 1)
        return fail("the record's file field does not show its seeded file");
    // Where the path would lead if it were followed: a document that must stay unopened.
    const QString escaped = QDir::cleanPath(
        program.root().files().paths().storage().bucket(QStringLiteral("organisations")).directory() + QLatin1Char('/')
        + files->files().front().path);
    QDir().mkpath(QFileInfo(escaped).absolutePath());
    writeFile(escaped, QByteArrayLiteral("%PDF-1.4 not to be opened"));
    opened.urls.clear();
    files->openFile(0);
    spin([&] { return !opened.urls.isEmpty(); }, 1500);
    if (!opened.urls.isEmpty())
        return std::printf("walkthrough: opened %s\n", qPrintable(opened.urls.front().toString())),
               fail("a file whose path holds \"..\" was handed to the opener");
    std::printf("walkthrough: the seeded file \"%s\" did not open\n", qPrintable(files->files().front().path));
    return true;
}

bool filesBlock(QQuickWindow* window, app::Program& program, const QString& base, const Seeded& seeded,
                const QString& record, const QDir& scratch, const QDir& out, OpenedUrls& opened)
{
    collection::RecordViewState* view = nullptr;
    if (!openRecord(window, program, seeded, record, view))
        return false;
    auto* files = qobject_cast<collection::FileWidgetState*>(view->fieldEditor(seeded.fileField));
    if (!files || !files->editable() || files->count() != 0)
        return fail("the record's file field has no empty editable editor");

    // A PNG photograph, which the upload sends as a smaller JPEG; a JPEG under 200 KiB and a
    // PDF, which it sends as they are.
    const std::vector<PickedFile> picked{
        {scratch.filePath(QStringLiteral("crates.png")), QStringLiteral("JPEG image data"), true},
        {scratch.filePath(QStringLiteral("van.jpg")), QStringLiteral("JPEG image data"), false},
        {scratch.filePath(QStringLiteral("delivery-note.pdf")), QStringLiteral("PDF document"), false},
    };
    const QByteArray van = grainyPicture(480, 720, "JPG", 50);
    if (!writeFile(picked[0].path, grainyPicture(1200, 800, "PNG")) || van.size() >= 200 * 1024
        || !writeFile(picked[1].path, van) || !writePdf(picked[2].path))
        return fail("could not write the files to pick");

    QQuickItem* viewItem = findVisible(window, QStringLiteral("recordView"));
    QQuickItem* popover = findUnder(viewItem, QStringLiteral("filePopover"));
    if (!popover)
        return fail("the file field has no panel button");
    scrollTo(window, fieldRow(window, seeded.fileField));
    QMetaObject::invokeMethod(popover, "openPopover");
    if (!spin([&] { return files->popoverOpen(); }, 10000))
        return fail("the file panel did not open");

    // Pending cards while the copies are made, then one chip per file.
    int mostPending = 0;
    bool pendingShot = false;
    const QMetaObject::Connection watching = QObject::connect(files, &collection::FileWidgetState::batchChanged, window, [&] {
        mostPending = std::max(mostPending, files->pendingCount());
    });
    const int pushesBefore = int(recordPushes(base).size());
    QStringList paths;
    for (const PickedFile& f : picked)
        paths << f.path;
    if (!pickInDialog(files, paths, out, QStringLiteral("field-editors-01-open-dialog")))
        return false;
    if (files->pendingCount() > 0)
        pendingShot = shot(window, out, QStringLiteral("field-editors-02-pending-cards"));
    if (!spin([&] { return !files->picking() && files->count() == 3; }, 30000))
        return std::printf("walkthrough: %d files\n", files->count()), fail("the three picked files did not become chips");
    QObject::disconnect(watching);
    if (mostPending < 1)
        return fail("no pending card showed while the files were copied");
    std::printf("walkthrough: up to %d pending cards%s, then %d files\n", mostPending, pendingShot ? " (photographed)" : "",
                files->count());
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-03-file-panel")))
        return false;

    // The push uploads them: each stored object is the file picked, byte for byte.
    QJsonArray stored;
    if (!spin([&] {
            for (const QJsonObject& value : pushedValues(base, pushesBefore, seeded.fileField)) {
                const QJsonArray list = value.value(QStringLiteral("json")).toObject().value(QStringLiteral("files")).toArray();
                if (list.size() == 3)
                    stored = list;
            }
            return !stored.isEmpty();
        }, 60000))
        return fail("the three files were not pushed");
    // The value keeps its own order: each stored file is matched to the one picked by name.
    QJsonObject removedPdf;
    for (int i = 0; i < 3; ++i) {
        const QString name = QFileInfo(picked[std::size_t(i)].path).fileName();
        QJsonObject file;
        for (const QJsonValue& entry : stored)
            if (entry.toObject().value(QStringLiteral("name")).toString() == name)
                file = entry.toObject();
        if (file.isEmpty())
            return std::printf("walkthrough: %s\n", qPrintable(name)), fail("a picked file is not in the pushed value");
        if (i == 2)
            removedPdf = file;
        const QString copy = scratch.filePath(QStringLiteral("fetched-") + name);
        const QString status = fetched(publicAddress(base, file), copy);
        if (status != QLatin1String("200"))
            return std::printf("walkthrough: %s answered %s\n", qPrintable(name), qPrintable(status)),
                   fail("a pushed file's object is not in storage");
        const PickedFile& original = picked[std::size_t(i)];
        const QString kind = tool(QStringLiteral("file"), {"-b", copy}).out;
        if (!kind.startsWith(original.kind))
            return std::printf("walkthrough: file says %s\n", qPrintable(kind)), fail("a stored object is not of its kind");
        // What the upload sent stays on this device as the stored file's local copy.
        const QString local = program.root().files().paths().storage().bucket(file.value(QStringLiteral("bucket")).toString()).directory()
                              + QLatin1Char('/') + file.value(QStringLiteral("path")).toString();
        if (tool(QStringLiteral("cmp"), {local, copy}).exitCode != 0)
            return std::printf("walkthrough: %s against %s\n", qPrintable(name), qPrintable(local)),
                   fail("the stored object is not what the upload sent");
        const bool identical = tool(QStringLiteral("cmp"), {original.path, copy}).exitCode == 0;
        if (!original.reencoded && !identical)
            return std::printf("walkthrough: %s\n", qPrintable(name)), fail("a stored object differs from the file picked");
        if (original.reencoded) {
            const double difference = meanDifference(QImage(original.path), QImage(copy));
            if (identical || QFileInfo(copy).size() >= QFileInfo(original.path).size() || difference > 8)
                return std::printf("walkthrough: %s: %lld of %lld bytes, %.2f apart\n", qPrintable(name), QFileInfo(copy).size(),
                                   QFileInfo(original.path).size(), difference),
                       fail("the PNG photograph was not sent as a smaller JPEG of the same picture");
            std::printf("walkthrough: %s stored as %s: the upload's JPEG (%lld of %lld bytes, the same size, %.2f a channel "
                        "apart), %s\n",
                        qPrintable(name), qPrintable(file.value(QStringLiteral("path")).toString()), QFileInfo(copy).size(),
                        QFileInfo(original.path).size(), difference, qPrintable(kind));
        } else {
            std::printf("walkthrough: %s stored as %s, identical, %s\n", qPrintable(name),
                        qPrintable(file.value(QStringLiteral("path")).toString()), qPrintable(kind));
        }
    }

    // A document opens in the default application, from its local copy.
    opened.urls.clear();
    const auto indexOf = [&](const QString& label) {
        for (int i = 0; i < files->count(); ++i)
            if (collection::FileWidgetState::cleanLabel(files->files()[std::size_t(i)]) == label)
                return i;
        return -1;
    };
    files->openFile(indexOf(QStringLiteral("delivery-note")));
    if (!spin([&] { return !opened.urls.isEmpty(); }, 5000) || !opened.urls.front().isLocalFile()
        || tool(QStringLiteral("cmp"), {picked[2].path, opened.urls.front().toLocalFile()}).exitCode != 0)
        return fail("the PDF was not handed to the opener as its local copy");

    // The first picture in the viewer, zoomed with the wheel.
    QQuickItem* widget = popover->parentItem();
    QMetaObject::invokeMethod(widget, "openAt", Q_ARG(QVariant, indexOf(QStringLiteral("crates"))));
    QQuickItem* image = nullptr;
    if (!spin([&] {
            image = findVisible(window, QStringLiteral("mediaPicture"));
            return image && image->property("status").toInt() == 1; // Image.Ready
        }, 15000))
        return fail("the picture did not show in the viewer");
    const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
    for (int step = 0; step < 3; ++step) {
        QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    }
    const double zoom = image->property("zoom").toDouble();
    if (!(zoom > 1.9 && zoom <= 4.0))
        return std::printf("walkthrough: zoom %.2f\n", zoom), fail("the wheel did not zoom the picture");
    std::printf("walkthrough: the picture zoomed to %.2f\n", zoom);
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-04-picture-zoomed")))
        return false;
    QObject* viewerPopup = widget->findChild<QObject*>(QStringLiteral("mediaViewerPopup"));
    if (!viewerPopup)
        return fail("the file editor has no viewer");
    QMetaObject::invokeMethod(viewerPopup, "close");
    if (!spin([&] { return !viewerPopup->property("visible").toBool(); }, 10000))
        return fail("the viewer did not close");

    // The removed PDF's object goes with the next push.
    const int beforeRemoval = int(recordPushes(base).size());
    QMetaObject::invokeMethod(widget, "askRemove", Q_ARG(QVariant, indexOf(QStringLiteral("delivery-note"))));
    QObject* confirm = widget->findChild<QObject*>(QStringLiteral("fileRemoveConfirm"));
    if (!confirm || !spin([&] { return confirm->property("opened").toBool(); }, 10000))
        return fail("removing a file asked for no confirmation");
    settle(window);
    if (!shot(window, out, QStringLiteral("field-editors-05-remove-confirmation")))
        return false;
    QMetaObject::invokeMethod(confirm, "confirm");
    if (!spin([&] {
            for (const QJsonObject& value : pushedValues(base, beforeRemoval, seeded.fileField))
                if (value.value(QStringLiteral("json")).toObject().value(QStringLiteral("files")).toArray().size() == 2)
                    return true;
            return false;
        }, 60000))
        return fail("the removal was not pushed");
    const QString gone = publicAddress(base, removedPdf);
    if (!spin([&] { return fetched(gone, QStringLiteral("/dev/null")) == QLatin1String("404"); }, 30000))
        return fail("the removed file's object still answers");
    std::printf("walkthrough: the removed PDF's object answers 404\n");

    // A clip made with ffmpeg's test source, picked and played.
    const QString clip = scratch.filePath(QStringLiteral("unloading.mp4"));
    if (tool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
                                        "-pix_fmt", "yuv420p", clip})
            .exitCode != 0)
        return fail("ffmpeg did not make the clip");
    const int beforeClip = int(recordPushes(base).size());
    if (!pickInDialog(files, {clip}, out, QStringLiteral("field-editors-06-open-dialog-clip")))
        return false;
    if (!spin([&] { return !files->picking() && files->count() == 3; }, 30000))
        return fail("the clip did not join the files");
    // The player opens only files in the program's storage or at the storage's address:
    // the clip plays once the record's save has put it there and the push has sent it.
    if (!spin([&] {
            for (const QJsonObject& value : pushedValues(base, beforeClip, seeded.fileField))
                for (const QJsonValue& entry : value.value(QStringLiteral("json")).toObject().value(QStringLiteral("files")).toArray())
                    if (entry.toObject().value(QStringLiteral("name")).toString() == QLatin1String("unloading.mp4"))
                        return true;
            return false;
        }, 120000))
        return fail("the clip was not pushed");
    const int clipIndex = indexOf(QStringLiteral("unloading"));
    if (!files->opensInViewer(clipIndex))
        return fail("the clip does not open in the viewer");
    QMetaObject::invokeMethod(widget, "openAt", Q_ARG(QVariant, clipIndex));
    collection::MediaViewerState* viewer = nullptr;
    if (!spin([&] {
            viewer = qobject_cast<collection::MediaViewerState*>(viewerPopup->property("viewer").value<QObject*>());
            return viewer && viewer->isVideo() && !viewer->loading();
        }, 30000))
        return fail("the clip's viewer did not prepare");
    auto* player = qobject_cast<ui::VideoPlayer*>(viewer->playerObject());
    if (!player)
        return fail("the clip has no player");
    if (!viewer->playing())
        viewer->togglePlayback();
    qint64 position = 0;
    const QMetaObject::Connection playing =
        QObject::connect(player, &ui::VideoPlayer::positionChanged, window, [&](qint64 ms) { position = ms; });
    const bool played = spin([&] { return viewer->playing() && position > 500; }, 20000);
    QObject::disconnect(playing);
    if (!played)
        return std::printf("walkthrough: playing %d at %lld ms\n", int(viewer->playing()), static_cast<long long>(position)),
               fail("the clip did not play");
    std::printf("walkthrough: the clip plays (%lld ms in)\n", static_cast<long long>(position));
    settle(window);
    if (!shot(window, out, QStringLiteral("field-editors-06-clip-playing")))
        return false;
    QMetaObject::invokeMethod(viewerPopup, "close");
    spin([&] { return !viewerPopup->property("visible").toBool(); }, 10000);
    QMetaObject::invokeMethod(popover->property("popover").value<QObject*>(), "dismiss");
    return spin([&] { return !files->popoverOpen(); }, 10000) ? true : fail("the file panel did not close");
}

// ---------------------------------------------------------------------------------------
// Places

//! Where the program reads the device's position: a fixture file named in the environment.
QString positionFixture()
{
    return qEnvironmentVariable("PELLUM_POSITION_FIXTURE");
}

bool writePositionFixture(bool service)
{
    QFile file(positionFixture());
    const QByteArray fixture = QJsonDocument(QJsonObject{{QStringLiteral("service"), service},
                                                         {QStringLiteral("permission"), QStringLiteral("whileInUse")},
                                                         {QStringLiteral("position"),
                                                          QJsonObject{{QStringLiteral("lat"), kDeviceLat},
                                                                      {QStringLiteral("lng"), kDeviceLng}}}})
                                   .toJson();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(fixture) == fixture.size()
               ? true
               : fail("could not write the position fixture");
}

//! The current location: the fixture's position, named by the backend stand-in's reverse
//! geocoding, centres the map; with the fixture's service off the picker keeps what it had.
//! Then the suggestion at \a gate is chosen again.
bool currentLocationStep(QQuickWindow* window, collection::LocationPickerState* picker, QObject* map, int gate,
                         const QDir& out)
{
    if (!writePositionFixture(true))
        return false;
    picker->useCurrentLocation();
    if (!spin([&] {
            return !picker->busy() && std::abs(map->property("centerLat").toDouble() - kDeviceLat) < 1e-6
                   && std::abs(map->property("centerLng").toDouble() - kDeviceLng) < 1e-6;
        }, 15000))
        return fail("the current location did not centre the map on the device's position");
    if (picker->searchText() != QLatin1String("Dam, 1012 JS Amsterdam, Netherlands"))
        return std::printf("walkthrough: current location \"%s\"\n", qPrintable(picker->searchText())),
               fail("the current location was not named by reverse geocoding");
    std::printf("walkthrough: the current location is %s\n", qPrintable(picker->searchText()));
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-08b-current-location")))
        return false;

    if (!writePositionFixture(false))
        return false;
    picker->useCurrentLocation();
    settle(window);
    if (!spin([&] { return !picker->busy(); }, 10000))
        return fail("asking for the position with the service off never ended");
    if (std::abs(picker->property("latitude").toDouble() - kDeviceLat) > 1e-9
        || picker->searchText() != QLatin1String("Dam, 1012 JS Amsterdam, Netherlands"))
        return fail("with the service off the picker still moved");

    picker->chooseSuggestion(gate);
    return spin([&] {
               return std::abs(map->property("centerLat").toDouble() - 52.516275) < 1e-6 && !picker->busy();
           }, 15000)
               ? true
               : fail("choosing the suggestion again did not centre the map on it");
}

//! The location picker's state, held by the content around its search field.
collection::LocationPickerState* locationPickerOf(QQuickItem* search)
{
    QQuickItem* content = search;
    while (content && !content->property("picker").isValid())
        content = content->parentItem();
    return content ? qobject_cast<collection::LocationPickerState*>(content->property("picker").value<QObject*>()) : nullptr;
}

bool placesBlock(QQuickWindow* window, const QString& base, const Seeded& seeded, collection::RecordViewState* view,
                 const TileServer& tiles, const QDir& out)
{
    auto* place = qobject_cast<collection::LocationWidgetState*>(view->fieldEditor(seeded.locationField));
    if (!place || !place->editable())
        return fail("the record's location field has no editable editor");
    QQuickItem* popover = findUnder(findVisible(window, QStringLiteral("recordView")), QStringLiteral("locationPopover"));
    if (!popover)
        return fail("the location field has no picker button");
    scrollTo(window, fieldRow(window, seeded.locationField));
    QMetaObject::invokeMethod(popover, "openPopover");
    QQuickItem* search = nullptr;
    if (!spin([&] { return place->isOpen() && (search = findVisible(window, QStringLiteral("locationSearch"))) != nullptr; },
              10000))
        return fail("the location picker did not open");
    auto* picker = locationPickerOf(search);
    if (!picker)
        return fail("the location picker has no state");
    const int pushesBefore = int(recordPushes(base).size());

    search->forceActiveFocus();
    if (!spin([&] { return search->hasActiveFocus(); }, 5000))
        return fail("the place search took no focus");
    // The field starts with the record's address: it is selected and typed over.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    QElapsedTimer typed;
    typed.start();
    typeText(window, QStringLiteral("Ber"));
    if (picker->searchText() != QLatin1String("Ber"))
        return std::printf("walkthrough: search holds \"%s\"\n", qPrintable(picker->searchText())),
               fail("typing did not reach the place search");
    if (!spin([&] { return !picker->suggestions().empty(); }, 15000))
        return fail("typing \"Ber\" listed no places");
    const qint64 after = typed.elapsed();
    if (after < 300)
        return std::printf("walkthrough: %lld ms\n", static_cast<long long>(after)), fail("the search did not wait 300 ms");
    int gate = -1;
    const std::vector<location::Prediction> suggestions = picker->suggestions();
    for (int i = 0; i < int(suggestions.size()); ++i) {
        const QString title = suggestions[std::size_t(i)].mainText;
        std::printf("walkthrough: suggested %s\n", qPrintable(title));
        if (title == QLatin1String("Brandenburger Tor"))
            gate = i;
    }
    if (gate < 0)
        return fail("the fixture's Brandenburger Tor was not suggested");
    std::printf("walkthrough: \"Ber\" listed %d places after %lld ms\n", int(suggestions.size()),
                static_cast<long long>(after));
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-07-place-search")))
        return false;

    picker->chooseSuggestion(gate);
    QQuickItem* mapItem = findVisible(window, QStringLiteral("locationMap"));
    QObject* map = mapItem ? mapItem->property("map").value<QObject*>() : nullptr;
    if (!map)
        return fail("the picker shows no map");
    if (!spin([&] {
            return picker->hasPoint() && std::abs(map->property("centerLat").toDouble() - 52.516275) < 1e-6
                   && std::abs(map->property("centerLng").toDouble() - 13.377704) < 1e-6;
        }, 15000))
        return fail("the pick did not centre the map on the place");
    // The map draws the loopback server's tiles.
    const auto tilePixel = [&] {
        const QImage frame = window->grabWindow();
        const QPointF corner = mapItem->mapToScene(QPointF(12, 12));
        return QColor(frame.pixel(int(corner.x() * frame.devicePixelRatio()), int(corner.y() * frame.devicePixelRatio())));
    };
    if (!spin([&] { return tiles.served() > 0 && tilePixel() == kTileColour; }, 20000))
        return std::printf("walkthrough: %d tiles served\n", tiles.served()), fail("the map did not draw the served tiles");
    std::printf("walkthrough: the map is centred on the pick, %d tiles from the loopback server\n", tiles.served());
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-08-place-picked")))
        return false;

    if (!currentLocationStep(window, picker, map, gate, out))
        return false;

    QMetaObject::invokeMethod(popover->property("popover").value<QObject*>(), "dismiss");
    if (!spin([&] { return !place->isOpen(); }, 10000))
        return fail("the location picker did not close");
    if (!spin([&] { return !pushedValues(base, pushesBefore, seeded.locationField).isEmpty(); }, 60000))
        return fail("closing the picker pushed no location");
    spin([] { return false; }, 1500);
    const QList<QJsonObject> pushed = pushedValues(base, pushesBefore, seeded.locationField);
    if (pushed.size() != 1 || recordPushes(base).size() != pushesBefore + 1)
        return std::printf("walkthrough: %d location pushes\n", int(pushed.size())), fail("closing did not push one location");
    const QJsonObject value = pushed.front();
    if (std::abs(value.value(QStringLiteral("latitude")).toDouble() - 52.516275) > 1e-9
        || std::abs(value.value(QStringLiteral("longitude")).toDouble() - 13.377704) > 1e-9
        || !value.value(QStringLiteral("address")).toString().contains(QLatin1String("Pariser Platz")))
        return std::printf("walkthrough: %s\n", QJsonDocument(value).toJson(QJsonDocument::Compact).constData()),
               fail("the pushed location is not the place picked");
    std::printf("walkthrough: one location pushed: %s\n", QJsonDocument(value).toJson(QJsonDocument::Compact).constData());
    return true;
}

// ---------------------------------------------------------------------------------------
// Contacts

//! One contact of the machine's phone book.
struct MachineContact
{
    QString name;
    QString number;
};

constexpr int kMachineContacts = 300;
//! How many of the machine's contacts take a number of the phone's contacts.
constexpr int kSharedNumbers = 6;

//! The machine's 300 phone-book contacts, each name its own and none inside another; past
//! the first 40 the family names are double, some of them long. Every fourth of the first
//! 24 takes a number of \a bridgeNumbers (the phone's contacts, "+<digits>"), written with a
//! space after the country code, so that only the digits are equal.
std::vector<MachineContact> machineContacts(const QStringList& bridgeNumbers)
{
    const QStringList first{"Anna", "Bernd", "Clara", "Dieter", "Elif", "Finn", "Greta", "Hakan", "Ines", "Jonas",
                            "Katja", "Lars", "Mira", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tanja", "Uwe"};
    const QStringList last{"Albers", "Brandt", "Claasen", "Dorn", "Ebert", "Fuchs", "Graf", "Hahn"};
    const QStringList before{"Kaya", "Wolfeschlegelsteinhausen", "Moreau", "Oyelaran-Fitzgerald", "Lindqvist",
                             "Montgomery-Abernathy", "Nakamura"};
    std::vector<MachineContact> contacts;
    for (int i = 0; i < kMachineContacts; ++i) {
        QString number = QStringLiteral("+49 30 5550 %1").arg(1000 + i * 37);
        if (i < 4 * kSharedNumbers && i % 4 == 0 && i / 4 < bridgeNumbers.size())
            number = bridgeNumbers[i / 4].left(3) + QLatin1Char(' ') + bridgeNumbers[i / 4].mid(3);
        const QString family = i < 40 ? last[i % 8] : before[i / 40 - 1] + QLatin1Char('-') + last[i % 8];
        contacts.push_back({first[i % 20] + QLatin1Char(' ') + family, number});
    }
    return contacts;
}

//! The contact the machine's phone book gains while the program runs.
const MachineContact kAddedContact{QStringLiteral("Zora Nachtrag"), QStringLiteral("+49 30 5559 4242")};

//! The two contacts another member of the workspace pushed, by name.
const QStringList kColleagueContacts{QStringLiteral("Oskar Lieferant"), QStringLiteral("Petra Spedition")};

//! Another member of workspace \a organisation, made through the stand-in's control and
//! signed in by code, pushes kColleagueContacts (one with a number, one with an address)
//! with postgrest-js, as that member's own program would.
bool colleaguePushesTwo(const QString& base, const QString& organisation)
{
    const QJsonObject seeded = postToStandIn(base + QStringLiteral("/__test/seed_members"),
                                             {{"organisation_uid", organisation}, {"names", QJsonArray{"Mara Kollegin"}}});
    const QString email = seeded.value(QStringLiteral("emails")).toArray().at(0).toString();
    const QJsonObject session = email.isEmpty() ? QJsonObject() : signInByCode(base, email);
    const QString token = session.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty())
        return fail("the other member could not sign in");
    const auto uid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); };
    const nlohmann::json contacts = nlohmann::json::array(
        {{{"uid", uid()},
          {"name", kColleagueContacts[0].toStdString()},
          {"channels", {{{"channel_type", "tel"}, {"value", "+494055501234"}, {"is_primary", true}}}}},
         {{"uid", uid()},
          {"name", kColleagueContacts[1].toStdString()},
          {"channels", {{{"channel_type", "email"}, {"value", "petra@spedition.example"}, {"is_primary", true}}}}}});
    const nlohmann::json pushed = callByPostgrestJsAs(
        base, token, "v1_contacts_push", {{"p_org", organisation.toStdString()}, {"p_contacts", contacts}});
    if (!pushed.is_array() || pushed.size() != 2)
        return fail("the other member's push was not stored");
    std::printf("walkthrough: another member pushed %s and %s\n", qPrintable(kColleagueContacts[0]),
                qPrintable(kColleagueContacts[1]));
    return true;
}

//! Where the program reads the machine's phone book: a fixture it watches, named in the
//! environment the program's process inherits.
QString phoneBookFixture()
{
    return qEnvironmentVariable("PELLUM_PHONE_BOOK_FIXTURE");
}

//! Points the program at an empty fixture phone book under \a home, before its first start.
bool preparePhoneBook(const QString& home)
{
    QDir().mkpath(home);
    const QString path = home + QStringLiteral("/phone-book.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("[]") != 2)
        return fail("could not write the phone book fixture");
    qputenv("PELLUM_PHONE_BOOK_FIXTURE", path.toUtf8());
    return true;
}

//! Points the program at an empty fixture phone book under \a home and at a position
//! fixture beside it, before its first start.
bool prepareMachine(const QString& home)
{
    qputenv("PELLUM_POSITION_FIXTURE", (home + QStringLiteral("/position.json")).toUtf8());
    return preparePhoneBook(home);
}

//! Writes \a contacts as the machine's phone book (the program sees the change).
bool writePhoneBook(const std::vector<MachineContact>& contacts)
{
    QJsonArray book;
    int id = 0;
    for (const MachineContact& c : contacts)
        book.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("device-%1").arg(++id)},
                                {QStringLiteral("name"), c.name},
                                {QStringLiteral("phones"), QJsonArray{c.number}}});
    QSaveFile file(phoneBookFixture());
    if (!file.open(QIODevice::WriteOnly))
        return fail("could not open the phone book fixture");
    file.write(QJsonDocument(book).toJson());
    return file.commit() || fail("could not write the phone book fixture");
}


//! Links the simulated phone, waits for its people to arrive in the bridged chats, has
//! another member push two workspace contacts, writes the phone book with six of the
//! phone's numbers and waits for the contact sync to store all three beside the \a seeded
//! workspace contacts the records name; the phone's numbers ("+<digits>"), empty when
//! something did not arrive.
QStringList phoneAndPhoneBook(const QString& base, const QString& hs, const QString& organisation, int seeded)
{
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync"), QStringList{};
    if (!linkSimulatedPhone(hs, {{QStringLiteral("contacts"), 40}, {QStringLiteral("chats"), 16},
                                 {QStringLiteral("seed"), 11}, {QStringLiteral("messages"), 1}}))
        return {};
    const QString puppets = QStringLiteral(
        "SELECT DISTINCT m.user_id || '|' || ci.value FROM chat_room_members m JOIN chat_rooms r ON r.room_id = m.room_id "
        "JOIN chat_bridges b ON b.bridge_bot = r.bot_id JOIN chat_room_member_identifiers ci ON ci.room_id = m.room_id "
        "AND ci.user_id = m.user_id WHERE ci.scheme = 'tel' AND m.service_member = 0 ORDER BY 1");
    // Arrived once the list has held still for three seconds with at least six people.
    QStringList people;
    QElapsedTimer still;
    still.start();
    if (!spin([&] {
            const QStringList now = programDatabaseRows(puppets);
            if (now != people || now.size() < 6)
                still.restart();
            people = now;
            return still.elapsed() >= 3000;
        },
              90000))
        return std::printf("walkthrough: %d of the phone's people arrived\n", int(people.size())),
               fail("the phone's chats did not arrive"), QStringList{};
    QStringList numbers;
    for (const QString& line : people)
        numbers << line.section(QLatin1Char('|'), 1);
    if (!colleaguePushesTwo(base, organisation) || !writePhoneBook(machineContacts(numbers)))
        return {};
    // The other member's two come from the backend as they are there: not waiting to be sent.
    const QString counts = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM phonebook_contacts) || '|' || (SELECT COUNT(*) FROM matrix_contacts) || '|' || "
        "(SELECT COUNT(*) FROM supabase_contacts WHERE needs_sync = 0 AND remote_id <> '' AND org_uid = '%1')")
                               .arg(organisation);
    const QString wanted = QStringLiteral("%1|%2|%3").arg(kMachineContacts).arg(people.size()).arg(seeded + 2);
    if (!spin([&] { return programDatabaseRows(counts) == QStringList{wanted}; }, 30000))
        return std::printf("walkthrough: %s stored, %s wanted\n", qPrintable(programDatabaseRows(counts).value(0)), qPrintable(wanted)),
               fail("the contact sync did not store the phone book, the phone's people and the other member's contacts"),
               QStringList{};
    std::printf("walkthrough: the sync stored %d phone-book contacts, the phone's %d people and the other member's two\n",
                kMachineContacts, int(people.size()));
    return numbers;
}

//! The backend's row of contact \a uid with its channels, as the signed-in user reads it
//! with postgrest-js, asked again for up to 20 s until \a wanted holds; null when it never did.
nlohmann::json backendContact(const QString& base, const QString& uid, const std::function<bool(const nlohmann::json&)>& wanted)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const nlohmann::json read = readByPostgrestJs(
            base, {{{"table", "contacts"}, {"eq", {{"uid", uid.toStdString()}}}, {"select", "uid, org_uid, contact_channels(channel_type, value)"}}});
        if (read.is_array() && !read.empty() && read[0].is_array() && read[0].size() == 1 && wanted(read[0][0]))
            return read[0][0];
        QTest::qWait(500);
    }
    return nullptr;
}

//! The picker state of the open picker of the contact field row \a row.
collection::ContactPickerState* openContactPicker(QQuickWindow* window, QQuickItem* row)
{
    QQuickItem* button = findUnder(row, QStringLiteral("contactPicker"));
    if (!button)
        return nullptr;
    QMetaObject::invokeMethod(button, "open");
    QQuickItem* list = nullptr;
    if (!spin([&] { return (list = findVisible(window, QStringLiteral("contactPickerList"))) != nullptr; }, 10000))
        return nullptr;
    for (QQuickItem* item = list; item; item = item->parentItem())
        if (item->property("pickerState").isValid())
            return qvariant_cast<collection::ContactPickerState*>(item->property("pickerState"));
    return nullptr;
}

void closeContactPicker(QQuickItem* row)
{
    QMetaObject::invokeMethod(findUnder(row, QStringLiteral("contactPicker")), "dismiss");
}

//! The workspace contacts stored with \a digits, read with the sqlite3 shell: "uid|org|needs_sync".
QStringList storedWithNumber(const QString& database, const QString& digits)
{
    const ToolRun run = tool(QStringLiteral("sqlite3"),
                             {"-readonly", database,
                              "SELECT c.uid || '|' || c.org_uid || '|' || c.needs_sync || '|' || i.value FROM supabase_contacts c "
                              "JOIN supabase_contact_identifiers i ON i.contact_id = c.id WHERE i.scheme = 'tel'"});
    QStringList found;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (collection::contact_text::digits(line.section(QLatin1Char('|'), 3)) == digits)
            found << line.section(QLatin1Char('|'), 0, 2);
    return found;
}

//! \brief Holds the backend's answers to the contact sync's pushes while it lives: the
//! pushed rows are stored there, but the program hears nothing back, so what it stored
//! locally stays as it was before the push until the hold ends.
class HeldContactPushes
{
public:
    explicit HeldContactPushes(QString base) : m_base(std::move(base))
    {
        postToStandIn(m_base + QStringLiteral("/__test/holds"), {{QStringLiteral("procedure"), kProcedure}});
    }
    ~HeldContactPushes() { release(); }
    HeldContactPushes(const HeldContactPushes&) = delete;
    HeldContactPushes& operator=(const HeldContactPushes&) = delete;
    void release()
    {
        if (std::exchange(m_released, true))
            return;
        homeserver(m_base, "DELETE", QStringLiteral("/__test/holds?procedure=") + kProcedure);
    }

private:
    static inline const QString kProcedure = QStringLiteral("v1_contacts_push");
    QString m_base;
    bool m_released = false;
};

bool contactsBlock(QQuickWindow* window, const QString& base, const QString& hs, const Seeded& seeded,
                   collection::RecordViewState* view, const QDir& out)
{
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const QStringList bridgeNumbers = phoneAndPhoneBook(base, hs, organisation, seeded.contacts);
    if (bridgeNumbers.isEmpty())
        return false;
    auto* single = qobject_cast<collection::ContactWidgetState*>(view->fieldEditor(seeded.contactField));
    auto* several = qobject_cast<collection::ContactWidgetState*>(view->fieldEditor(seeded.contactsField));
    QQuickItem* singleRow = fieldRow(window, seeded.contactField);
    QQuickItem* severalRow = fieldRow(window, seeded.contactsField);
    if (!single || !several || !singleRow || !severalRow)
        return fail("the record's contact fields have no editors");
    scrollTo(window, singleRow);

    // The workspace list holds the other member's two once the book has read them.
    collection::ContactPickerState* picker = openContactPicker(window, singleRow);
    if (!picker)
        return fail("the contact picker did not open");
    for (const QString& name : kColleagueContacts) {
        picker->setQuery(name);
        if (!spin([&] { return picker->visibleContacts().size() == 1 && picker->visibleContacts().front().workspace; },
                  10000))
            return std::printf("walkthrough: %d listed for %s\n", int(picker->visibleContacts().size()), qPrintable(name)),
                   fail("the workspace list does not hold the other member's contact");
    }
    std::printf("walkthrough: the workspace list holds the other member's two\n");
    picker->clearSearch();
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-09-workspace-list")))
        return false;

    // The phone book lists each person once: the phone-book contacts and the phone's people, of
    // whom six share a phone-book number.
    const int people = kMachineContacts + int(bridgeNumbers.size()) - kSharedNumbers;
    if (!picker->canPromote())
        return fail("the picker offers no phone book with a workspace");
    picker->enterPhonebook();
    if (!spin([&] { return !picker->loadingPhonebook() && !picker->visibleContacts().empty(); }, 20000))
        return fail("the phone book listed nobody");
    // A bridge contact's "tel" and "whatsapp" identifiers are one number; two contacts are not.
    std::set<QString> digitsSeen;
    for (const collection::PickedContact& p : picker->visibleContacts()) {
        std::set<QString> own;
        for (const auto& id : p.contact.identifiers)
            own.insert(collection::contact_text::digits(id.value));
        for (const QString& digits : own)
            if (!digitsSeen.insert(digits).second)
                return std::printf("walkthrough: %s twice\n", qPrintable(digits)), fail("the phone book lists a person twice");
    }
    if (int(picker->visibleContacts().size()) != people)
        return std::printf("walkthrough: %d listed, %d people\n", int(picker->visibleContacts().size()), people),
               fail("the phone book does not list each person once");
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-09-phone-book")))
        return false;

    // Ticking one makes it a workspace contact, stored with its number, shown as the chip.
    const MachineContact chosen = machineContacts(bridgeNumbers)[8];
    picker->setQuery(chosen.name);
    if (picker->visibleContacts().size() != 1)
        return fail("searching the phone book by name did not find the one person");
    const int pushesBefore = int(recordPushes(base).size());
    // The sync that follows the store would clear the mark as soon as its push is answered,
    // which may be before the shell reads the row: its answer waits until the row is read.
    HeldContactPushes held(base);
    picker->tap(0);
    const QString database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/app.sqlite");
    const QString digits = collection::contact_text::digits(chosen.number);
    QStringList stored;
    if (!spin([&] { return (stored = storedWithNumber(database, digits)).size() == 1; }, 20000))
        return std::printf("walkthrough: %d stored\n", int(stored.size())), fail("the tick stored no workspace contact");
    const QString uid = stored.front().section(QLatin1Char('|'), 0, 0);
    if (stored.front() != uid + QLatin1Char('|') + organisation + QStringLiteral("|1"))
        return std::printf("walkthrough: %s\n", qPrintable(stored.front())),
               fail("the contact is not stored under the workspace, marked for sync");
    held.release();
    if (!spin([&] { return single->chipUids() == QStringList{uid} && single->nameOf(uid) == chosen.name; }, 10000))
        return fail("the chosen contact shows no chip");
    std::printf("walkthrough: %s stored as workspace contact %s with %s\n", qPrintable(chosen.name), qPrintable(uid),
                qPrintable(chosen.number));
    // The sync after the store takes it to the backend with its number.
    const nlohmann::json remote = backendContact(base, uid, [&](const nlohmann::json& row) {
        for (const nlohmann::json& channel : row.value("contact_channels", nlohmann::json::array()))
            if (channel.value("channel_type", "") == "tel"
                && collection::contact_text::digits(QString::fromStdString(channel.value("value", ""))) == digits)
                return row.value("org_uid", "") == organisation.toStdString();
        return false;
    });
    if (remote.is_null())
        return fail("the stored contact did not reach the backend with its number");
    std::printf("walkthrough: the backend holds %s with its number\n", qPrintable(uid));

    // One added to the machine's phone book arrives once the change has settled.
    std::vector<MachineContact> grown = machineContacts(bridgeNumbers);
    grown.push_back(kAddedContact);
    if (!writePhoneBook(grown))
        return false;
    const QString added = QStringLiteral("SELECT COUNT(*) FROM phonebook_contacts WHERE name = '%1'").arg(kAddedContact.name);
    if (!spin([&] { return programDatabaseRows(added) == QStringList{QStringLiteral("1")}; }, 20000))
        return fail("the contact added to the phone book did not arrive");
    std::printf("walkthrough: %s arrived from the phone book\n", qPrintable(kAddedContact.name));
    QList<QJsonObject> pushed;
    if (!spin([&] {
            pushed = pushedValues(base, pushesBefore, seeded.contactField);
            return !pushed.isEmpty() && pushed.last().value(QStringLiteral("string")).toString() == uid;
        }, 60000))
        return fail("the record's push does not carry the contact's uid");
    std::printf("walkthrough: the record's push carries %s\n", qPrintable(uid));

    // A phone-like search in the several-contacts field offers the create form with the number.
    picker = openContactPicker(window, severalRow);
    if (!picker)
        return fail("the several-contacts picker did not open");
    picker->setQuery(QStringLiteral("+49 (30) 123-45"));
    picker->openCreateForm();
    QQuickItem* form = nullptr;
    if (!spin([&] { return (form = findVisible(window, QStringLiteral("contactCreateForm"))) != nullptr; }, 10000))
        return fail("the create form did not open");
    const auto* create = qvariant_cast<collection::ContactEditorState*>(form->property("form"));
    if (!create || !create->name().isEmpty()
        || collection::contact_text::digits(create->phones().value(0)) != QLatin1String("493012345"))
        return fail("the create form does not hold the searched number");
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-10-create-form")))
        return false;
    picker->closeCreateForm();
    // The same person ticked here too, so two open fields show the contact.
    picker->setQuery(chosen.name);
    if (picker->visibleContacts().empty() || picker->visibleContacts().front().contact.uid != uid)
        return fail("the workspace list does not offer the stored contact");
    const int beforeSeveral = int(recordPushes(base).size());
    picker->tap(0);
    closeContactPicker(severalRow);
    if (!spin([&] {
            const QList<QJsonObject> values = pushedValues(base, beforeSeveral, seeded.contactsField);
            return !values.isEmpty() && values.last().value(QStringLiteral("list")).toArray().contains(uid);
        }, 60000))
        return fail("closing the several-contacts picker did not push the ticked contact");

    // Hovering the chip shows the details card; a rename there redraws both fields.
    QQuickItem* chip = findUnder(singleRow, QStringLiteral("contactChipHover"));
    QObject* hover = chip ? qvariant_cast<QObject*>(chip->property("hoverState")) : nullptr;
    if (!hover)
        return fail("the contact chip has no hover card");
    QMetaObject::invokeMethod(hover, "show");
    if (!spin([&] { return findVisible(window, QStringLiteral("contactCardIdentity")) != nullptr; }, 10000))
        return fail("hovering the chip showed no details card");
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-11-contact-card")))
        return false;
    QQuickItem* edit = findVisible(window, QStringLiteral("contactCardEdit"));
    if (!edit)
        return fail("the details card has no edit button");
    edit->property("pressHandler").value<QJSValue>().call();
    QQuickItem* editor = nullptr;
    if (!spin([&] { return (editor = findVisible(window, QStringLiteral("contactCardEditor"))) != nullptr; }, 10000))
        return fail("the details card did not turn into its form");
    auto* rename = qvariant_cast<collection::ContactEditorState*>(editor->property("form"));
    if (!rename)
        return fail("the details card's form has no state");
    const QString renamed = chosen.name + QStringLiteral(" (site manager)");
    rename->setName(renamed);
    rename->save();
    // Each field draws a chip with the new name.
    std::function<bool(QQuickItem*)> drawn = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems())
            if ((child->objectName() == QLatin1String("contactChipName") && child->property("text").toString() == renamed)
                || drawn(child))
                return true;
        return false;
    };
    if (!spin([&] { return drawn(singleRow) && drawn(severalRow); }, 15000))
        return fail("the rename did not redraw both contact fields");
    std::printf("walkthrough: the rename redrew both open fields\n");
    settle(window);
    return shotsBothThemes(window, out, QStringLiteral("field-editors-12-renamed"));
}

//! A click in the middle of \a item, as the mouse gives it.
void clickOn(QQuickWindow* window, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

//! In the narrow location sheet the current location fills the field, which shows the
//! address from its first letter while it is not being typed in.
bool narrowCurrentLocation(QQuickWindow* window, const QDir& out)
{
    QQuickItem* search = findVisible(window, QStringLiteral("locationSearch"));
    auto* picker = locationPickerOf(search);
    if (!picker)
        return fail("the location sheet has no picker");
    if (!writePositionFixture(true))
        return false;
    picker->useCurrentLocation();
    if (!spin([&] { return !picker->busy() && picker->searchText() == QLatin1String("Dam, 1012 JS Amsterdam, Netherlands")
                           && search->property("text").toString() == picker->searchText(); },
              15000))
        return std::printf("walkthrough: narrow current location \"%s\"\n", qPrintable(picker->searchText())),
               fail("the narrow sheet's current location was not named");
    settle(window);
    QRectF first;
    QMetaObject::invokeMethod(search, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
    // Its x is measured from where the field's text begins, the scroll taken off.
    std::printf("walkthrough: the narrow field's first letter at x %.1f\n", first.x());
    if (search->hasActiveFocus() || first.x() < -0.5)
        return fail("the narrow field does not show the address from its first letter");
    return shotsBothThemes(window, out, QStringLiteral("field-editors-16b-narrow-current-location"));
}

//! On a narrow window a tap on the file and location fields opens their sheets.
bool narrowSheetsBlock(QQuickWindow* window, const Seeded& seeded, const QString& record, const QDir& out)
{
    collection::RecordViewState* view = loadedView(window, record);
    if (!view)
        return fail("the narrow window shows no record");
    auto* files = qobject_cast<collection::FileWidgetState*>(view->fieldEditor(seeded.fileField));
    auto* place = qobject_cast<collection::LocationWidgetState*>(view->fieldEditor(seeded.locationField));
    QQuickItem* fileRow = fieldRow(window, seeded.fileField);
    QQuickItem* placeRow = fieldRow(window, seeded.locationField);
    QQuickItem* fileButton = findUnder(fileRow, QStringLiteral("filePopover"));
    QQuickItem* placeButton = findUnder(placeRow, QStringLiteral("locationPopover"));
    if (!files || !place || !fileButton || !placeButton)
        return fail("the narrow record has no file or location editor");
    struct Sheet
    {
        QQuickItem* row;
        QQuickItem* widget;
        std::function<bool()> open;
        QString sheetName;
        QString shotName;
    };
    for (const Sheet& sheet : {Sheet{fileRow, fileButton->parentItem(), [files] { return files->popoverOpen(); },
                                     QStringLiteral("fileSheet"), QStringLiteral("field-editors-15-narrow-file-sheet")},
                               Sheet{placeRow, placeButton->parentItem(), [place] { return place->isOpen(); },
                                     QStringLiteral("locationSheet"), QStringLiteral("field-editors-16-narrow-location-sheet")}}) {
        scrollTo(window, sheet.row);
        settle(window);
        clickOn(window, sheet.widget);
        QObject* bottomSheet = sheet.widget->findChild<QObject*>(sheet.sheetName);
        if (!spin([&] { return sheet.open() && bottomSheet && bottomSheet->property("opened").toBool(); }, 10000))
            return fail("a tap on the narrow field opened no sheet");
        settle(window);
        if (!shotsBothThemes(window, out, sheet.shotName))
            return false;
        if (sheet.sheetName == QLatin1String("locationSheet") && !narrowCurrentLocation(window, out))
            return false;
        QMetaObject::invokeMethod(bottomSheet, "close");
        if (!spin([&] { return !sheet.open(); }, 10000))
            return fail("the sheet did not close");
    }
    return true;
}

//! On a narrow window the contact picker is a sheet with a details page.
bool narrowContactsBlock(QQuickWindow* window, const Seeded& seeded, const QDir& out)
{
    QQuickItem* row = fieldRow(window, seeded.contactsField);
    collection::ContactPickerState* picker = row ? openContactPicker(window, row) : nullptr;
    if (!picker || !picker->sheet())
        return fail("the narrow window's contact picker is not a sheet");
    if (picker->visibleContacts().empty())
        return fail("the sheet lists no contacts");
    picker->openDetails(0);
    if (!spin([&] { return picker->detailsOpen(); }, 10000))
        return fail("the sheet did not show the details page");
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-14-narrow-contact-details")))
        return false;
    picker->detailsBack();
    closeContactPicker(row);
    return true;
}

//! Signing out from the settings window (past the question about unsent changes, should it
//! come) ends at the sign-in page and leaves the six contact tables empty.
bool signOutEmptiesTheContactTables(QQuickWindow* window, app::Program& program)
{
    QQuickItem* menuItem = find(window, QStringLiteral("accountMenu"));
    QObject* menu = menuItem ? menuItem->property("model").value<QObject*>() : nullptr;
    if (!menu)
        return fail("the window has no account menu");
    QMetaObject::invokeMethod(menu, "choose", Q_ARG(QString, QStringLiteral("settings")));
    if (!appears(window, QStringLiteral("settingsLogoutTile")))
        return fail("the settings window shows no logout");
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsLogoutTile")), "activated");
    QQuickItem* pressed = nullptr;
    if (!spin([&] {
            if (program.router().location() == QStringLiteral("/login"))
                return true;
            // Each question once: the logout's, then the one about unsent changes.
            QQuickItem* confirm = findVisible(window, QStringLiteral("confirmButton"));
            if (confirm && confirm != pressed) {
                pressed = confirm;
                QMetaObject::invokeMethod(confirm, "press");
            }
            return false;
        }, 30000))
        return fail("the logout did not end at the sign-in page");
    const QString counts = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM supabase_contacts) + (SELECT COUNT(*) FROM supabase_contact_identifiers) + "
        "(SELECT COUNT(*) FROM matrix_contacts) + (SELECT COUNT(*) FROM matrix_contact_identifiers) + "
        "(SELECT COUNT(*) FROM phonebook_contacts) + (SELECT COUNT(*) FROM phonebook_contact_identifiers)");
    if (!spin([&] { return programDatabaseRows(counts) == QStringList{QStringLiteral("0")}; }, 10000))
        return std::printf("walkthrough: %s contact rows left\n", qPrintable(programDatabaseRows(counts).value(0))),
               fail("signing out left rows in the contact tables");
    std::printf("walkthrough: signed out; the six contact tables are empty\n");
    return true;
}

// ---------------------------------------------------------------------------------------

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    OpenedUrls opened;
    TileServer tiles;
    {
        QSettings settings;
        settings.setValue(QStringLiteral("map/standardTiles"), tiles.urlTemplate());
        settings.setValue(QStringLiteral("map/terrainTiles"), tiles.urlTemplate());
    }
    // The window's maps draw from a store over those settings, which the program read before
    // they were written; it stays while the window's maps may still reach it.
    auto tileStore = std::make_shared<ui::MapTileStore>(
        ui::MapTileSettings::load(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles"));
    ui::QmlProgramObjects::provide<ui::MapTileStore>(*qmlEngine(window), tileStore.get());
    lifecycle::keepUntilExit(std::move(tileStore));
    QTemporaryDir scratchDir;
    const QDir scratch(scratchDir.path());
    if (!newUserToChatHome(window, program, base, QStringLiteral("fields@example.com"), QStringLiteral("frieda feld"),
                           QStringLiteral("frieda_feld")))
        return false;
    Seeded seeded;
    collection::CollectionScopeState* scope = nullptr;
    if (!seedAndOpen(window, program, base, seeded, scope))
        return false;
    settle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-00-table")))
        return false;
    if (!seededUnsafeFileDoesNotOpen(window, program, seeded, scope, opened))
        return false;
    const QString record = recordWhere(scope, seeded.fileField, [](const collection::FileValue* v) {
        return !v || v->files().empty();
    });
    if (record.isEmpty())
        return fail("no record without files on the first page");
    if (!filesBlock(window, program, base, seeded, record, scratch, out, opened))
        return false;
    collection::RecordViewState* view = loadedView(window, record);
    if (!view)
        return fail("the record view went away");
    if (!placesBlock(window, base, seeded, view, tiles, out))
        return false;
    if (!contactsBlock(window, base, hs, seeded, view, out))
        return false;

    // Narrow: the record as a page, its pickers as sheets.
    window->resize(560, window->height());
    settle(window);
    // The record view's own back control is the page's one.
    const auto shownBack = [&](const char* name) { return test::findVisibleItem(window->contentItem(), QString::fromLatin1(name)) != nullptr; };
    if (!spin([&] { return shownBack("recordViewLeading") && !shownBack("shellPageBack"); }, 20000))
        return std::printf("walkthrough: record view back %d, page back %d\n", shownBack("recordViewLeading"),
                           shownBack("shellPageBack")),
               fail("the narrow record page does not show one back control, the record view's");
    if (!shotsBothThemes(window, out, QStringLiteral("field-editors-13-narrow-record")))
        return false;
    if (!narrowSheetsBlock(window, seeded, record, out) || !narrowContactsBlock(window, seeded, out))
        return false;
    window->resize(1280, window->height());
    return signOutEmptiesTheContactTables(window, program);
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's own dialog, the same on every desktop, so the walkthrough can drive it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return chatWalkthroughMain(argc, argv, {{walk, 580000}}, prepareMachine);
}
