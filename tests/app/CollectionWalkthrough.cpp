// An open collection through the real program: 10,000 records seeded on the backend
// stand-in and synced, the collection opened from the shell: skeleton, then the newest
// 25; page 3, page size 100, a page selected and paged on with the selection kept; a
// search without matches; a pull to refresh while offline; a hidden column as the
// program stores it; light and dark, wide and narrow, with the checkbox column of the
// narrow shell only after a long press. Prints the time of a page change and the frame
// times of scrolling a 100-row page. Then the collection screen's side panel: a row opened
// at a screen width of 1000 (450 wide, the record in the location), 2000 (900, dual pane
// 1280), the frame times of a panel drag against the still window and the table cells the
// panel makes the table rebuild (none); narrowed to 480 the record is a pushed page and
// widened again the panel is back; a link to a record made after the last sync opens it.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/field_editors/NumberWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordFieldRow.h"
#include "features/collection/views/RecordViewState.h"
#include "features/collection/views/RecordsTableState.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/DatabaseDirectory.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/FilterWalkthrough.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;
using collection::CollectionScopeState;
using collection::RecordsTableState;

constexpr int kRecords = 10000;

QJsonObject postJson(const QString& url, const QJsonObject& body)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson());
    spin([&] { return reply->isFinished(); }, 120000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

struct Table
{
    QQuickItem* view = nullptr;
    CollectionScopeState* scope = nullptr;
    RecordsTableState* state = nullptr;
};

Table tableIn(QQuickWindow* window)
{
    Table t;
    t.view = find(window, QStringLiteral("recordsTableView"));
    if (!t.view)
        return t;
    t.scope = qobject_cast<CollectionScopeState*>(t.view->property("scope").value<QObject*>());
    t.state = qobject_cast<RecordsTableState*>(t.view->property("tableState").value<QObject*>());
    return t;
}

QString firstNumber(const Table& t)
{
    const auto& rows = t.scope->rows();
    return rows.empty() || !rows.front().record.data().seqNo ? QString()
                                                             : QString::number(*rows.front().record.data().seqNo);
}

//! The frame intervals (ms) of 60 frames, each after \a step.
std::vector<double> frameGaps(QQuickWindow* window, const std::function<void(int)>& step)
{
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    const auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.push_back((now - last) / 1e6);
        last = now;
    });
    for (int i = 0; i < 60; ++i) {
        step(i);
        // A frame even when nothing changed, so a still window is measured too.
        window->update();
        nextFrame(window);
    }
    QObject::disconnect(conn);
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

double quantile(const std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * q))];
}

//! Median and 95th percentile of the frame intervals while the table scrolls through a
//! 100-row page.
void scrollFrames(QQuickWindow* window, const Table& t)
{
    auto* table = qobject_cast<QQuickItem*>(find(window, QStringLiteral("recordsTable")));
    if (!table)
        return;
    const double end = std::max(0.0, table->property("contentHeight").toDouble() - table->height());
    const std::vector<double> gaps = frameGaps(window, [&](int step) {
        table->setProperty("contentY", end * (step <= 30 ? step / 30.0 : (60 - step) / 30.0));
    });
    if (gaps.empty())
        return;
    std::printf("walkthrough: scrolling %d rows: %zu frames, median %.2f ms, p95 %.2f ms\n",
                int(t.scope->rows().size()), gaps.size(), quantile(gaps, 0.5), quantile(gaps, 0.95));
}

//! The cells the table has made so far (its content item's children).
QSet<QQuickItem*> tableCells(QQuickWindow* window)
{
    QSet<QQuickItem*> cells;
    auto* table = qobject_cast<QQuickItem*>(find(window, QStringLiteral("recordsTable")));
    auto* content = table ? table->property("contentItem").value<QQuickItem*>() : nullptr;
    if (content)
        for (QQuickItem* child : content->childItems())
            cells.insert(child);
    return cells;
}

//! Resizes the window so that the collection screen gets \a width.
void screenWidth(QQuickWindow* window, QQuickItem* screen, int width)
{
    const int inset = window->width() - int(screen->width());
    window->resize(width + inset, window->height());
    spin([&] { return int(screen->width()) == width; }, 5000);
    idle(window);
}

