// One record of a seeded collection in the record view, through the real program and the
// backend stand-in, over two runs of the program on one machine.
//
// The first run: the view in the side panel over the program's collection ports; a text
// edit and a tick 100 ms apart pushed as one record push carrying both values; fifty fast
// edits of the text pushed in one or two, the last carrying the last text; an invalid
// address kept in its box with its message; the handle dragged to 95 % of the width
// snapping the panel to full width; light and dark, wide and as a narrow page; the units and
// currencies are those the program pulled from the stand-in's catalogue. Before the second
// run the stand-in's test control renames a unit and deletes a unit type.
//
// The second run: the renamed unit shows and the deleted type's units are gone, pulled with
// the inclusive change filter; the edited values are there after the restart; a pull to refresh runs
// the native core's contact sync of the workspace; the record deleted
// leaves the table and the backend's row gets its deletion time; a seeded draft shows the
// banner and its accept marks it reviewed on the backend; then a record with a file: the
// table's option, person and file cells as chips, the number, price, date, select,
// status, multi-select and person editors with their pickers (wide as popovers, narrow as
// bottom sheets), numbers taking a field's default unit and its type's first unit, and the
// backend's row read back with curl and jq; the file and location
// editors and their panels and send to chat.
//
// The third run, on an X server the walkthrough starts itself: copy, read back from the
// clipboard by xclip.
#include "app/router/Router.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/Program.h"
#include "core/utils/CountryDetector.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/DateWidgetState.h"
#include "features/collection/field_editors/DraftChoiceState.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/NumberWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TeamMembersWidgetState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "features/collection/views/RecordViewController.h"
#include "features/collection/views/RecordViewState.h"
#include "features/collection/views/RecordsTableState.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/contact/service/ContactService.h"
#include "services/reference/service/UnitsService.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/DatabaseDirectory.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/corelink/StandInControl.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QJSValue>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;

//! The workspace member the person editors pick, made by the seed.
const char* const kMember = "member-mara";
const char* const kEditedText = "Edited in the record view";
//! The extraction run the seeded drafts name.
const char* const kDraftRun = "seed-run-1";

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

//! Stores \a bytes on the stand-in as the uploaded object \a path of the workspaces' bucket.
bool storeObject(const QString& base, const QString& path, const QByteArray& bytes)
{
    QNetworkAccessManager net;
    QUrl url(base + QStringLiteral("/__test/object"));
    url.setQuery(QStringLiteral("bucket=organisations&path=") + QString::fromLatin1(QUrl::toPercentEncoding(path)));
    QNetworkRequest request{url};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/pdf"));
    QNetworkReply* reply = net.post(request, bytes);
    spin([&] { return reply->isFinished(); }, 60000);
    const bool stored = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return stored;
}

//! A one-page PDF with its cross-reference table.
QByteArray onePagePdf()
{
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

//! The stand-in's stored row of record \a uid put through `jq -c` \a filter, fetched with
//! `curl`; null when either failed.
QJsonValue backendRecord(const QString& base, const QString& uid, const QString& filter)
{
    QProcess curl;
    QProcess jq;
    curl.setStandardOutputProcess(&jq);
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--fail"),
                                        base + QStringLiteral("/__test/record?uid=") + uid});
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter});
    const bool ran = curl.waitForFinished(30000) && jq.waitForFinished(30000);
    if (!ran || curl.exitCode() != 0 || jq.exitCode() != 0) {
        std::printf("walkthrough: curl or jq failed: %s %s\n", curl.readAllStandardError().constData(),
                    jq.readAllStandardError().constData());
        return QJsonValue();
    }
    // In a list, so a bare number or text parses too.
    const QByteArray output = jq.readAllStandardOutput().trimmed();
    return QJsonDocument::fromJson("[" + output + "]").array().at(0);
}

//! Where the first run leaves what the second needs, in the program's own data folder.
QString runNotesPath()
{
    return database::DatabaseDirectory::resolve() + QStringLiteral("/record-view-walkthrough.json");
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
    idle(window, 3000);
    if (!shotsBothThemes(window, out, shotName))
        return false;
    QMetaObject::invokeMethod(button->property("popover").value<QObject*>(), "dismiss");
    return spin([&] { return !open(); }, 10000);
}

//! The picker of editor state \a editor under \a under: the item named "...Picker" whose
//! widget shows that state.
QQuickItem* pickerOf(QQuickItem* under, QObject* editor)
{
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName().endsWith(QLatin1String("Picker")) && child->parentItem() &&
            child->parentItem()->property("editor").value<QObject*>() == editor)
            return child;
        if (QQuickItem* found = pickerOf(child, editor))
            return found;
    }
    return nullptr;
}

//! Scrolls the flickable that holds \a item until the item is near its top.
void reveal(QQuickItem* item)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto* content = up->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max<qreal>(0, up->property("contentHeight").toReal() - up->height());
        up->setProperty("contentY", std::clamp<qreal>(y - 120, 0, most));
        return;
    }
}

