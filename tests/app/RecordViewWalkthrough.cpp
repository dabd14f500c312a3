// One record of a seeded collection in the record view, through the real program and the
// backend stand-in: the view in the side panel over the program's collection ports; a text
// edit and a tick 100 ms apart pushed as one record push carrying both values; the handle
// dragged to 95 % of the width snapping the panel to full width; light and dark, wide and
// as a narrow page; then the record deleted, its push carrying the deletion time. A second
// block opens a record with a file: the table's option, person and file cells as chips, the
// record view's file and location editors and their panels, and send to chat.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/DraftChoiceState.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "features/collection/views/RecordViewController.h"
#include "features/collection/views/RecordViewState.h"
#include "features/collection/views/RecordsTableState.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/service/CollectionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <thread>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;

QByteArray httpCall(const QString& url, const QJsonObject* body)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = body ? net.post(request, QJsonDocument(*body).toJson()) : net.get(request);
    spin([&] { return reply->isFinished(); }, 120000);
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

const char* const kPanelQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Rectangle {
    id: root
    required property var host
    required property string collectionId
    required property string recordUid
    property bool compact: false
    anchors.fill: parent
    z: 1000
    color: Theme.colors.surface
    CollectionScope { id: scope; host: root.host; collectionId: root.collectionId }
    PanelWidth { id: shared; objectName: "sharedPanelWidth"; value: 520 }
    CollectionSidePanel {
        id: panel
        objectName: "recordPanel"
        anchors.right: parent.right
        height: parent.height
        sharedWidth: shared
        resizable: !root.compact
        minWidth: root.compact ? root.width : 420
        maxWidth: root.width
        fixedWidth: root.compact ? root.width : -1
        RecordView {
            objectName: "recordView"
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            scope: scope
            recordUid: root.recordUid
            compact: root.compact
            hasFullWidthToggle: !root.compact
        }
    }
}
)";

//! The record view of \a recordUid in the panel scene, made in the window.
std::unique_ptr<QObject> openPanel(QQuickWindow* window, QObject* host, const QString& collection, const QString& recordUid)
{
    QQmlComponent component(qmlEngine(window->contentItem()));
    component.setData(kPanelQml, QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue<QObject*>(host)},
         {QStringLiteral("collectionId"), collection},
         {QStringLiteral("recordUid"), recordUid}},
        qmlContext(window->contentItem())));
    if (!root) {
        fail(qPrintable(component.errorString()));
        return nullptr;
    }
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window->contentItem());
    return root;
}

//! The loaded view state of the record view in the window, or null after a minute.
collection::RecordViewState* loadedView(QQuickWindow* window)
{
    collection::RecordViewState* view = nullptr;
    spin([&] {
        QQuickItem* item = find(window, QStringLiteral("recordView"));
        view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
        return view && view->loaded();
    }, 60000);
    return view && view->loaded() ? view : nullptr;
}

//! The first item named \a name under \a under.
QQuickItem* findUnder(QQuickItem* under, const QString& name)
{
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findUnder(child, name))
            return found;
    }
    return nullptr;
}

//! Opens the popover button \a name under \a under, shoots it in both themes and closes it
//! again; \a open tells whether its editor counts it as open.
bool popoverShown(QQuickWindow* window, QQuickItem* under, const QString& name, const std::function<bool()>& open,
                  const QString& shotName, const QDir& out)
{
    QQuickItem* button = findUnder(under, name);
    if (!button)
        return false;
    QMetaObject::invokeMethod(button, "openPopover");
    if (!spin(open, 10000))
        return false;
    spin([] { return false; }, 800);
    idle(window);
    if (!shotsBothThemes(window, out, shotName))
        return false;
    QMetaObject::invokeMethod(button->property("popover").value<QObject*>(), "dismiss");
    return spin([&] { return !open(); }, 10000);
}

//! The first object in \a json (searched depth first) whose "field" is \a field.
QJsonObject valueOfField(const QJsonValue& json, const QString& field)
{
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        if (object.value(QStringLiteral("field")).toString() == field)
            return object;
        for (const QJsonValue& inner : object)
            if (QJsonObject found = valueOfField(inner, field); !found.isEmpty())
                return found;
    } else if (json.isArray()) {
        for (const QJsonValue& inner : json.toArray())
            if (QJsonObject found = valueOfField(inner, field); !found.isEmpty())
                return found;
    }
    return {};
}