bool panels(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out, const QString& uid,
            const QString& organisation, const QString& me, const Table& t)
{
    using collection::CollectionScreenState;
    QQuickItem* screenItem = find(window, QStringLiteral("collectionScreen"));
    auto* screen = screenItem ? qobject_cast<CollectionScreenState*>(screenItem->property("screenState").value<QObject*>())
                              : nullptr;
    if (!screen)
        return fail("the collection route shows no collection screen");
    t.scope->choosePageSize(25);
    if (!spin([&] { return t.scope->rows().size() == 25 && !t.scope->isLoading(); }))
        return fail("page size 25 did not apply");
    screenWidth(window, screenItem, 1000);
    // A reviewed record: the drafts, which come first, wait on review.
    QString first;
    for (const auto& row : t.scope->rows())
        if (row.record.data().reviewed) {
            first = row.record.uid();
            break;
        }
    if (first.isEmpty())
        return fail("no reviewed record on the first page");
    screen->openRow(first);
    if (!spin([&] { return program.router().location().contains(QStringLiteral("recordId=") + first); }))
        return fail("opening a row did not put it into the location");
    if (screen->panelWidth() != 450 || screen->coveredWidth() != 450)
        return std::printf("walkthrough: panel %.0f\n", screen->panelWidth()), fail("the panel at 1000 is not 450");
    // The panel holds the record's view, and an edit made there reaches the backend.
    collection::RecordViewState* view = nullptr;
    if (!spin([&] {
            QQuickItem* item = find(window, QStringLiteral("recordView"));
            view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
            return view && view->loaded() && view->recordUid() == first;
        }, 60000))
        return fail("the opened row shows no record view");
    idle(window);
    shot(window, out, QStringLiteral("collection-09-record-panel-1000"));
    collection::TextWidgetState* text = view->textEditor(uid + QStringLiteral("-text"));
    if (!text)
        return fail("the record view has no editor for the text field");
    const int pushesBefore = int(recordPushes(base).size());
    text->startEditing();
    text->textChanged(QStringLiteral("Edited from the collection screen"));
    text->stopEditing();

    // A number and a select through their own editors in the record view's rows.
    const QString numberField = uid + QStringLiteral("-number");
    const QString selectField = uid + QStringLiteral("-select");
    QQuickItem* numberRow = find(window, QStringLiteral("recordFieldRow_") + numberField);
    auto* number = qobject_cast<collection::NumberWidgetState*>(view->fieldEditor(numberField));
    auto* select = qobject_cast<collection::SelectWidgetState*>(view->fieldEditor(selectField));
    if (!numberRow || !number || !select || numberRow->property("kindEditor").value<QObject*>() != number)
        return fail("the record view's number or select row has no editor of its kind");
    const QString option = select->chip().uid == QLatin1String("o-lost") ? QStringLiteral("o-won") : QStringLiteral("o-lost");
    number->startEditing();
    number->setEditText(QStringLiteral("1.5e3"));
    number->finishEditing();
    select->choose(option);
    const auto shown = [&](const QString& key) { return view->row(key).value<collection::RecordFieldRow>().cell.text; };
    const QString optionLabel = option == QLatin1String("o-won") ? QStringLiteral("Won") : QStringLiteral("Lost");
    if (!spin([&] { return shown(numberField) == QLatin1String("1500") && shown(selectField) == optionLabel; }, 10000))
        return std::printf("walkthrough: read back \"%s\" and \"%s\"\n", qPrintable(shown(numberField)),
                           qPrintable(shown(selectField))),
               fail("the record view does not read back the number and the option");
    // The pushes wait behind the first sync's pages of this large collection.
    if (!spin([&] {
            const QStringList pushes = recordPushes(base).mid(pushesBefore);
            const auto has = [&](const QString& what) {
                return std::any_of(pushes.begin(), pushes.end(), [&](const QString& body) { return body.contains(what); });
            };
            return has(QStringLiteral("Edited from the collection screen")) && has(numberField) && has(selectField)
                   && has(option);
        }, 180000))
        return fail("the edits in the screen's record view did not reach the backend");
    std::printf("walkthrough: the text, number and option edits in the screen's record view were pushed\n");
    std::printf("walkthrough: a number and an option edited in the record view read back\n");
    idle(window);
    shot(window, out, QStringLiteral("collection-09b-record-panel-edited"));
    screenWidth(window, screenItem, 2000);
    if (screen->panelWidth() != 900)
        return fail("the panel at 2000 is not 900");
    screen->openRecordChats();
    if (!screen->dualPane() || screen->panelWidth() != 1280)
        return fail("the dual pane at 2000 is not 1280");
    idle(window);
    shot(window, out, QStringLiteral("collection-10-dual-pane-2000"));
    screen->closeRecordChats();
    screenWidth(window, screenItem, 1280);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-11-record-panel")))
        return false;

    // At one window width: the cells of the table with no panel, then the panel opened,
    // dragged over a page of 25 rows (against the same window standing still) and closed.
    screen->closePanel(true);
    idle(window);
    const QSet<QQuickItem*> cellsBefore = tableCells(window);
    screen->openRow(first);
    idle(window);
    const std::vector<double> still = frameGaps(window, [](int) {});
    screen->beginDrag();
    const std::vector<double> drag = frameGaps(window, [&](int i) { screen->dragBy(i < 30 ? -8 : 8); });
    screen->endDrag();
    std::printf("walkthrough: panel drag over %d rows x %d columns: median %.2f ms, p95 %.2f ms, worst %.2f ms; "
                "still: median %.2f ms, p95 %.2f ms, worst %.2f ms; median ratio %.2f\n",
                int(t.scope->rows().size()), int(t.state->columns().size()), quantile(drag, 0.5), quantile(drag, 0.95),
                drag.empty() ? 0 : drag.back(), quantile(still, 0.5), quantile(still, 0.95),
                still.empty() ? 0 : still.back(), quantile(still, 0.5) > 0 ? quantile(drag, 0.5) / quantile(still, 0.5) : 0);
    screen->closePanel(true);
    if (!spin([&] { return !program.router().location().contains(QStringLiteral("recordId")); }))
        return fail("closing the panel left the record in the location");
    idle(window);
    const QSet<QQuickItem*> cellsAfter = tableCells(window);
    const int rebuilt = int((cellsAfter - cellsBefore).size());
    std::printf("walkthrough: table cells rebuilt by opening, resizing and closing the panel: %d of %d\n", rebuilt,
                int(cellsBefore.size()));

    // The narrow shell pushes the record as a page; the wide one takes it back.
    screen->openRow(first);
    window->resize(480, 800);
    if (!spin([&] { return screen->recordPageShown(); }))
        return fail("the narrow shell does not push the record page");
    if (!spin([&] { return find(window, QStringLiteral("collectionRecordPage")) != nullptr; }))
        return fail("no record page over the narrow shell");
    if (!spin([&] {
            QQuickItem* item = find(window, QStringLiteral("recordView"));
            auto* paged = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
            return paged && paged->loaded() && paged->recordUid() == first && item->property("compact").toBool();
        }, 60000))
        return fail("the record page shows no compact record view");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-12-record-page-480")))
        return false;
    window->resize(1280, 800);
    if (!spin([&] { return !screen->recordPageShown() && screen->recordUid() == first; }))
        return fail("widening the window lost the open record");
    screen->closePanel(true);
    idle(window);

    // A record made on the backend after the last sync, opened by a link.
    const QJsonObject added = postJson(base + QStringLiteral("/__test/seed_collection"),
                                       {{"organisation", organisation},
                                        {"user", me},
                                        {"uid", uid},
                                        {"append", true},
                                        {"records", 1}});
    const QString fresh = uid + QStringLiteral("-r") + QString::number(added.value(QStringLiteral("first_seq_no")).toInt());
    if (added.value(QStringLiteral("records")).toInt() != 1)
        return fail("the stand-in did not add the record");
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(uid, fresh));
    if (!spin([&] { return screen->recordUid() == fresh; }, 30000))
        return fail("a link to a record made after the last sync did not open it");
    idle(window);
    shot(window, out, QStringLiteral("collection-13-linked-record"));
    return true;
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("collector@example.com"), QStringLiteral("cora lector"),
                           QStringLiteral("cora_lector")))
        return false;
    const std::optional<QString> me = collection::CollectionService::me();
    const QString organisation = organisation::OrganisationService::instance().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace");
    QElapsedTimer took;
    took.start();
    const QJsonObject seeded = postJson(base + QStringLiteral("/__test/seed_collection"),
                                        {{"organisation", organisation},
                                         {"user", *me},
                                         {"name", QStringLiteral("Shipments")},
                                         {"records", kRecords},
                                         {"drafts", 3}});
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    if (uid.isEmpty())
        return fail("the stand-in did not seed the collection");
    std::printf("walkthrough: seeding %d records took %lld ms\n", kRecords, took.elapsed());
    took.restart();
    // Opened from the shell before anything of it is on this device: the page starts the
    // collection service, whose first sync brings the records.
    program.router().go(QStringLiteral("/home/collections/") + uid);
    if (!spin([&] { return tableIn(window).scope != nullptr; }))
        return fail("the collection's route shows no table");
    Table t = tableIn(window);
    nextFrame(window);
    if (!t.scope->hasCollection())
        shot(window, out, QStringLiteral("collection-01-skeleton"));
    if (!spin([&] { return t.scope->hasCollection(); }, 400000))
        return fail("the collection did not arrive");
    std::printf("walkthrough: starting the collections and syncing them took %lld ms\n", took.elapsed());
    if (!spin([&] { return t.scope->rows().size() == 25 && !t.scope->isLoading(); }, 60000))
        return fail("the first page did not load");
    // The drafts are the user's own and the newest: they come first, then the numbers down.
    if (t.scope->totalCount() != kRecords)
        return fail("the count is not every record");
    if (firstNumber(t) != QString::number(kRecords))
        return fail("the newest record is not first");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-02-wide")))
        return false;

    took.restart();
    t.scope->goToPage(2);
    if (!spin([&] { return t.scope->page() == 2 && firstNumber(t) == QString::number(kRecords - 50); }))
        return fail("page 3 did not show");
    std::printf("walkthrough: page 3 of 25 rows in %lld ms\n", took.elapsed());
    t.scope->choosePageSize(100);
    if (!spin([&] { return t.scope->page() == 0 && t.scope->rows().size() == 100; }))
        return fail("page size 100 did not apply");
    idle(window);
    scrollFrames(window, t);
    t.state->toggleHeader(true);
    if (t.scope->selectedIds().size() != 100 || t.state->headerCheck() != RecordsTableState::all)
        return fail("the header checkbox did not select the page");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-03-page-selected")))
        return false;
    took.restart();
    t.scope->goToPage(1);
    if (!spin([&] { return t.scope->page() == 1 && firstNumber(t) == QString::number(kRecords - 100); }))
        return fail("paging on failed");
    std::printf("walkthrough: a page change of 100 rows in %lld ms\n", took.elapsed());
    if (!spin([&] { return t.scope->selectedIds().size() == 100; }) || t.state->headerCheck() != RecordsTableState::none)
        return fail("the selection did not survive paging");
    t.scope->clearSelection();

    t.scope->search(QStringLiteral("no-such-shipment-anywhere"));
    if (!spin([&] { return t.scope->totalCount() == 0 && t.state->emptyViewShown(); }))
        return fail("a search without matches did not show the empty view");
    QQuickItem* title = find(window, QStringLiteral("emptyTitle"));
    if (!title || title->property("text").toString() != QStringLiteral("No matching records"))
        return fail("the no-results title is missing");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-04-no-results")))
        return false;
    t.scope->search(QString());
    if (!spin([&] { return t.scope->totalCount() == kRecords; }))
        return fail("clearing the search did not bring the records back");

    // Offline, as the collection screens see the connection.
    collection::CollectionFeatureHost* programHost = t.state->host();
    if (!programHost)
        return fail("the table was not handed the program's host");
    collection::CollectionFeatureHost::Ports offlinePorts = programHost->ports();
    offlinePorts.isConnected = [] { return false; };
    collection::CollectionFeatureHost offline(std::move(offlinePorts));
    t.state->setHost(&offline);
    QString warned;
    const auto conn = QObject::connect(t.state, &RecordsTableState::warning, window, [&](const QString& text) { warned = text; });
    const int syncsBefore = int(collection::CollectionService::instance().types().size());
    t.state->refresh();
    QObject::disconnect(conn);
    t.state->setHost(programHost);
    if (!warned.contains(QStringLiteral("back online")))
        return fail("an offline refresh did not warn");
    (void)syncsBefore;
    idle(window);
    shot(window, out, QStringLiteral("collection-05-offline-refresh"));

    // Narrow: no checkbox column until a long press selects a record.
    window->resize(480, 800);
    if (!spin([&] { return t.state->property("mobileShell").toBool(); }))
        return fail("the narrow window is not the mobile shell");
    idle(window);
    if (t.state->checkboxColumnShown())
        return fail("the narrow shell shows checkboxes before any selection");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-06-narrow")))
        return false;
    t.state->longPress(t.scope->rows().front().record.uid());
    if (!t.state->checkboxColumnShown())
        return fail("a long press did not bring the checkbox column");
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-07-narrow-long-press")))
        return false;
    t.scope->clearSelection();
    window->resize(1280, 800);
    idle(window);

    // A hidden column as the program stores it.
    const QString hiddenId = uid + QStringLiteral("-price");
    QStringList visible = t.scope->visibleTableFields();
    visible.removeAll(hiddenId);
    t.scope->setVisibleTableFields(visible);
    t.scope->saveVisibility();
    const QString db = database::DatabaseDirectory::resolve() + QStringLiteral("/app.sqlite");
    QString stored;
    spin([&] {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {db, QStringLiteral("SELECT value FROM collection_datas WHERE key = 'view_preferences:%1'")
                              .arg(organisation)});
        sqlite.waitForFinished(10000);
        stored = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
        return !stored.isEmpty();
    });
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys; v=json.loads(sys.stdin.read()); v=json.loads(v) if isinstance(v,str) "
                                 "else v; print(json.dumps(v['%1']['tableHidden']))")
                      .arg(uid)});
    python.write(stored.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(10000);
    const QString hidden = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    if (hidden != QStringLiteral("[\"%1\"]").arg(hiddenId))
        return std::printf("walkthrough: stored view %s gave %s\n", qPrintable(stored), qPrintable(hidden)),
               fail("the stored view does not hide exactly that column");
    idle(window);
    shot(window, out, QStringLiteral("collection-08-column-hidden"));
    if (!walkFilters(window, program, out, uid))
        return false;
    return panels(window, program, base, out, uid, organisation, *me, t);
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
