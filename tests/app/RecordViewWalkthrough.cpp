// One record of a seeded collection in the record view, through the real program and the
// backend stand-in: the view in the side panel over the program's collection ports; a text
// edit and a tick 100 ms apart pushed as one record push carrying both values; the handle
// dragged to 95 % of the width snapping the panel to full width; light and dark, wide and
// as a narrow page; then the record deleted, its push carrying the deletion time.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "features/collection/views/RecordViewController.h"
#include "features/collection/views/RecordViewState.h"
#include "features/collection/views/RecordsTableState.h"
#include "services/collection/service/CollectionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <chrono>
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
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