//! Opens the picker of \a editor, runs \a whileOpen, shoots it in both themes as \a shotName
//! and closes it with \a value (dismissed when invalid); false when it did not open or close.
bool pickerShown(QQuickWindow* window, QQuickItem* under, QObject* editor, const QString& shotName, const QDir& out,
                 const QVariant& value = {}, const std::function<void()>& whileOpen = {})
{
    QQuickItem* picker = pickerOf(under, editor);
    if (!picker)
        return std::printf("walkthrough: no picker for %s\n", qPrintable(shotName)), false;
    reveal(picker);
    idle(window);
    QMetaObject::invokeMethod(picker, "open");
    if (!spin([&] { return picker->property("isOpen").toBool(); }, 10000))
        return std::printf("walkthrough: %s did not open\n", qPrintable(shotName)), false;
    if (whileOpen)
        whileOpen();
    // The popover and the sheet slide in: no frame follows once they are in place.
    idle(window, 3000);
    if (!shotsBothThemes(window, out, shotName))
        return false;
    if (value.isValid())
        QMetaObject::invokeMethod(picker, "done", Q_ARG(QVariant, value));
    else
        QMetaObject::invokeMethod(picker, "dismiss");
    return spin([&] { return !picker->property("isOpen").toBool(); }, 10000) ||
           (std::printf("walkthrough: %s did not close\n", qPrintable(shotName)), false);
}

//! The first option of \a select other than the stored one.
QString otherOption(const collection::SelectWidgetState& select)
{
    for (const collection::ChoiceChip& option : select.options())
        if (option.uid != select.chip().uid)
            return option.uid;
    return {};
}