//! The number and multi-select editors of the record view: "1.5e3" is stored as 1500, and
//! three options ticked and one unticked while the list is open save once, with two uids.
bool typedEditorsBlock(QQuickWindow* window, const QString& base, const QString& collection,
                       collection::RecordViewState* view, const QDir& out)
{
    const QString numberField = collection + QStringLiteral("-number");
    const QString tagsField = collection + QStringLiteral("-multi_select");
    QObject* number = view->fieldEditor(numberField);
    QObject* tags = view->fieldEditor(tagsField);
    if (!number || !tags)
        return fail("the number or multi-select field has no editor");
    const int pushesBefore = int(recordPushes(base).size());
    QMetaObject::invokeMethod(number, "startEditing");
    number->setProperty("editText", QStringLiteral("1.5e3"));
    QMetaObject::invokeMethod(number, "finishEditing");
    if (number->property("displayText").toString() != QLatin1String("1500"))
        return std::printf("walkthrough: number shows %s\n", qPrintable(number->property("displayText").toString())),
               fail("\"1.5e3\" does not show as 1500");

    QMetaObject::invokeMethod(tags, "opened");
    auto* draft = qobject_cast<collection::DraftChoiceState*>(tags);
    if (!draft)
        return fail("the multi-select editor keeps no draft");
    const std::vector<QString> stored = draft->draft();
    for (const QString& uid : stored)
        QMetaObject::invokeMethod(tags, "toggle", Q_ARG(QString, uid));
    if (stored.empty())
        return fail("the seeded record has no options ticked");
    // Unticking a stored option after ticking all three leaves a set unlike the stored one.
    QJsonArray expected;
    for (const char* option : {"o-open", "o-won", "o-lost"}) {
        QMetaObject::invokeMethod(tags, "toggle", Q_ARG(QString, QString::fromLatin1(option)));
        if (stored.front() != QLatin1String(option))
            expected.append(QString::fromLatin1(option));
    }
    QMetaObject::invokeMethod(tags, "toggle", Q_ARG(QString, stored.front()));
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-09-typed-editors")))
        return false;
    QMetaObject::invokeMethod(tags, "closed");

    QJsonObject numberValue;
    QJsonObject tagsValue;
    if (!spin([&] {
            for (const QString& body : recordPushes(base).mid(pushesBefore)) {
                const QJsonValue json = QJsonDocument::fromJson(body.toUtf8()).object();
                if (QJsonObject n = valueOfField(json, numberField); !n.isEmpty())
                    numberValue = n;
                if (QJsonObject t = valueOfField(json, tagsField); !t.isEmpty())
                    tagsValue = t;
            }
            return !numberValue.isEmpty() && !tagsValue.isEmpty();
        }, 60000)) {
        const QStringList pushes = recordPushes(base).mid(pushesBefore);
        std::printf("walkthrough: %d pushes since the edits\n", int(pushes.size()));
        for (const QString& body : pushes)
            std::printf("walkthrough: push %s\n", qPrintable(body.left(600)));
        return fail("the number and the options were not pushed");
    }
    numberValue = numberValue.value(QStringLiteral("value")).toObject();
    tagsValue = tagsValue.value(QStringLiteral("value")).toObject();
    if (numberValue.value(QStringLiteral("number")).toDouble() != 1500)
        return std::printf("walkthrough: %s\n", QJsonDocument(numberValue).toJson(QJsonDocument::Compact).constData()),
               fail("the pushed number is not 1500");
    const QJsonArray list = tagsValue.value(QStringLiteral("list")).toArray();
    if (list != expected)
        return std::printf("walkthrough: %s\n", QJsonDocument(tagsValue).toJson(QJsonDocument::Compact).constData()),
               fail("the pushed options are not the two left ticked, in ticking order");
    std::printf("walkthrough: \"1.5e3\" pushed as 1500; three ticks and one untick pushed two options\n");
    return true;
}

