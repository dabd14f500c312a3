// The autopilot page's tabs inside the cycle walkthrough, walked while a cycle waits on its
// model call, over forty more collections seeded on the backend stand-in before that cycle.

#include "tests/app/AutopilotTabsWalk.h"

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"
#include "features/autopilot/tabs/AutopilotQueueState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordChatsListState.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace pellum::test::walkthrough {

QQuickItem* shownUnder(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && child->width() > 0)
            return child;
        if (QQuickItem* found = shownUnder(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* shownIn(QQuickWindow* window, const QString& name)
{
    return shownUnder(window->contentItem(), name);
}

//! The visible items at the scene point \a at, the topmost first, as "type name" each: what
//! a press there meets. An item that clips keeps a point outside it from its children, as
//! it does for a press.
QString itemsAt(QQuickWindow* window, QPointF at)
{
    // In the order they are drawn: an item before its children, the children by z.
    QStringList drawn;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        const bool inside = item->contains(item->mapFromScene(at));
        if (item->clip() && !inside)
            return;
        if (inside)
            drawn << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + item->objectName();
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        for (QQuickItem* child : children)
            visit(child);
    };
    visit(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
    QStringList topmost;
    for (auto item = drawn.crbegin(); item != drawn.crend() && topmost.size() < 6; ++item)
        topmost << *item;
    return topmost.join(QStringLiteral(", "));
}

void clickMiddle(QQuickWindow* window, QQuickItem* item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

bool confirmPrompt(QQuickWindow* window)
{
    QQuickItem* confirm = nullptr;
    if (!spin([&] { return (confirm = shownIn(window, QStringLiteral("confirmButton"))) != nullptr; }, 20000))
        return fail("no confirmation was asked");
    idle(window);
    clickMiddle(window, confirm);
    if (!spin([&] { return shownIn(window, QStringLiteral("confirmButton")) == nullptr; }, 20000))
        return fail("the confirmation did not close");
    return true;
}

namespace tabs_walk {

constexpr int kSeeded = 40;
constexpr int kQueueDrafts = 30;
constexpr int kLargeRecords = 3000;

QString seededUid(int i)
{
    return QStringLiteral("tabs-walk-%1").arg(i, 2, 10, QLatin1Char('0'));
}

//! Long enough to be cut on every card and in the queue's title.
QString seededName(int i)
{
    return QStringLiteral("Deliveries, returns and warranty claims of the northern warehouses, season %1").arg(i + 1);
}

//! The first collection holds the queue's drafts, the third and fourth a few, the second
//! the many records; the rest one reviewed record each.
int seededDrafts(int i)
{
    return i == 0 ? kQueueDrafts : i == 2 ? 3 : i == 3 ? 2 : 0;
}

int seededRecords(int i)
{
    return i == 1 ? kLargeRecords : std::max(seededDrafts(i), 1);
}

autopilot::AutopilotPageState* pageIn(QQuickWindow* window)
{
    QQuickItem* tabs = find(window, QStringLiteral("autopilotTabs"));
    return tabs ? qobject_cast<autopilot::AutopilotPageState*>(tabs->property("page").value<QObject*>()) : nullptr;
}

autopilot::AutopilotQueueState* queueIn(QQuickWindow* window)
{
    QQuickItem* tabs = find(window, QStringLiteral("autopilotTabs"));
    return tabs ? qobject_cast<autopilot::AutopilotQueueState*>(tabs->property("queue").value<QObject*>()) : nullptr;
}

collection::CollectionScopeState* queueScopeIn(QQuickWindow* window)
{
    QQuickItem* panel = shownIn(window, QStringLiteral("draftsPanel"));
    return panel ? qobject_cast<collection::CollectionScopeState*>(panel->property("scopeState").value<QObject*>()) : nullptr;
}

//! The collection's rows on the backend as postgrest-js reads them; null when the read failed.
nlohmann::json recordsOnBackend(const QString& base, const QString& collection)
{
    const nlohmann::json read =
        readByPostgrestJs(base, {{{"table", "collection_records"}, {"eq", {{"collection", collection.toStdString()}}}}});
    return read.is_null() ? read : read[0];
}

bool reviewed(const nlohmann::json& row)
{
    const nlohmann::json& value = row.value("reviewed", nlohmann::json());
    return value.is_boolean() ? value.get<bool>() : value.is_number() && value.get<int>() != 0;
}

//! The watches of the agent row on the backend; null when the read failed.
nlohmann::json watchesOnBackend(const QString& base)
{
    const nlohmann::json read = readByPostgrestJs(base, {{{"table", "extraction_agents"}, {"eq", nlohmann::json::object()}}});
    if (read.is_null() || read[0].size() != 1)
        return nullptr;
    nlohmann::json watches = read[0][0].value("collections", nlohmann::json());
    if (watches.is_string())
        watches = nlohmann::json::parse(watches.get<std::string>(), nullptr, false);
    return watches.is_array() ? watches : nlohmann::json();
}

//! Whether \a watches hold an active watch of \a collection (one switched off stays, inactive).
bool watched(const nlohmann::json& watches, const QString& collection)
{
    for (const nlohmann::json& watch : watches)
        if (watch.value("collection", std::string()) == collection.toStdString())
            return watch.value("active", true);
    return false;
}

//! Clicks \a item once the window is idle and waits for the item named \a next to show;
//! null, having failed with \a what, when it does not.
QQuickItem* clickForNext(QQuickWindow* window, QQuickItem* item, const QString& next, const char* what)
{
    idle(window);
    clickMiddle(window, item);
    QQuickItem* shown = nullptr;
    if (!spin([&] { return (shown = shownIn(window, next)) != nullptr; }, 20000))
        return fail(what), nullptr;
    return shown;
}

//! The collection whose two drafts link to Anna's orders, already read by the cycles.
constexpr int kWithChats = 3;

//! The room and event ids of Anna's orders in this device's chat store; an empty room when
//! none is there.
std::pair<QString, QJsonArray> annaOrders()
{
    auto select = programDatabase().appConnection()()->select(
        "SELECT room_id, id FROM chat_events WHERE content LIKE ? ORDER BY server_ts LIMIT 2",
        {database::Value(QStringLiteral("%Anna Berg orders%"))});
    spin([&] { return select.isReady(); });
    if (select.hasError() || select.result().empty())
        return {};
    QJsonArray ids;
    for (const auto& row : select.result())
        ids.append(row.at(1).toQString());
    return {select.result()[0].at(0).toQString(), ids};
}

bool seedCollections(const QString& base)
{
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace");
    const auto [room, orders] = annaOrders();
    if (room.isEmpty())
        return fail("Anna's orders are not in this device's chat store");
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < kSeeded; ++i) {
        QJsonObject request{{QStringLiteral("organisation"), organisation},
                            {QStringLiteral("user"), *me},
                            {QStringLiteral("uid"), seededUid(i)},
                            {QStringLiteral("name"), seededName(i)},
                            {QStringLiteral("records"), seededRecords(i)},
                            {QStringLiteral("drafts"), seededDrafts(i)},
                            {QStringLiteral("files"), false},
                            {QStringLiteral("chats"), false}};
        if (i == kWithChats) {
            request.insert(QStringLiteral("room"), room);
            request.insert(QStringLiteral("draft_chats"), orders);
        }
        const QJsonObject seeded = homeserver(base, "POST", QStringLiteral("/__test/seed_collection"), request);
        if (seeded.value(QStringLiteral("collection")).toString() != seededUid(i))
            return fail("the backend stand-in did not seed a collection");
    }
    const qint64 seeding = took.restart();
    if (!waitFor(programCollections().sync()))
        return fail("the seeded collections were not synced");
    std::printf("walkthrough: %d collections seeded on the backend in %lld ms, synced in %lld ms\n", kSeeded, seeding,
                took.elapsed());
    return true;
}

//! The drafts tab lists every collection, those with drafts first, most first, then those
//! the autopilot is on for, then the rest; the tab's badge sums the drafts.
bool draftsInOrder(QQuickWindow* window, autopilot::AutopilotPageState* page)
{
    const QStringList order = page->draftsOrder();
    for (int i = 0; i < kSeeded; ++i)
        if (!order.contains(seededUid(i)))
            return fail("the drafts tab leaves a seeded collection out");
    int group = 0; // 0 with drafts, 1 on, 2 the rest
    int last = INT_MAX;
    int total = 0;
    for (const QString& uid : order) {
        const int count = page->unreviewedCount(uid);
        total += count;
        const int now = count > 0 ? 0 : page->isOn(uid) ? 1 : 2;
        if (now < group || (now == 0 && count > last))
            return std::printf("walkthrough: %s (%d drafts, on %d) comes too late in %s\n", qPrintable(uid), count,
                               int(page->isOn(uid)), qPrintable(order.join(u", "))),
                   fail("the drafts tab is out of order");
        group = now;
        last = now == 0 ? count : last;
    }
    if (order.value(0) != seededUid(0) || order.indexOf(seededUid(2)) > order.indexOf(seededUid(3)))
        return fail("the collections with most drafts do not lead the drafts tab");
    QQuickItem* badge = shownIn(window, QStringLiteral("draftsBadge"));
    const QString expected = total >= 100 ? QStringLiteral("99+") : QString::number(total);
    QString shown;
    if (badge)
        for (QQuickItem* child : badge->childItems())
            shown += child->property("text").toString();
    if (shown != expected)
        return std::printf("walkthrough: the badge shows \"%s\", %d drafts wait\n", qPrintable(shown), total),
               fail("the drafts tab's badge does not sum the drafts");
    std::printf("walkthrough: the drafts tab leads with %s, %s; its badge shows %s\n", qPrintable(order[0]),
                qPrintable(order[1]), qPrintable(shown));
    return true;
}

//! View all on the 30 drafts' card opens their queue beside the page, 25 of 30; a draft
//! opened in it and accepted steps on to the next one, and the backend holds it reviewed;
//! approve all, confirmed, closes the queue, and postgrest-js reads all 30 reviewed.
bool queueApproved(QQuickWindow* window, const QString& base, const QDir& out)
{
    const QString uid = seededUid(0);
    QQuickItem* card = shownIn(window, QStringLiteral("draftsCard_") + uid);
    QQuickItem* viewAll = shownUnder(card, QStringLiteral("draftsViewAll"));
    if (!viewAll)
        return fail("the 30 drafts' card offers no view all");
    idle(window);
    clickMiddle(window, viewAll);
    collection::CollectionScopeState* scope = nullptr;
    if (!spin([&] {
            scope = queueScopeIn(window);
            return scope && shownIn(window, QStringLiteral("draftsQueueList")) && scope->rowCount() == 25
                   && scope->totalCount() == kQueueDrafts;
        }, 30000))
        return std::printf("walkthrough: the queue shows %d of %d\n", scope ? scope->rowCount() : -1,
                           scope ? scope->totalCount() : -1),
               fail("view all opened no queue of 25 of the 30 drafts beside the page");
    std::printf("walkthrough: the queue beside the page shows 25 of 30\n");
    if (!shot(window, out, QStringLiteral("autopilot-tabs-queue")))
        return false;

    // The first row's draft, as a click on it opens it.
    autopilot::AutopilotQueueState* queue = queueIn(window);
    const QString first = scope->rows().empty() ? QString() : scope->rows().front().record.uid();
    if (!queue || first.isEmpty())
        return fail("the queue has no first draft");
    queue->openDraft(uid, scope, first);
    QQuickItem* accept = nullptr;
    if (!spin([&] {
            return (accept = shownUnder(shownIn(window, QStringLiteral("draftsQueueRecord")), QStringLiteral("reviewAccept")))
                   != nullptr;
        }, 30000))
        return fail("the draft opened in the queue offers no accept");
    if (!shot(window, out, QStringLiteral("autopilot-tabs-queue-draft")))
        return false;
    clickMiddle(window, accept);
    if (!spin([&] { return !queue->openDraftUid().isEmpty() && queue->openDraftUid() != first; }, 30000))
        return fail("accepting the draft did not step on to the next one");
    const auto isReviewed = [&](const QString& record) {
        const nlohmann::json rows = recordsOnBackend(base, uid);
        for (const nlohmann::json& row : rows)
            if (row.value("uid", std::string()) == record.toStdString())
                return reviewed(row);
        return false;
    };
    if (!spin([&] { return isReviewed(first); }, 30000))
        return fail("postgrest-js does not read the accepted draft reviewed");
    std::printf("walkthrough: the accepted draft is reviewed on the backend and the queue stepped on to %s\n",
                qPrintable(queue->openDraftUid()));

    queue->closeDraft(true);
    QQuickItem* approveAll = nullptr;
    if (!spin([&] { return (approveAll = shownIn(window, QStringLiteral("draftsQueueApproveAll"))) != nullptr; }, 20000))
        return fail("the queue's list offers no approve all");
    idle(window);
    clickMiddle(window, approveAll);
    if (!confirmPrompt(window))
        return false;
    if (!spin([&] { return !queue->hasQueue() && !shownIn(window, QStringLiteral("draftsQueueList")); }, 30000))
        return fail("approve all did not close the drained queue");
    const auto allReviewed = [&] {
        const nlohmann::json rows = recordsOnBackend(base, uid);
        return rows.is_array() && rows.size() == std::size_t(kQueueDrafts)
               && std::all_of(rows.begin(), rows.end(), reviewed);
    };
    if (!spin(allReviewed, 30000))
        return fail("postgrest-js does not read the 30 records reviewed after approve all");
    std::printf("walkthrough: approve all closed the queue; postgrest-js reads the 30 records reviewed\n");
    return true;
}

//! Reject all on the card of three drafts asks a reason; once the decline's hold passed
//! (the program's clock skipped past it), the backend holds none of them.
bool rejectedWithReason(QQuickWindow* window, autopilot::AutopilotPageState* page, const QString& base)
{
    const QString uid = seededUid(2);
    QQuickItem* rejectAll = shownUnder(shownIn(window, QStringLiteral("draftsCard_") + uid), QStringLiteral("draftsRejectAll"));
    if (!rejectAll)
        return fail("the three drafts' card offers no reject all");
    QQuickItem* reason =
        clickForNext(window, rejectAll, QStringLiteral("declineReason_not_needed"), "reject all asked no reason");
    if (!reason)
        return false;
    idle(window);
    clickMiddle(window, reason);
    if (!spin([&] { return page->unreviewedCount(uid) == 0; }, 20000))
        return fail("the rejected drafts still wait for review");
    const auto gone = [&] {
        const nlohmann::json rows = recordsOnBackend(base, uid);
        return rows.is_array() && std::all_of(rows.begin(), rows.end(), [](const nlohmann::json& row) {
                   return !row.value("deleted_on", nlohmann::json()).is_null();
               });
    };
    // Past the hold in which the decline could be undone, the sync after it sends it: the
    // program's clock skips the hold, once more when the sync had not been asked for yet.
    const auto skippedPastHold = [&](int limitMs) {
        walkClock().skip(collection::CollectionService::kSyncAfterDecline);
        return spin(gone, limitMs);
    };
    if (!skippedPastHold(3000) && !skippedPastHold(40000))
        return fail("postgrest-js still reads the rejected drafts");
    std::printf("walkthrough: reject all with a reason declined the 3 drafts on the backend\n");
    return true;
}

//! As a collection's settings open the autopilot on it: the collections tab scrolled to its
//! card, a tenth of the pane from the top (or at the pane's end), which flashes; asked again
//! while the page is shown, the card is scrolled to and flashes again. The card's switch
//! opens the set-up, whose confirm saves a watch of it, then switches it off at once.
bool aiReadsAndSwitch(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    const QString uid = seededUid(30);
    QQuickItem* tabs = find(window, QStringLiteral("autopilotTabs"));
    auto* host = tabs ? qobject_cast<autopilot::AutopilotHost*>(tabs->property("host").value<QObject*>()) : nullptr;
    if (!host)
        return fail("the tabs have no autopilot host");
    QQuickItem* card = nullptr;
    QQuickItem* pane = nullptr;
    double top = 0;
    double contentY = 0;
    const auto flashing = [&] {
        card = shownIn(window, QStringLiteral("collectionCard_") + uid);
        QQuickItem* flash = card ? card->findChild<QQuickItem*>(QStringLiteral("collectionCardFlash")) : nullptr;
        return flash && flash->property("flashing").toBool();
    };
    const auto scrolledTo = [&] {
        tabs = find(window, QStringLiteral("autopilotTabs"));
        pane = tabs ? qobject_cast<QQuickItem*>(tabs->property("pane").value<QObject*>()) : nullptr;
        // Made anew when the cards' order changes.
        card = shownIn(window, QStringLiteral("collectionCard_") + uid);
        if (!pane || !card)
            return false;
        top = card->mapToItem(pane, QPointF(0, 0)).y();
        contentY = pane->property("contentY").toDouble();
        const bool atEnd = std::abs(contentY - (pane->property("contentHeight").toDouble() - pane->height())) < 1;
        return std::abs(top - 0.1 * pane->height()) <= 2 || atEnd;
    };
    const auto shownAtTenth = [&](const char* when) {
        if (!spin(flashing, 30000))
            return std::printf("walkthrough: %s\n", when), fail("the collection's card does not flash");
        if (!spin(scrolledTo, 5000)) {
            autopilot::AutopilotPageState* page = pageIn(window);
            std::printf("walkthrough: %s: the card stands %.1f down a pane of %.1f scrolled to %.1f; the tabs wait to "
                        "scroll (%d) after %d frames; the page highlights \"%s\" on %s\n",
                        when, top, pane ? pane->height() : 0.0, contentY,
                        tabs ? int(tabs->property("scrollPending").toBool()) : -1,
                        tabs ? tabs->property("framesBeforeScroll").toInt() : -1,
                        qPrintable(page ? page->highlightCollection() : QString()),
                        qPrintable(page ? page->tab() : QString()));
            return fail("the card is not scrolled to a tenth of the pane");
        }
        std::printf("walkthrough: %s: the card stands %.1f down a pane of %.1f and flashes\n", when, top, pane->height());
        return true;
    };
    host->scrollTo(uid);
    program.router().go(QStringLiteral("/home/autopilot?tab=collections&entry=ai_reads&collection=") + uid);
    if (!shownAtTenth("opened from the collection's settings"))
        return false;
    if (!shotsBothThemes(window, out, QStringLiteral("autopilot-tabs-ai-reads")))
        return false;
    // Back at the top once the flash ended, the settings ask again.
    if (!spin([&] { return !flashing(); }, 10000))
        return fail("the card's flash does not end");
    pane->setProperty("contentY", 0.0);
    host->scrollTo(uid);
    if (!shownAtTenth("asked again while shown"))
        return false;

    const auto switchOf = [&] { return shownUnder(shownIn(window, QStringLiteral("collectionCard_") + uid),
                                                  QStringLiteral("collectionCardSwitch")); };
    QQuickItem* toggle = switchOf();
    if (!toggle)
        return fail("the card shows no switch");
    // The set-up dialog is a popup, not an item: the tabs make it as their child and it is
    // destroyed once closed.
    const auto setUpShown = [&] {
        QQuickItem* now = find(window, QStringLiteral("autopilotTabs"));
        QObject* dialog = now ? now->findChild<QObject*>(QStringLiteral("autopilotSetupDialog")) : nullptr;
        return dialog && dialog->property("visible").toBool();
    };
    autopilot::AutopilotPageState* page = pageIn(window);
    const qsizetype placeUnwatched = page ? page->collectionsOrder().indexOf(uid) : -1;
    if (placeUnwatched < 0)
        return fail("the collections tab does not list the collection");
    QQuickItem* confirm = clickForNext(window, toggle, QStringLiteral("setupConfirm"),
                                       "the switch of a collection the autopilot is off for opened no set-up");
    if (!confirm)
        return false;
    if (!setUpShown())
        return fail("the set-up opened from the card's switch is not shown as a dialog of the tabs");
    idle(window);
    clickMiddle(window, confirm);
    if (!spin([&] { return watched(watchesOnBackend(base), uid); }, 30000))
        return fail("postgrest-js reads no watch of the collection set up from its card");
    std::printf("walkthrough: the set-up from the card's switch is on the agent row\n");
    if (!spin([&] { return !setUpShown(); }, 20000))
        return fail("the set-up dialog did not close");
    // Watched now, the card moves up among the watched ones once the page has the saved
    // agent, which may come after the backend has the watch: a scroll before that would
    // stand where the card was and leave the card above the pane's view.
    qsizetype placeWatched = -1;
    if (!spin([&] {
            autopilot::AutopilotPageState* now = pageIn(window);
            placeWatched = now ? now->collectionsOrder().indexOf(uid) : -1;
            return placeWatched >= 0 && placeWatched < placeUnwatched;
        }, 20000))
        return std::printf("walkthrough: the collection stands %lld in the tabs' order, %lld before its set-up\n",
                           static_cast<long long>(placeWatched), static_cast<long long>(placeUnwatched)),
               fail("the card set up did not move up among the watched ones");
    // Scrolled to as the settings would.
    idle(window);
    host->scrollTo(uid);
    if (!spin(scrolledTo, 5000))
        return fail("the card set up was not scrolled to");
    idle(window);
    if (!spin([&] { return (toggle = switchOf()) && toggle->property("value").toBool(); }, 10000))
        return fail("the card set up does not show its switch on");
    // The cards about it may still be made and laid out after the scroll: the switch is
    // looked up again once the window is still, and pressed again while it still shows on.
    // A loaded machine may not have drawn the page since the set-up closed: each press waits
    // for a frame drawn after it was asked, which lays out what the press meets.
    idle(window);
    // A switch that is saving takes no press: only one that shows on and takes presses is
    // pressed again.
    const auto showsOff = [&] { QQuickItem* now = switchOf(); return now && !now->property("value").toBool(); };
    // A press lands only on a switch inside the pane's view; one that the page moved out of
    // it is scrolled to again first.
    const auto inView = [&] {
        if (!(toggle = switchOf()) || !pane)
            return false;
        const QPointF middle = toggle->mapToItem(pane, QPointF(toggle->width() / 2, toggle->height() / 2));
        return pane->contains(middle);
    };
    for (int press = 0; press < 3 && !showsOff(); ++press) {
        if (!nextFrame(window, 30000))
            return fail("the page drew no frame before the switch's press");
        if (!inView()) {
            std::printf("walkthrough: the card's switch is out of the pane's view; scrolled to it again\n");
            host->scrollTo(uid);
            if (!spin(scrolledTo, 5000) || !spin(inView, 5000))
                return fail("the card set up is not scrolled into the pane's view");
        }
        if (!(toggle = switchOf()))
            return fail("the card set up lost its switch");
        if (!toggle->isEnabled()) {
            spin(showsOff, 5000);
            continue;
        }
        if (press > 0) {
            const QPointF middle = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
            std::printf("walkthrough: the card's switch still shows on after a press; pressed again (under the "
                        "press: %s)\n",
                        qPrintable(itemsAt(window, middle)));
        }
        clickMiddle(window, toggle);
        if (spin(showsOff, 5000))
            break;
        idle(window);
    }
    if (!spin([&] {
            const nlohmann::json watches = watchesOnBackend(base);
            return watches.is_array() && !watched(watches, uid);
        }, 30000))
        return fail("switching the card off left its watch active on the agent row");
    std::printf("walkthrough: the card's switch turned the collection off on the agent row\n");
    return true;
}

//! A draft linked to Anna's orders opens in its queue beside the chats it came from, the
//! panel at the default width plus the chats' 380, with Anna's order in the chats.
bool draftBesideItsChats(QQuickWindow* window, const QJsonArray& orders, const QDir& out)
{
    autopilot::AutopilotQueueState* queue = queueIn(window);
    if (!queue)
        return fail("the drafts tab has no queue");
    const QString uid = seededUid(kWithChats);
    queue->openDrafts(uid);
    collection::CollectionScopeState* scope = nullptr;
    if (!spin([&] { return (scope = queueScopeIn(window)) && scope->rowCount() == 2; }, 20000))
        return fail("the queue of the drafts linked to Anna's orders does not list them");
    queue->openDraft(uid, scope, scope->rows().front().record.uid());
    QQuickItem* both = nullptr;
    QQuickItem* record = nullptr;
    collection::RecordChatsListState* chats = nullptr;
    const auto besideWithOrder = [&] {
        both = shownIn(window, QStringLiteral("draftsQueueSideBySide"));
        record = shownUnder(both, QStringLiteral("draftsQueueRecord"));
        QQuickItem* list = shownUnder(shownUnder(both, QStringLiteral("draftsQueueChats")), QStringLiteral("recordChatsList"));
        chats = list ? qobject_cast<collection::RecordChatsListState*>(list->property("listState").value<QObject*>()) : nullptr;
        if (!record || !chats || !chats->loaded())
            return false;
        const QStringList shown = chats->shownIds();
        return std::all_of(orders.begin(), orders.end(), [&](const QJsonValue& id) { return shown.contains(id.toString()); });
    };
    const bool beside = spin(besideWithOrder, 30000);
    const double expected = std::clamp(std::max(0.45 * queue->availableWidth(), 420.0) + 380, 800.0, queue->availableWidth());
    const bool dual = queue->dualPane() && std::abs(queue->panelWidth() - expected) < 1;
    if (beside && dual) {
        shotsBothThemes(window, out, QStringLiteral("autopilot-tabs-draft-with-chats"));
    }
    std::printf("walkthrough: the draft stands beside its chats (%d: both %d, record %d, chats %d, loaded %d, %d shown) in a "
                "panel %.0f wide of %.0f (dual %d)\n",
                int(beside), both != nullptr, record != nullptr, chats != nullptr, chats && chats->loaded(),
                chats ? int(chats->shownIds().size()) : -1, queue->panelWidth(), queue->availableWidth(), int(queue->dualPane()));
    queue->closeQueue();
    idle(window);
    if (!beside)
        return fail("the draft linked to Anna's orders does not stand beside chats that show her order");
    if (!dual)
        return fail("the panel of a draft beside its chats is not the default width plus the chats'");
    return true;
}

//! The first card of \a tab in a narrow window, shot in both themes once it stands inside
//! the page's edge.
bool narrowCardsShot(QQuickWindow* window, const QString& tab, const QDir& out)
{
    autopilot::AutopilotPageState* page = pageIn(window);
    if (!page)
        return fail("the autopilot page has no state");
    page->selectTab(tab);
    const QString prefix = tab == QStringLiteral("drafts") ? QStringLiteral("draftsCard_") : QStringLiteral("collectionCard_");
    const QString first = tab == QStringLiteral("drafts") ? page->draftsOrder().value(0) : page->collectionsOrder().value(0);
    QQuickItem* card = nullptr;
    if (!spin([&] { return (card = shownIn(window, prefix + first)) != nullptr; }, 20000))
        return fail("the narrow page shows no card");
    idle(window);
    const double end = card->mapToScene(QPointF(card->width(), 0)).x();
    if (end > window->width() + 0.5)
        return std::printf("walkthrough: the %s card ends at %.0f of %d\n", qPrintable(first), end, window->width()),
               fail("a card runs past the narrow page's edge");
    return shotsBothThemes(window, out, QStringLiteral("autopilot-tabs-%1-narrow").arg(tab));
}

//! At 560 wide the queue is a page of its own.
bool queueAsPage(QQuickWindow* window, const QDir& out)
{
    autopilot::AutopilotQueueState* queue = queueIn(window);
    if (!queue)
        return fail("the drafts tab has no queue");
    const QSize wide = window->size();
    window->resize(560, wide.height());
    queue->openDrafts(seededUid(3));
    const bool page = spin([&] { return queue->pageShown() && shownIn(window, QStringLiteral("draftsQueuePage")); }, 20000);
    // The queue's own back control is the page's one.
    const bool oneBack = page && shownIn(window, QStringLiteral("draftsQueueBack"))
                         && !shownIn(window, QStringLiteral("shellPageBack"));
    if (page) {
        shotsBothThemes(window, out, QStringLiteral("autopilot-tabs-queue-page-narrow"));
    }
    queue->closeQueue();
    // The drafts and collection cards of a page beside the sidebar, 560 wide.
    const bool cards = page && oneBack && narrowCardsShot(window, QStringLiteral("drafts"), out)
                       && narrowCardsShot(window, QStringLiteral("collections"), out);
    // Back on the tab the route names, as the steps after this one found it.
    if (autopilot::AutopilotPageState* state = pageIn(window))
        state->selectTab(QStringLiteral("drafts"));
    window->resize(wide);
    idle(window);
    if (!page)
        return fail("the queue is not a page of its own at 560 wide");
    if (!oneBack)
        return fail("the queue's page does not bring exactly its own back control");
    if (!cards)
        return false;
    std::printf("walkthrough: at 560 wide the queue is a page of its own and the cards keep inside the page\n");
    return true;
}

} // namespace tabs_walk

bool seedTabsCollections(const QString& base)
{
    return tabs_walk::seedCollections(base);
}

bool autopilotTabsRun(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    using namespace tabs_walk;
    program.router().go(QStringLiteral("/home/chats"));
    program.router().go(QStringLiteral("/home/autopilot?tab=drafts"));
    autopilot::AutopilotPageState* page = nullptr;
    if (!spin([&] {
            page = pageIn(window);
            return page && page->unreviewedCount(seededUid(0)) == kQueueDrafts && page->unreviewedCount(seededUid(2)) == 3
                   && page->unreviewedCount(seededUid(3)) == 2
                   && shownIn(window, QStringLiteral("draftsCard_") + seededUid(0));
        }, 60000))
        return fail("the drafts tab does not count the seeded drafts");
    if (!draftsInOrder(window, page))
        return false;
    if (!shotsBothThemes(window, out, QStringLiteral("autopilot-tabs-drafts")) || !queueApproved(window, base, out)
        || !rejectedWithReason(window, page, base) || !draftBesideItsChats(window, annaOrders().second, out) || !queueAsPage(window, out))
        return false;
    return aiReadsAndSwitch(window, program, base, out);
}

} // namespace pellum::test::walkthrough