//! The number and multi-select editors of the record view: "1.5e3" is stored as 1500, and
//! three options ticked and one unticked while the list is open save once, with two uids.
bool typedEditorsBlock(QQuickWindow* window, const QString& base, const QString& collection,
                       collection::RecordViewState* view, const QDir& out, QJsonArray& expected)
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

    auto* draft = qobject_cast<collection::DraftChoiceState*>(tags);
    if (!draft)
        return fail("the multi-select editor keeps no draft");
    const std::vector<QString> stored = draft->draft();
    if (stored.empty())
        return fail("the seeded record has no options ticked");
    // In the open list: the stored options unticked, all three ticked, then the first stored
    // one unticked again, which leaves a set unlike the stored one; one save on closing.
    expected = QJsonArray();
    const auto tick = [&] {
        for (const QString& uid : stored)
            draft->toggle(uid);
        for (const char* option : {"o-open", "o-won", "o-lost"}) {
            draft->toggle(QString::fromLatin1(option));
            if (stored.front() != QLatin1String(option))
                expected.append(QString::fromLatin1(option));
        }
        draft->toggle(stored.front());
    };
    if (!pickerShown(window, find(window, QStringLiteral("recordView")), tags,
                     QStringLiteral("record-view-09-multi-select-picker"), out, {}, tick))
        return fail("the multi-select picker did not open and close");

    QJsonObject numberValue;
    QJsonObject tagsValue;
    int tagPushes = 0;
    if (!spin([&] {
            tagPushes = 0;
            for (const QString& body : recordPushes(base).mid(pushesBefore)) {
                const QJsonValue json = QJsonDocument::fromJson(body.toUtf8()).object();
                if (QJsonObject n = fieldValueIn(json, numberField); !n.isEmpty())
                    numberValue = n;
                if (QJsonObject t = fieldValueIn(json, tagsField); !t.isEmpty()) {
                    tagsValue = t;
                    ++tagPushes;
                }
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
    if (tagPushes != 1)
        return std::printf("walkthrough: %d pushes carry the options\n", tagPushes), fail("the options were not pushed once");
    std::printf("walkthrough: \"1.5e3\" pushed as 1500; three ticks and one untick pushed two options\n");
    return true;
}

//! The date, select, status and person editors through their pickers, a price on a record
//! without one and numbers in two fields with units; then the backend's row, read with curl
//! and jq, holds every value edited in the record view in its stored form. Narrow, each
//! picker is a bottom sheet.
bool pickersBlock(QQuickWindow* window, const QString& base, const QString& collection, const QString& recordUid,
                  const QString& me, const QString& currency, const QJsonArray& tagsPushed, QObject* scene,
                  collection::RecordViewState* view, const QDir& out)
{
    using namespace collection;
    QQuickItem* viewItem = find(window, QStringLiteral("recordView"));
    const QString f = collection + QLatin1Char('-');
    auto* price = qobject_cast<NumberWidgetState*>(view->fieldEditor(f + QStringLiteral("price")));
    auto* date = qobject_cast<DateWidgetState*>(view->fieldEditor(f + QStringLiteral("date")));
    auto* stage = qobject_cast<SelectWidgetState*>(view->fieldEditor(f + QStringLiteral("select")));
    auto* status = qobject_cast<SelectWidgetState*>(view->fieldEditor(f + QStringLiteral("status")));
    auto* tags = qobject_cast<DraftChoiceState*>(view->fieldEditor(f + QStringLiteral("multi_select")));
    auto* owner = qobject_cast<TeamMembersWidgetState*>(view->fieldEditor(f + QStringLiteral("person")));
    auto* team = qobject_cast<TeamMembersWidgetState*>(view->fieldEditor(f + QStringLiteral("multi_person")));
    if (!viewItem || !price || !date || !stage || !status || !tags || !owner || !team)
        return fail("a price, date, select, status or person field has no editor of its kind");
    if (!price->empty())
        return fail("the record with a file has a price, which the seed leaves out");
    if (!date->datetime())
        return fail("the seeded date field is not a date-time field");
    if (!spin([&] {
            for (const ChoiceChip& option : owner->options())
                if (option.uid == QLatin1String(kMember))
                    return true;
            return false;
        }, 60000))
        return fail("the seeded member is not among the person editor's members");

    price->startEditing();
    price->setEditText(QStringLiteral("250"));
    price->finishEditing();

    // Numbers in the two empty fields with units: one takes its default unit, the other,
    // without one, the first unit of its type in the catalogue.
    auto* weight = qobject_cast<NumberWidgetState*>(view->fieldEditor(f + QStringLiteral("weight")));
    auto* netWeight = qobject_cast<NumberWidgetState*>(view->fieldEditor(f + QStringLiteral("net_weight")));
    if (!weight || !netWeight || !weight->empty() || !netWeight->empty())
        return fail("the fields with units have no empty number editors");
    for (const auto& [editor, typed] : {std::pair{weight, "12"}, std::pair{netWeight, "3"}}) {
        editor->startEditing();
        editor->setEditText(QString::fromLatin1(typed));
        editor->finishEditing();
    }

    const auto pickTime = [date] {
        date->selectDate(2025, 3, 5);
        date->setHourText(QStringLiteral("2"));
        date->setMinuteText(QStringLiteral("07"));
        date->setAm(false);
    };
    if (!pickerShown(window, viewItem, date, QStringLiteral("record-view-10-date-picker"), out, true, pickTime))
        return fail("the date picker did not open and save");
    if (date->displayText() != QLatin1String("05/03/2025 2:07 PM"))
        return std::printf("walkthrough: the date shows %s\n", qPrintable(date->displayText())),
               fail("2:07 PM on 5 March 2025 does not show as \"05/03/2025 2:07 PM\"");

    const QString stagePick = otherOption(*stage);
    const QString statusPick = otherOption(*status);
    if (!pickerShown(window, viewItem, stage, QStringLiteral("record-view-11-select-picker"), out, stagePick) ||
        stage->chip().uid != stagePick)
        return fail("the select picker did not pick another option");
    if (!pickerShown(window, viewItem, status, QStringLiteral("record-view-12-status-picker"), out, statusPick) ||
        status->chip().uid != statusPick)
        return fail("the status picker did not pick another status");
    if (!pickerShown(window, viewItem, owner, QStringLiteral("record-view-13-person-picker"), out,
                     QString::fromLatin1(kMember)))
        return fail("the person picker did not pick the member");
    if (!pickerShown(window, viewItem, team, QStringLiteral("record-view-14-persons-picker"), out, {},
                     [team] { team->toggle(QString::fromLatin1(kMember)); }))
        return fail("the several-persons picker did not open and close");

    // What the backend holds, in the form the program pushed.
    const QDateTime picked(QDate(2025, 3, 5), QTime(14, 7));
    const std::vector<std::pair<QString, std::function<bool(const QJsonObject&)>>> checks{
        {QStringLiteral("number"), [](const QJsonObject& v) { return v.value(QStringLiteral("number")).toDouble() == 1500; }},
        {QStringLiteral("price"),
         [&](const QJsonObject& v) {
             return v.value(QStringLiteral("number")).toDouble() == 250 &&
                    v.value(QStringLiteral("currency")).toString() == currency;
         }},
        {QStringLiteral("date"),
         [&](const QJsonObject& v) {
             const QDateTime stored = QDateTime::fromString(v.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs);
             return stored.isValid() && stored.toMSecsSinceEpoch() == picked.toMSecsSinceEpoch();
         }},
        {QStringLiteral("weight"),
         [](const QJsonObject& v) {
             return v.value(QStringLiteral("number")).toDouble() == 12 && v.value(QStringLiteral("unit")).toString() == QLatin1String("kg");
         }},
        {QStringLiteral("net_weight"),
         [](const QJsonObject& v) {
             return v.value(QStringLiteral("number")).toDouble() == 3 && v.value(QStringLiteral("unit")).toString() == QLatin1String("g");
         }},
        {QStringLiteral("select"), [&](const QJsonObject& v) { return v.value(QStringLiteral("string")).toString() == stagePick; }},
        {QStringLiteral("status"), [&](const QJsonObject& v) { return v.value(QStringLiteral("string")).toString() == statusPick; }},
        {QStringLiteral("multi_select"), [&](const QJsonObject& v) { return v.value(QStringLiteral("list")).toArray() == tagsPushed; }},
        {QStringLiteral("person"),
         [](const QJsonObject& v) { return v.value(QStringLiteral("string")).toString() == QLatin1String(kMember); }},
        {QStringLiteral("multi_person"),
         [&](const QJsonObject& v) {
             return v.value(QStringLiteral("list")).toArray() == QJsonArray{me, QString::fromLatin1(kMember)};
         }},
    };
    QJsonObject stored;
    QString wrong;
    const bool held = spin([&] {
        stored = backendRecord(base, recordUid, QStringLiteral("[.values[] | {(.field): .value}] | add")).toObject();
        wrong.clear();
        for (const auto& [kind, holds] : checks)
            if (!holds(stored.value(f + kind).toObject()))
                wrong += kind + QLatin1Char(' ');
        return wrong.isEmpty();
    }, 60000);
    if (!held)
        return std::printf("walkthrough: the backend holds %s\n", QJsonDocument(stored).toJson(QJsonDocument::Compact).constData()),
               std::printf("walkthrough: not as edited: %s\n", qPrintable(wrong)), fail("the backend's row does not hold the edits");
    std::printf("walkthrough: the backend's row holds the number, the price in %s, the default unit kg and the first "
                "unit g, 2:07 PM, the options and the member\n",
                qPrintable(currency));

    // Narrow: the record view is a page and every picker a bottom sheet.
    scene->setProperty("compact", true);
    window->resize(480, window->height());
    idle(window);
    const std::vector<std::pair<QObject*, QString>> sheets{{date, QStringLiteral("date")},      {stage, QStringLiteral("select")},
                                                           {status, QStringLiteral("status")},  {tags, QStringLiteral("multi-select")},
                                                           {owner, QStringLiteral("person")}, {team, QStringLiteral("persons")}};
    for (const auto& [editor, name] : sheets) {
        QQuickItem* picker = pickerOf(viewItem, editor);
        if (!picker || !picker->property("asSheet").toBool())
            return std::printf("walkthrough: the %s picker\n", qPrintable(name)), fail("a narrow window's picker is no bottom sheet");
        if (!pickerShown(window, viewItem, editor, QStringLiteral("record-view-15-%1-sheet").arg(name), out))
            return fail("a picker's bottom sheet did not open and close");
    }
    scene->setProperty("compact", false);
    window->resize(1280, window->height());
    idle(window);
    std::printf("walkthrough: six pickers shown as popovers and as bottom sheets\n");
    return true;
}

//! The first reviewed record on the scope's page that holds a file; empty when none does.
QString reviewedRecordWithFile(const collection::CollectionScopeState& scope)
{
    for (const auto& row : scope.rows()) {
        if (!row.record.data().reviewed)
            continue;
        for (const auto& value : row.record.values())
            if (const auto* files = dynamic_cast<const collection::FileValue*>(value.get()); files && !files->files().empty())
                return row.record.uid();
    }
    return {};
}

//! The table's option, person and file cells drawn as chips, then a record with a file in
//! the record view: its typed editors and pickers, its file and location editors with
//! their panels and send to chat.
bool editorsBlock(QQuickWindow* window, const QString& base, const QString& collection, collection::CollectionScopeState* scope,
                  collection::RecordsTableState* tableState, const QString& me, const QString& currency, const QDir& out)
{
    const auto& model = *tableState->model();
    int chipCells = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chipCells += model.data(model.index(r, c), collection::RecordsTableModel::EditorStateRole).value<QObject*>() ? 1 : 0;
    if (chipCells < 25 * 6)
        return std::printf("walkthrough: %d chip cells\n", chipCells), fail("the table draws too few cells as chips");
    std::printf("walkthrough: %d table cells drawn through read-only editors\n", chipCells);

    const QString fileRecord = reviewedRecordWithFile(*scope);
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
    QJsonArray tagsPushed;
    if (!typedEditorsBlock(window, base, collection, view, out, tagsPushed) ||
        !pickersBlock(window, base, collection, fileRecord, me, currency, tagsPushed, root.get(), view, out))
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

    // Send to chat from the share menu: the sheet opens with the record's text and its file,
    // stored on the backend as if uploaded.
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!storeObject(base, organisation + QLatin1Char('/') + collection + QLatin1Char('/') + fileRecord +
                               QStringLiteral("/invoice.pdf"),
                     onePagePdf()))
        return fail("the stand-in did not store the record's file");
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
    idle(window, 3000);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-08-send-to-chat")))
        return false;
    QMetaObject::invokeMethod(sheet, "close");
    if (!spin([&] { return sheet->property("share").value<QObject*>() == nullptr; }, 10000))
        return fail("the share sheet did not close");
    std::printf("walkthrough: file and location editors, their panels and send to chat in the record view\n");
    return true;
}

//! The collection's route in the program: its table state and scope once the first page
//! has loaded.
bool openCollection(QQuickWindow* window, app::Program& program, const QString& uid,
                    collection::CollectionScopeState*& scope, collection::RecordsTableState*& tableState)
{
    program.router().go(QStringLiteral("/home/collections/") + uid);
    QQuickItem* table = nullptr;
    if (!spin([&] { return (table = find(window, QStringLiteral("recordsTableView"))) != nullptr; }, 60000))
        return fail("the collection's route shows no table");
    scope = qobject_cast<collection::CollectionScopeState*>(table->property("scope").value<QObject*>());
    tableState = qobject_cast<collection::RecordsTableState*>(table->property("tableState").value<QObject*>());
    if (!scope || !tableState || !spin([&] { return scope->rows().size() == 25 && !scope->isLoading(); }, 400000))
        return fail("the first page did not load");
    return true;
}

//! A pull to refresh of the table runs the contact sync beside the collection sync: the
//! native core is asked to sync the current workspace's contacts in the user's region.
bool refreshSyncsContacts(collection::RecordsTableState* tableState)
{
    const std::string workspace = programWorkspaces().currentOrganisation().uid.toStdString();
    const std::string region = utils::CountryDetector::getCurrentCountryCode().toStdString();
    const auto contactSyncs = [&] {
        int n = 0;
        for (const test::StandInControl::LoggedCall& call : test::StandInControl::get().calls())
            n += call.name == "syncContacts" && call.args == std::vector<std::string>{workspace, region};
        return n;
    };
    // A sync already running (the start's, or one after a phone book change) is joined by
    // every caller, so the refresh would reach the core through no call of its own: start
    // from a book with no sync in flight.
    Future<bool> settling = programContacts().syncContacts();
    if (!spin([&] { return settling.isReady(); }, 120000))
        return fail("the contact sync running before the refresh did not end");
    const int before = contactSyncs();
    bool refreshed = false;
    const auto done = QObject::connect(tableState, &collection::RecordsTableState::refreshed, [&refreshed] { refreshed = true; });
    tableState->refresh();
    spin([&] { return refreshed; }, 120000);
    QObject::disconnect(done);
    if (!refreshed)
        return fail("the pull to refresh did not end");
    // The contact sync the refresh starts reaches the core on its own time.
    spin([&] { return contactSyncs() > before; }, 30000);
    const int after = contactSyncs();
    if (region.size() != 2 || after <= before)
        return std::printf("walkthrough: %d contact syncs in %s before the refresh, %d after\n", before, region.c_str(), after),
               fail("the pull to refresh did not run the contact sync of the workspace");
    std::printf("walkthrough: the pull to refresh ran the contact sync of the workspace in %s\n", region.c_str());
    return true;
}

constexpr const char* kRenamedUnit = "Kilogram (renamed)";

//! The catalogue the program pulled at its first start: the mass units a number field of
//! that type offers and the currency of the workspace's \a country, which it answers.
QString pulledCatalogue(const QString& country)
{
    if (!spin([] { return !programUnits().getUnitsByType(QStringLiteral("mass")).empty(); }, 60000))
        return fail("the program did not pull the stand-in's units"), QString();
    QStringList mass;
    for (const auto& unit : programUnits().getUnitsByType(QStringLiteral("mass")))
        mass << unit.id;
    std::printf("walkthrough: the pulled catalogue offers the mass units %s\n", qPrintable(mass.join(QStringLiteral(", "))));
    std::optional<reference::CurrencyInfo> currency;
    spin([&] {
        currency = programCurrencies().getByCountryCode(country);
        return currency.has_value();
    }, 60000);
    if (!currency)
        return fail("the pulled currencies have none for the workspace's country"), QString();
    return currency->currencyCode;
}

//! The stand-in's test control renames a unit (touching its type, as the catalogue's own
//! edits do) and deletes a unit type with its units.
bool changeCatalogue(const QString& base)
{
    const QJsonObject renamed{{"table", "units"}, {"rows", QJsonArray{QJsonObject{{"id", "kg"}, {"label", kRenamedUnit}}}}};
    const QJsonObject touched{{"table", "unit_types"}, {"rows", QJsonArray{QJsonObject{{"key", "mass"}}}}};
    const QJsonObject deleted{{"table", "unit_types"}, {"delete", QJsonArray{QStringLiteral("area")}}};
    for (const QJsonObject* change : {&renamed, &touched, &deleted})
        if (QJsonDocument::fromJson(httpCall(base + QStringLiteral("/__test/catalogue"), change)).object().isEmpty())
            return fail("the stand-in did not change its catalogue");
    return true;
}

//! After the restart: the renamed unit and the deleted type's units gone, pulled with
//! or=(created_at.gte.T,updated_at.gte.T), T in UTC with milliseconds and "Z".
bool catalogueChangesArrived(const QString& base)
{
    if (!spin([] {
            const auto kg = programUnits().getUnit(QStringLiteral("kg"));
            return kg && kg->label == QLatin1String(kRenamedUnit) && !programUnits().getUnit(QStringLiteral("ha"))
                && programUnits().getUnitsByType(QStringLiteral("area")).empty();
        }, 60000))
        return fail("the renamed unit or the deleted type's units did not arrive after the restart");
    const QJsonArray log =
        QJsonDocument::fromJson(httpCall(base + QStringLiteral("/__test/requests?path_prefix=/rest/v1/unit_types"), nullptr))
            .array();
    static const QRegularExpression filter(QStringLiteral(
        R"re(or=\(created_at\.gte\."?(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"?,updated_at\.gte\."?\1"?\))re"));
    QString seen;
    for (const QJsonValue& request : log) {
        const QString target = QUrl::fromPercentEncoding(request.toObject().value(QStringLiteral("target")).toString().toUtf8());
        if (const auto match = filter.match(target); match.hasMatch())
            seen = match.captured(0);
    }
    if (seen.isEmpty())
        return fail("the stand-in's request log holds no inclusive change filter of the unit types");
    std::printf("walkthrough: after the restart the unit shows as \"%s\" and the deleted type's units are gone (%s)\n",
                kRenamedUnit, qPrintable(seen));
    return true;
}

//! The first run: edits in the side panel, the e-mail check, the drag to full width and the
//! narrow page; it leaves the record and the reference data for the second run.
bool editRun(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("recorder@example.com"), QStringLiteral("rita corder"),
                           QStringLiteral("rita_corder")))
        return false;
    const std::optional<QString> me = programSignedInUser();
    const auto& workspace = programWorkspaces().currentOrganisation();
    if (!me || workspace.uid.isEmpty() || workspace.country.trimmed().isEmpty())
        return fail("no signed-in user, workspace or workspace country");
    const QJsonObject member{{"uid", QString::fromLatin1(kMember)}, {"full_name", QStringLiteral("Mara Quill")},
                             {"email", QStringLiteral("mara.quill@example.com")}};
    const QJsonObject seed{{"organisation", workspace.uid}, {"user", *me}, {"name", QStringLiteral("Orders")},
                           {"records", 300}, {"drafts", 2}, {"draft_run", QString::fromLatin1(kDraftRun)},
                           {"date_type", QStringLiteral("datetime")},
                           {"email_field", true}, {"blank", QJsonArray{QStringLiteral("price")}},
                           {"members", QJsonArray{member}},
                           {"unit_fields",
                            QJsonArray{QJsonObject{{"key", "weight"}, {"unit_type", "mass"}, {"default_unit", "kg"},
                                                   {"name", "Weight"}},
                                       QJsonObject{{"key", "net_weight"}, {"unit_type", "mass"}, {"name", "Net weight"}}}}};
    const QJsonObject seeded = QJsonDocument::fromJson(httpCall(base + QStringLiteral("/__test/seed_collection"), &seed)).object();
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    if (uid.isEmpty())
        return fail("the stand-in did not seed the collection");
    collection::CollectionScopeState* scope = nullptr;
    collection::RecordsTableState* tableState = nullptr;
    if (!openCollection(window, program, uid, scope, tableState))
        return false;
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

    std::unique_ptr<QObject> root = openPanel(window, tableState->host(), uid, recordUid);
    collection::RecordViewState* view = root ? loadedView(window) : nullptr;
    if (!view)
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
    text->textChanged(QString::fromLatin1(kEditedText));
    text->stopEditing();
    spin([] { return false; }, 100);
    flag->tap();
    if (!spin([&] { return int(recordPushes(base).size()) > pushesBefore; }, 60000))
        return fail("the edits were not pushed");
    spin([] { return false; }, 1500);
    const QStringList pushes = recordPushes(base).mid(pushesBefore);
    if (pushes.size() != 1)
        return std::printf("walkthrough: %d pushes\n", int(pushes.size())), fail("the two edits were not one push");
    if (!pushes[0].contains(QLatin1String(kEditedText)) || !pushes[0].contains(flagField))
        return fail("the push does not carry both values");
    std::printf("walkthrough: two edits 100 ms apart made one record push\n");

    // Fifty edits as fast as the view takes them, each saved, the last one back to the text
    // above: the saves made while a push runs wait for the next one, so one or two pushes
    // carry them all, the last with the last text.
    const QJsonArray logBeforeBurst = requestLog(base);
    const int pushesBeforeBurst = int(recordPushesIn(logBeforeBurst).size());
    const qsizetype requestsBeforeBurst = logBeforeBurst.size();
    constexpr int kBurst = 50;
    for (int i = 1; i <= kBurst; ++i) {
        text->startEditing();
        text->textChanged(i == kBurst ? QString::fromLatin1(kEditedText)
                                      : QStringLiteral("%1 (%2)").arg(QLatin1String(kEditedText)).arg(i));
        text->stopEditing();
        QCoreApplication::processEvents();
    }
    QJsonArray log;
    QStringList burst;
    QJsonObject lastPushed;
    const auto lastTextPushed = [&] {
        log = requestLog(base);
        burst = recordPushesIn(log).mid(pushesBeforeBurst);
        lastPushed = burst.isEmpty() ? QJsonObject()
                                     : fieldValueIn(QJsonDocument::fromJson(burst.last().toUtf8()).object(), textField);
        return lastPushed.value(QStringLiteral("value")).toObject().value(QStringLiteral("string"))
               == QLatin1String(kEditedText);
    };
    if (!spin(lastTextPushed, 60000)) {
        std::printf("walkthrough: %d pushes, the last with %s\n", int(burst.size()),
                    QJsonDocument(lastPushed).toJson(QJsonDocument::Compact).constData());
        return fail("the last of fifty edits was not pushed");
    }
    // What the syncs of the edits asked the backend, by path, up to the last push: the log
    // the last push was found in.
    std::map<QString, int> calls;
    for (qsizetype i = requestsBeforeBurst; i < log.size(); ++i)
        ++calls[log[i].toObject().value(QStringLiteral("method")).toString() + QLatin1Char(' ')
                + log[i].toObject().value(QStringLiteral("path")).toString()];
    QString made;
    for (const auto& [call, count] : calls)
        made += QStringLiteral("%1%2 x%3").arg(made.isEmpty() ? QString() : QStringLiteral(", "), call).arg(count);
    std::printf("walkthrough: fifty fast edits were sent in %d record push%s; the backend was asked: %s\n",
                int(burst.size()), burst.size() == 1 ? "" : "es", qPrintable(made));
    if (burst.size() > 2)
        return fail("fifty fast edits took more than two pushes");

    // An address the e-mail field refuses keeps the box open with the message, and saves
    // nothing; the stored address back closes it.
    collection::TextWidgetState* email = view->textEditor(uid + QStringLiteral("-email"));
    if (!email)
        return fail("the e-mail field has no text editor");
    const QString storedAddress = email->displayText();
    const int pushesBeforeEmail = int(recordPushes(base).size());
    email->startEditing();
    email->textChanged(QStringLiteral("rita at example"));
    email->stopEditing();
    if (!email->editing() || email->errorText() != QLatin1String("Invalid email address"))
        return fail("an invalid address did not keep the box open with \"Invalid email address\"");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-02-invalid-email")))
        return false;
    email->textChanged(storedAddress);
    email->stopEditing();
    spin([] { return false; }, 1000);
    if (email->editing() || int(recordPushes(base).size()) != pushesBeforeEmail)
        return fail("the stored address did not close the box without a push");
    std::printf("walkthrough: an invalid address kept the box open with its message\n");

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
    const bool ticked = flag->checked();
    root.reset();

    const QString currency = pulledCatalogue(workspace.country.trimmed().toUpper());
    if (currency.isEmpty() || !changeCatalogue(base))
        return false;
    QFile notes(runNotesPath());
    if (!notes.open(QIODevice::WriteOnly))
        return fail("the notes for the second run were not written");
    notes.write(QJsonDocument(QJsonObject{{"collection", uid}, {"record", recordUid}, {"ticked", ticked},
                                          {"currency", currency}})
                    .toJson());
    return true;
}

//! The newest \a event the analytics service tracked whose \a key is \a value, if any.
std::optional<analytics::AnalyticsProperties> trackedWith(app::Program& program, const QString& event,
                                                          const QString& key, const analytics::AnalyticsValue& value)
{
    const auto sent = program.root().analytics().record().named(event);
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->value(key) == value)
            return *it;
    return std::nullopt;
}

