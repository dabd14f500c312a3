// An open collection through the real program: 10,000 records seeded on the backend
// stand-in and synced, the collection opened from the shell: skeleton, then the newest
// 25; page 3, page size 100, a page selected and paged on with the selection kept; a
// search without matches; a pull to refresh while offline; a hidden column as the
// program stores it; light and dark, wide and narrow, with the checkbox column of the
// narrow shell only after a long press. Prints the time of a page change and the frame
// times of scrolling a 100-row page.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordsTableState.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/DatabaseDirectory.h"
#include "services/organisation/service/OrganisationService.h"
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

bool shotsBothThemes(QQuickWindow* window, const QDir& out, const QString& name)
{
    themes::Theme* theme = ui::ThemeForeign::create(nullptr, nullptr);
    bool ok = true;
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window);
        ok = shot(window, out, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))) && ok;
    }
    theme->setDark(false);
    idle(window);
    return ok;
}

//! Median and 95th percentile of the frame intervals while the table scrolls through a
//! 100-row page.
void scrollFrames(QQuickWindow* window, const Table& t)
{
    auto* table = qobject_cast<QQuickItem*>(find(window, QStringLiteral("recordsTable")));
    if (!table)
        return;
    std::vector<qint64> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    const auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.push_back(now - last);
        last = now;
    });
    const double end = std::max(0.0, table->property("contentHeight").toDouble() - table->height());
    for (int step = 0; step <= 60; ++step) {
        table->setProperty("contentY", end * (step <= 30 ? step / 30.0 : (60 - step) / 30.0));
        nextFrame(window);
    }
    QObject::disconnect(conn);
    if (gaps.empty())
        return;
    std::sort(gaps.begin(), gaps.end());
    std::printf("walkthrough: scrolling %d rows: %zu frames, median %.2f ms, p95 %.2f ms\n",
                int(t.scope->rows().size()), gaps.size(), gaps[gaps.size() / 2] / 1e6,
                gaps[std::min(gaps.size() - 1, gaps.size() * 95 / 100)] / 1e6);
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
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