//! The table's option, person and file cells drawn as chips, then a record with a file in
//! the record view: its file and location editors with their panels, and send to chat.
bool editorsBlock(QQuickWindow* window, const QString& base, const QString& collection, collection::CollectionScopeState* scope,
                  collection::RecordsTableState* tableState, const QDir& out)
{
    const auto& model = *tableState->model();
    int chipCells = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chipCells += model.data(model.index(r, c), collection::RecordsTableModel::EditorStateRole).value<QObject*>() ? 1 : 0;
    if (chipCells < 25 * 6)
        return std::printf("walkthrough: %d chip cells\n", chipCells), fail("the table draws too few cells as chips");
    std::printf("walkthrough: %d table cells drawn through read-only editors\n", chipCells);

    QString fileRecord;
    for (const auto& row : scope->rows()) {
        if (!row.record.data().reviewed)
            continue;
        for (const auto& value : row.record.values())
            if (const auto* files = dynamic_cast<const collection::FileValue*>(value.get()); files && !files->files().empty())
                fileRecord = row.record.uid();
        if (!fileRecord.isEmpty())
            break;
    }
    if (fileRecord.isEmpty())
        return fail("no reviewed record with a file on the first page");
    std::unique_ptr<QObject> root = openPanel(window, tableState->host(), collection, fileRecord);
    if (!root)
        return false;
    collection::RecordViewState* view = loadedView(window);
    if (!view)
        return fail("the record with a file did not open");
    auto* files = qobject_cast<collection::FileWidgetState*>(view->fieldEditor(collection + QStringLiteral("-file")));
    auto* place = qobject_cast<collection::LocationWidgetState*>(view->fieldEditor(collection + QStringLiteral("-location")));
    if (!files || !files->editable() || files->count() != 1)
        return fail("the record view's file field has no editable file editor with its file");
    if (!place || !place->editable() || !place->address().contains(QLatin1String("Amsterdam")))
        return fail("the record view's location field has no editable location editor with its address");
    if (!typedEditorsBlock(window, base, collection, view, out))
        return false;
    QQuickItem* viewItem = find(window, QStringLiteral("recordView"));
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-05-file-and-place")))
        return false;

    if (!popoverShown(window, viewItem, QStringLiteral("filePopover"), [&] { return files->popoverOpen(); },
                      QStringLiteral("record-view-06-file-panel"), out))
        return fail("the file editor's panel did not open and close");
    if (!popoverShown(window, viewItem, QStringLiteral("locationPopover"), [&] { return place->isOpen(); },
                      QStringLiteral("record-view-07-location-picker"), out))
        return fail("the location picker did not open and close");

    // Copy puts the share text, with its long name, on the clipboard.
    QGuiApplication::clipboard()->clear();
    view->copy();
    if (view->shareText().trimmed().isEmpty() || QGuiApplication::clipboard()->text() != view->shareText())
        return fail("copy did not put the record's share text on the clipboard");

    // Send to chat from the share menu: the sheet opens with the record's text and its file.
    QQuickItem* shareMenu = findUnder(viewItem, QStringLiteral("recordShareMenu"));
    QQuickItem* sheet = findUnder(viewItem, QStringLiteral("recordShareToChat"));
    if (!shareMenu || !sheet || view->shareFiles().size() != 1 || !view->canSendToChat())
        return fail("send to chat has nothing to offer");
    QMetaObject::invokeMethod(shareMenu->parentItem(), "sendToChat");
    QObject* share = nullptr;
    if (!spin([&] { return (share = sheet->property("share").value<QObject*>()) != nullptr; }, 10000))
        return fail("send to chat opened no share sheet");
    if (share->property("text").toString() != view->shareText() || share->property("attachments").toList().size() != 1)
        return fail("the share sheet does not carry the record's text and file");
    spin([] { return false; }, 1500);
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-08-send-to-chat")))
        return false;
    QMetaObject::invokeMethod(sheet, "close");
    if (!spin([&] { return sheet->property("share").value<QObject*>() == nullptr; }, 10000))
        return fail("the share sheet did not close");
    std::printf("walkthrough: file and location editors, their panels and send to chat in the record view\n");
    return true;
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("recorder@example.com"), QStringLiteral("rita corder"),
                           QStringLiteral("rita_corder")))
        return false;
    const std::optional<QString> me = collection::CollectionService::me();
    const QString organisation = organisation::OrganisationService::instance().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace");
    const QJsonObject seed{{"organisation", organisation}, {"user", *me}, {"name", QStringLiteral("Orders")},
                           {"records", 300}, {"drafts", 2}};
    const QJsonObject seeded = QJsonDocument::fromJson(httpCall(base + QStringLiteral("/__test/seed_collection"), &seed)).object();
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    if (uid.isEmpty())
        return fail("the stand-in did not seed the collection");
    program.router().go(QStringLiteral("/home/collections/") + uid);
    QQuickItem* table = nullptr;
    if (!spin([&] { return (table = find(window, QStringLiteral("recordsTableView"))) != nullptr; }))
        return fail("the collection's route shows no table");
    auto* scope = qobject_cast<collection::CollectionScopeState*>(table->property("scope").value<QObject*>());
    auto* tableState = qobject_cast<collection::RecordsTableState*>(table->property("tableState").value<QObject*>());
    if (!scope || !tableState || !spin([&] { return scope->rows().size() == 25 && !scope->isLoading(); }, 400000))
        return fail("the first page did not load");
    // The newest reviewed record: the drafts come first.
    QString recordUid;
    for (const auto& row : scope->rows())
        if (row.record.data().reviewed) {
            recordUid = row.record.uid();
            break;
        }
    if (recordUid.isEmpty())
        return fail("no reviewed record on the first page");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-00-table")))
        return false;

    QQmlComponent component(qmlEngine(window->contentItem()));
    component.setData(kPanelQml, QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue<QObject*>(tableState->host())},
         {QStringLiteral("collectionId"), uid},
         {QStringLiteral("recordUid"), recordUid}},
        qmlContext(window->contentItem())));
    if (!root)
        return fail(qPrintable(component.errorString()));
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window->contentItem());
    QQuickItem* viewItem = nullptr;
    collection::RecordViewState* view = nullptr;
    if (!spin([&] {
            viewItem = find(window, QStringLiteral("recordView"));
            view = viewItem ? qobject_cast<collection::RecordViewState*>(viewItem->property("viewState").value<QObject*>())
                            : nullptr;
            return view && view->loaded();
        }, 60000))
        return fail("the record view did not open the record");
    if (view->mode().showBanner || !view->mode().showShare)
        return fail("a reviewed record shows the draft banner or no share menu");
    if (view->rowKeys().size() < 3 || view->rowKeys().at(1) != QLatin1String("chats"))
        return fail("the chats row is not second");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-01-wide")))
        return false;

    // A text edit and a tick 100 ms apart become one push with both.
    const QString textField = uid + QStringLiteral("-text");
    const QString flagField = uid + QStringLiteral("-boolean");
    const int pushesBefore = int(recordPushes(base).size());
    collection::TextWidgetState* text = view->textEditor(textField);
    collection::CheckboxWidgetState* flag = view->checkboxEditor(flagField);
    if (!text || !flag)
        return fail("the text or yes/no field has no editor");
    text->startEditing();
    idle(window);
    shot(window, out, QStringLiteral("record-view-02-editing"));
    text->textChanged(QStringLiteral("Edited in the record view"));
    text->stopEditing();
    spin([] { return false; }, 100);
    flag->tap();
    if (!spin([&] { return int(recordPushes(base).size()) > pushesBefore; }, 60000))
        return fail("the edits were not pushed");
    spin([] { return false; }, 1500);
    const QStringList pushes = recordPushes(base).mid(pushesBefore);
    if (pushes.size() != 1)
        return std::printf("walkthrough: %d pushes\n", int(pushes.size())), fail("the two edits were not one push");
    if (!pushes[0].contains(QLatin1String("Edited in the record view")) || !pushes[0].contains(flagField))
        return fail("the push does not carry both values");
    std::printf("walkthrough: two edits 100 ms apart made one record push\n");

    // The handle dragged to 95 % of the width snaps to full width.
    QQuickItem* panel = find(window, QStringLiteral("recordPanel"));
    auto* panelState = panel ? panel->findChild<collection::CollectionSidePanelState*>() : nullptr;
    auto* shared = root->findChild<collection::PanelWidth*>(QStringLiteral("sharedPanelWidth"));
    if (!panelState || !shared)
        return fail("the side panel has no state");
    const qreal full = panel->parentItem()->width();
    panelState->dragStarted();
    panelState->dragMoved(-(0.95 * full - shared->value()));
    panelState->dragEnded();
    if (shared->value() != full || !panelState->expanded())
        return fail("a drag to 95 % did not give full width");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-03-full-width")))
        return false;
    root->setProperty("compact", true);
    window->resize(560, window->height());
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-04-narrow-page")))
        return false;
    window->resize(1280, window->height());

    // Delete: the view closes and the push carries the deletion.
    bool closed = false;
    QObject::connect(view, &collection::RecordViewState::closeRequested, [&closed] { closed = true; });
    const int beforeDelete = int(recordPushes(base).size());
    view->answerDelete(true);
    if (!spin([&] { return closed; }, 30000))
        return fail("the deleted record's view did not close");
    if (!spin([&] {
            const QStringList after = recordPushes(base).mid(beforeDelete);
            return !after.isEmpty() && after.last().contains(QLatin1String("deleted_on"))
                   && !after.last().contains(QLatin1String("\"deleted_on\":null"));
        }, 60000))
        return fail("the deletion was not pushed");
    std::printf("walkthrough: the deleted record was pushed with its deletion time\n");
    root.reset();
    window->resize(1280, window->height());
    return editorsBlock(window, base, uid, scope, tableState, out);
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