//! What analytics hears of the seeded drafts of \a drafts, made by the seed's run: the
//! first, accepted after one edit, reports that edit; edited twice more as an accepted
//! record, it reports one hand edit of AI work; the second, declined with a reason, reports
//! the reason.
bool reviewsReported(QQuickWindow* window, app::Program& program, collection::RecordsTableState* table,
                     const QString& base, const QString& collection, const QStringList& drafts)
{
    const QString run = QString::fromLatin1(kDraftRun);
    if (!spin([&] { return trackedWith(program, QStringLiteral("record_draft_reviewed"), QStringLiteral("fields_edited"), 1)
                               .has_value(); }, 20000))
        return fail("the accepted draft's one edit was not reported");
    std::printf("walkthrough: the draft accepted after one edit reported fields_edited 1\n");

    std::unique_ptr<QObject> root = openPanel(window, table->host(), collection, drafts[0]);
    collection::RecordViewState* view = root ? loadedView(window) : nullptr;
    collection::TextWidgetState* text = view ? view->textEditor(collection + QStringLiteral("-text")) : nullptr;
    if (!text)
        return fail("the accepted draft did not open with its text editor");
    for (const QString& typed : {QStringLiteral("First correction"), QStringLiteral("Second correction")}) {
        text->startEditing();
        text->textChanged(typed);
        text->stopEditing();
        if (!spin([&] { return recordPushes(base).join(QString()).contains(typed); }, 60000))
            return fail("an edit of the accepted record was not pushed");
    }
    root.reset();
    idle(window);
    int edits = 0;
    for (const analytics::AnalyticsProperties& sent : program.root().analytics().record().named(QStringLiteral("ai_record_edited")))
        edits += sent.value(QStringLiteral("extraction_run_id")).text() == run;
    if (edits != 1)
        return std::printf("walkthrough: %d hand edits reported\n", edits), fail("two edits were not one report");
    std::printf("walkthrough: the accepted AI record edited twice reported one hand edit\n");

    root = openPanel(window, table->host(), collection, drafts[1]);
    view = root ? loadedView(window) : nullptr;
    if (!view || !view->mode().showBanner)
        return fail("the second draft shows no banner");
    // Declined as the banner's button does, beside its rectangle.
    view->decline(QRectF(40, 120, 96, 32), true);
    // The picker opens in the window's overlay, which holds no place among the page's
    // items; "duplicate" is one of the AI's mistakes, a step further in.
    const auto pick = [window](const QString& row) {
        QQuickItem* item = nullptr;
        if (!spin([&] {
                QObject* picker = window->findChild<QObject*>(QStringLiteral("declineReasonPicker"));
                item = picker ? findUnder(picker->property("contentItem").value<QQuickItem*>(), row) : nullptr;
                return item && item->isVisible();
            }, 20000))
            return false;
        item->property("pressHandler").value<QJSValue>().call();
        return true;
    };
    if (!pick(QStringLiteral("declineReason_ai_mistake")) || !pick(QStringLiteral("declineReason_duplicate")))
        return fail("declining asked for no reason among the AI's mistakes");
    if (!spin([&] { return trackedWith(program, QStringLiteral("draft_decline_reason"), QStringLiteral("reason"),
                                       QStringLiteral("duplicate")).has_value(); }, 20000))
        return fail("the decline reason was not reported");
    root.reset();
    idle(window);
    std::printf("walkthrough: the second draft declined as a duplicate reported its reason\n");
    return true;
}

//! The second run: the edits after the restart, delete, a draft accepted, then the record
//! with a file and its editors.
bool restartRun(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    if (!catalogueChangesArrived(base))
        return false;
    QFile notesFile(runNotesPath());
    if (!notesFile.open(QIODevice::ReadOnly))
        return fail("the first run left no notes");
    const QJsonObject notes = QJsonDocument::fromJson(notesFile.readAll()).object();
    const QString uid = notes.value(QStringLiteral("collection")).toString();
    const QString recordUid = notes.value(QStringLiteral("record")).toString();
    const std::optional<QString> me = programSignedInUser();
    if (!me)
        return fail("nobody is signed in after the restart");
    collection::CollectionScopeState* scope = nullptr;
    collection::RecordsTableState* tableState = nullptr;
    if (!openCollection(window, program, uid, scope, tableState))
        return false;
    if (!refreshSyncsContacts(tableState))
        return false;

    std::unique_ptr<QObject> root = openPanel(window, tableState->host(), uid, recordUid);
    collection::RecordViewState* view = root ? loadedView(window) : nullptr;
    if (!view)
        return fail("the edited record did not open after the restart");
    collection::TextWidgetState* text = view->textEditor(uid + QStringLiteral("-text"));
    collection::CheckboxWidgetState* flag = view->checkboxEditor(uid + QStringLiteral("-boolean"));
    if (!text || !flag || text->displayText() != QLatin1String(kEditedText) ||
        flag->checked() != notes.value(QStringLiteral("ticked")).toBool())
        return fail("the edited text and tick are not there after the restart");
    std::printf("walkthrough: the edits are there after the restart\n");

    // Delete: the view closes, the row leaves the table and the backend's row is deleted.
    bool closed = false;
    QObject::connect(view, &collection::RecordViewState::closeRequested, [&closed] { closed = true; });
    view->answerDelete(true);
    if (!spin([&] { return closed; }, 30000))
        return fail("the deleted record's view did not close");
    root.reset();
    if (!spin([&] {
            for (const auto& row : scope->rows())
                if (row.record.uid() == recordUid)
                    return false;
            return !scope->isLoading();
        }, 60000))
        return fail("the deleted record's row stayed in the table");
    if (!spin([&] { return backendRecord(base, recordUid, QStringLiteral(".deleted_on")).isString(); }, 60000))
        return fail("the backend's row has no deletion time");
    std::printf("walkthrough: the deleted record left the table and the backend's row has its deletion time\n");

    // A seeded draft of the user shows the banner; accepting it after one edit marks it
    // reviewed and reports the edit.
    QStringList drafts;
    for (const auto& row : scope->rows())
        if (!row.record.data().reviewed)
            drafts << row.record.uid();
    if (drafts.size() < 2)
        return fail("the two seeded drafts are not on the first page");
    const QString draftUid = drafts[0];
    root = openPanel(window, tableState->host(), uid, draftUid);
    view = root ? loadedView(window) : nullptr;
    if (!view || !view->mode().showBanner)
        return fail("the seeded draft shows no banner");
    QQuickItem* accept = findUnder(find(window, QStringLiteral("recordView")), QStringLiteral("reviewAccept"));
    if (!accept || !accept->isVisible())
        return fail("the draft banner has no accept button");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-view-16-draft-banner")))
        return false;
    collection::TextWidgetState* draftText = view->textEditor(uid + QStringLiteral("-text"));
    if (!draftText)
        return fail("the draft's text field has no editor");
    draftText->startEditing();
    draftText->textChanged(QStringLiteral("Corrected before accepting"));
    draftText->stopEditing();
    accept->property("pressHandler").value<QJSValue>().call();
    if (!spin([&] { return backendRecord(base, draftUid, QStringLiteral(".reviewed")).toInt() == 1; }, 60000))
        return fail("accepting the draft did not mark it reviewed on the backend");
    std::printf("walkthrough: the draft's banner accept marked it reviewed on the backend\n");
    root.reset();
    idle(window);
    if (!reviewsReported(window, program, tableState, base, uid, drafts))
        return false;

    return editorsBlock(window, base, uid, scope, tableState, *me, notes.value(QStringLiteral("currency")).toString(), out);
}

//! The third run, on an X server of the walkthrough's own: copy puts the share text of the
//! record with a file on the clipboard, and xclip, another X client, reads it there.
bool copyRun(QQuickWindow* window, app::Program& program, const QString&, const QString&, const QDir& out)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return fail("the copy run is not on an X display");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    QFile notesFile(runNotesPath());
    if (!notesFile.open(QIODevice::ReadOnly))
        return fail("the first run left no notes");
    const QString uid = QJsonDocument::fromJson(notesFile.readAll()).object().value(QStringLiteral("collection")).toString();
    collection::CollectionScopeState* scope = nullptr;
    collection::RecordsTableState* tableState = nullptr;
    if (!openCollection(window, program, uid, scope, tableState))
        return false;
    const QString fileRecord = reviewedRecordWithFile(*scope);
    if (fileRecord.isEmpty())
        return fail("no reviewed record with a file on the first page");
    std::unique_ptr<QObject> root = openPanel(window, tableState->host(), uid, fileRecord);
    collection::RecordViewState* view = root ? loadedView(window) : nullptr;
    if (!view)
        return fail("the record with a file did not open");
    const QString shareText = view->shareText();
    if (shareText.trimmed().isEmpty())
        return fail("the record has no share text");
    view->copy();
    const char* how = "";
    QString copied;
    spin([&] {
        copied = clipboardText(&how);
        return copied == shareText;
    }, 10000);
    if (copied != shareText || std::string_view(how) != "xclip")
        return std::printf("walkthrough: %s read \"%s\"\n", how, qPrintable(copied)),
               fail("xclip did not read the record's share text from the clipboard");
    idle(window);
    shot(window, out, QStringLiteral("record-view-17-copied-on-x"));
    std::printf("walkthrough: xclip read the copied share text (%d characters) from the X clipboard\n",
                int(shareText.size()));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{editRun, 480000}, {restartRun, 580000}, {copyRun, 240000, true}});
}
