// The chat list through the real program against the local stand-ins: a new user signs in
// and reaches the chat home; a simulated phone with 200 chats is linked through the
// bridge stand-in and its chats arrive in the list (names, previews, times, unread
// counters); a message from the phone moves its chat to the top; then the list is flung
// from its top to its end and back, with the frame times printed and every row that comes
// to rest on screen checked to show its room, not the placeholder. Last, Ctrl+K opens the
// global search over the list: the moved chat's contact lists its direct chat first, scope
// Chat shows it in sections, and opening that result closes the search and lands in the
// chat; at 480 wide the search is a page with a back button. Once the phone names the
// contact in a message, that message follows the shared groups and opens its chat at it;
// over 2,000 records seeded on the backend, a record's name opens it beside its collection
// and a word every record holds grows the list when it is scrolled to its end.
// Usage: chat_list_walkthrough [out-dir]
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/collection/views/RecordViewState.h"
#include "features/search/GlobalSearchState.h"
#include "services/collection/service/CollectionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatService.h"
#include "core/themes/Theme.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)

using namespace pellum;

namespace {

using namespace test::walkthrough;

constexpr int kChats = 200;

chat::ChatListController* listController(QQuickWindow* window)
{
    QQuickItem* list = find(window, QStringLiteral("chatListView"));
    return list ? qobject_cast<chat::ChatListController*>(list->property("model").value<QObject*>()) : nullptr;
}

//! Starts a QR login for the program's user through the provisioning API and lets the
//! simulated phone (of \a chats chats) scan it.
bool linkPhone(const QString& hs)
{
    return linkSimulatedPhone(hs, {{QStringLiteral("contacts"), 260}, {QStringLiteral("chats"), kChats},
                                   {QStringLiteral("seed"), 7}, {QStringLiteral("messages"), 6}},
                              {{QStringLiteral("import_batch"), 40}, {QStringLiteral("import_pace_ms"), 300}});
}

//! The delegates of the list that lie wholly inside its viewport.
std::vector<QQuickItem*> rowsOnScreen(QQuickItem* list)
{
    std::vector<QQuickItem*> rows;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    const double top = list->property("contentY").toDouble();
    const double bottom = top + list->height();
    for (QQuickItem* child : content->childItems()) {
        if (!child->isVisible() || !child->property("roomId").isValid())
            continue;
        if (child->y() >= top && child->y() + child->height() <= bottom)
            rows.push_back(child);
    }
    return rows;
}

bool allLoaded(QQuickItem* list)
{
    const auto rows = rowsOnScreen(list);
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](QQuickItem* r) { return r->property("loaded").toBool(); });
}

struct FlingReport
{
    std::vector<double> frameMs;
    int rests = 0;
    int restsWithPlaceholders = 0;
};

//! Flings towards \a down until the list reaches that end, checking each rest.
void flingToEnd(QQuickItem* list, bool down, FlingReport& report)
{
    const char* atEnd = down ? "atYEnd" : "atYBeginning";
    for (int flings = 0; flings < 60 && !list->property(atEnd).toBool(); ++flings) {
        QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, down ? -6000.0 : 6000.0));
        spin([list] { return !list->property("moving").toBool(); }, 10000);
        ++report.rests;
        // Rows that come to rest must show their rooms once the hydration has run.
        if (!spin([list] { return allLoaded(list); }, 2000))
            ++report.restsWithPlaceholders;
    }
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

//! At 480 wide Ctrl+K opens the search as a page of its own, whose back button closes it.
bool searchIsAPageWhenNarrow(QQuickWindow* window, const QDir& out)
{
    const QSize wide = window->size();
    window->resize(480, wide.height());
    const auto shownNamed = [&](const char* name) {
        QQuickItem* item = find(window, QString::fromLatin1(name));
        return item && item->isVisible() && item->width() > 0 ? item : nullptr;
    };
    idle(window);
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    QQuickItem* back = nullptr;
    bool paged = false;
    if (spin([&] { return (back = shownNamed("globalSearchBack")) != nullptr; }, 10000)) {
        paged = shownNamed("globalSearchClose") == nullptr;
        idle(window);
        shotsBothThemes(window, out, QStringLiteral("chat-list-6-search-narrow"));
        QTest::mouseClick(window, Qt::LeftButton, {}, back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    }
    const bool closed = spin([&] { return find(window, QStringLiteral("globalSearch")) == nullptr; }, 10000);
    window->resize(wide);
    if (!back || !paged)
        return fail("at 480 wide the search is not a page with a back button");
    if (!closed)
        return fail("the search page's back button did not close it");
    std::printf("walkthrough: at 480 wide the search is a page; its back button closed it\n");
    return true;
}

//! Ctrl+K, \a name typed into the search, and its first result opened: the direct chat
//! \a roomId, in which the program lands once the search has closed.
bool searchOpensTheChat(QQuickWindow* window, app::Program& program, const QString& name, const QString& roomId,
                        const QDir& out)
{
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    if (!appears(window, QStringLiteral("globalSearchField")))
        return fail("Ctrl+K did not open the global search");
    const bool dialog = find(window, QStringLiteral("globalSearchClose")) != nullptr;
    std::printf("walkthrough: the search opened as a %s\n", dialog ? "dialog" : "page");
    QQuickItem* screen = find(window, QStringLiteral("globalSearch"));
    auto* state = screen ? qobject_cast<search::GlobalSearchState*>(screen->property("state").value<QObject*>()) : nullptr;
    if (!state)
        return fail("the search has no state");
    find(window, QStringLiteral("globalSearchField"))->setProperty("text", name);
    if (!spin([&] { return state->phase() == QLatin1String("results"); }, 15000))
        return fail("searching a contact's name found nothing");
    const QVariantMap first = state->results().front().toMap();
    std::printf("walkthrough: searching \"%s\" gave %lld results, first a %s \"%s\"\n", qPrintable(name),
                static_cast<long long>(state->results().size()), qPrintable(first.value("kind").toString()),
                qPrintable(first.value("title").toString()));
    if (first.value("kind").toString() != QLatin1String("chat") || first.value("title").toString() != name)
        return fail("the contact's direct chat is not the first result");
    QStringList kinds;
    for (const QVariant& row : state->results())
        kinds << row.toMap().value("kind").toString();
    std::printf("walkthrough: the results' kinds in order: %s\n", qPrintable(kinds.join(u", ")));
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("chat-list-4-search")))
        return false;

    // Scope Chat: the same search in sections, each under its header.
    QQuickItem* chip = find(window, QStringLiteral("globalSearchScope_chat"));
    if (!chip)
        return fail("the search shows no chat scope");
    QTest::mouseClick(window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    const auto headed = [&] {
        if (state->phase() != QLatin1String("results") || state->results().isEmpty())
            return false;
        const QVariantMap top = state->results().front().toMap();
        QQuickItem* header = find(window, QStringLiteral("globalSearchHeader_") + top.value("kind").toString());
        return top.value("header").toBool() && header && header->isVisible() && header->height() > 0;
    };
    if (!spin(headed, 15000))
        return fail("scope Chat shows its results without a section header");
    int headers = 0;
    for (const QVariant& row : state->results())
        headers += row.toMap().value("header").toBool() ? 1 : 0;
    std::printf("walkthrough: scope Chat lists %lld results in %d sections\n",
                static_cast<long long>(state->results().size()), headers);
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("chat-list-5-search-chats")))
        return false;
    QMetaObject::invokeMethod(screen, "open", Q_ARG(QVariant, 0));
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat/") + roomId; }, 10000))
        return fail("opening the direct chat from the search did not land in it");
    if (!spin([&] { return find(window, QStringLiteral("globalSearch")) == nullptr; }, 5000))
        return fail("the search stayed open after a result was opened");
    return searchIsAPageWhenNarrow(window, out);
}

//! Ctrl+K with \a query typed: the search's screen and state once it shows results for it.
search::GlobalSearchState* searchFor(QQuickWindow* window, const QString& query, QQuickItem** screen)
{
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    if (!appears(window, QStringLiteral("globalSearchField")))
        return fail("Ctrl+K did not open the global search"), nullptr;
    *screen = find(window, QStringLiteral("globalSearch"));
    auto* state = *screen ? qobject_cast<search::GlobalSearchState*>((*screen)->property("state").value<QObject*>()) : nullptr;
    if (!state)
        return fail("the search has no state"), nullptr;
    find(window, QStringLiteral("globalSearchField"))->setProperty("text", query);
    if (!spin([&] { return state->query() == query && state->phase() == QLatin1String("results"); }, 15000))
        return std::printf("walkthrough: searching \"%s\" ends in \"%s\"\n", qPrintable(query), qPrintable(state->phase())),
               fail("the search found nothing"), nullptr;
    return state;
}

QStringList kindsOf(const search::GlobalSearchState* state)
{
    QStringList kinds;
    for (const QVariant& row : state->results())
        kinds << row.toMap().value("kind").toString();
    return kinds;
}

//! Opens row \a row of the search on \a screen; true once the search has closed.
bool openRow(QQuickWindow* window, QQuickItem* screen, qsizetype row)
{
    QMetaObject::invokeMethod(screen, "open", Q_ARG(QVariant, int(row)));
    return spin([&] { return find(window, QStringLiteral("globalSearch")) == nullptr; }, 5000)
           || fail("the search stayed open after a result was opened");
}

//! Searches \a query again until its results hold one of \a kind, as the data the search
//! reads arrives; the state with the search left open, or null after \a limitMs.
search::GlobalSearchState* searchUntil(QQuickWindow* window, const QString& query, const QString& kind,
                                       QQuickItem** screen, int limitMs)
{
    search::GlobalSearchState* state = nullptr;
    const auto holds = [&] {
        state = searchFor(window, query, screen);
        if (state && kindsOf(state).contains(kind))
            return true;
        QTest::keyClick(window, Qt::Key_Escape);
        spin([&] { return find(window, QStringLiteral("globalSearch")) == nullptr; }, 5000);
        return false;
    };
    return spin(holds, limitMs) ? state : nullptr;
}

//! Once the contact \a name is named in a message of the chat \a roomId, the name lists
//! the direct chat first, then the groups shared with the contact, then the message, which
//! opens its chat at that message.
bool searchListsTheMessageLastAndOpensIt(QQuickWindow* window, app::Program& program, const QString& hs,
                                         const QString& name, const QString& roomId, const QDir& out)
{
    const QJsonObject said = homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                                        {{QStringLiteral("contact"), name},
                                         {QStringLiteral("text"), QStringLiteral("Ask %1 about the blue tiles").arg(name)}});
    if (said.value(QStringLiteral("room_id")).toString() != roomId)
        return fail("the phone did not say the contact's name in the direct chat");
    QQuickItem* screen = nullptr;
    search::GlobalSearchState* state = searchUntil(window, name, QStringLiteral("message"), &screen, 30000);
    if (!state)
        return fail("the message naming the contact is not found");
    const QStringList kinds = kindsOf(state);
    std::printf("walkthrough: \"%s\" now lists %s\n", qPrintable(name), qPrintable(kinds.join(u", ")));
    const qsizetype message = kinds.indexOf(QStringLiteral("message"));
    const qsizetype group = kinds.indexOf(QStringLiteral("commonGroup"));
    if (kinds.value(0) != QLatin1String("chat") || group < 1 || group > message
        || kinds.lastIndexOf(QStringLiteral("commonGroup")) > message || kinds.lastIndexOf(QStringLiteral("chat")) > group)
        return fail("the direct chat, the shared groups and the message are not in that order");
    // The message's excerpt with the name highlighted.
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("chat-list-6-search-message")))
        return false;
    if (!openRow(window, screen, message))
        return false;
    const QString at = QStringLiteral("/home/chat/") + roomId;
    if (!spin([&] { return program.router().location().startsWith(at) && program.router().location().contains(u"event="); },
              10000))
        return std::printf("walkthrough: at %s\n", qPrintable(program.router().location())),
               fail("the message did not open its chat at that message");
    std::printf("walkthrough: the message opened %s\n", qPrintable(program.router().location()));
    return true;
}

//! Over a collection of 2,000 records seeded on the backend, a record's name opens the
//! collection with the record in the side panel, and "order", which every record holds,
//! grows the list of scope Collections when it is scrolled to its end.
bool searchOpensARecordAndPages(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const QString collection = QStringLiteral("search-walk-orders");
    const QJsonObject seeded = homeserver(base, "POST", QStringLiteral("/__test/seed_collection"),
                                          {{QStringLiteral("organisation"), organisation},
                                           {QStringLiteral("user"), me.value_or(QString())},
                                           {QStringLiteral("uid"), collection},
                                           {QStringLiteral("name"), QStringLiteral("Tile orders of the northern shops")},
                                           {QStringLiteral("records"), 2000},
                                           {QStringLiteral("files"), false},
                                           {QStringLiteral("chats"), false}});
    if (seeded.value(QStringLiteral("collection")).toString() != collection)
        return fail("the backend stand-in did not seed the collection");
    if (!waitFor(programCollections().sync()))
        return fail("the seeded records were not synced");
    // The seed names its n-th record, counted from 1, "<word> <word> order n".
    const int n = 1234;
    const QString record =
        collection + QStringLiteral("-r%1").arg(seeded.value(QStringLiteral("first_seq_no")).toInt() + n - 1);
    QQuickItem* screen = nullptr;
    search::GlobalSearchState* state =
        searchUntil(window, QStringLiteral("order %1").arg(n), QStringLiteral("record"), &screen, 30000);
    if (!state)
        return fail("the record's name finds no record");
    const qsizetype row = kindsOf(state).indexOf(QStringLiteral("record"));
    std::printf("walkthrough: \"order %d\" finds the record \"%s\"\n", n,
                qPrintable(state->results()[row].toMap().value("title").toString()));
    if (!openRow(window, screen, row))
        return false;
    if (!spin([&] { return program.router().location().contains(QStringLiteral("recordId=") + record); }, 10000))
        return std::printf("walkthrough: at %s\n", qPrintable(program.router().location())),
               fail("the record did not open in its collection");
    const auto shownBeside = [&] {
        QQuickItem* item = find(window, QStringLiteral("recordView"));
        auto* view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
        return view && view->loaded() && view->recordUid() == record;
    };
    if (!spin(shownBeside, 30000))
        return fail("the record is not shown beside its collection");
    std::printf("walkthrough: the record opened %s\n", qPrintable(program.router().location()));
    idle(window);
    if (!shot(window, out, QStringLiteral("chat-list-7-search-record")))
        return false;

    if (!(state = searchFor(window, QStringLiteral("order"), &screen)))
        return false;
    QQuickItem* chip = find(window, QStringLiteral("globalSearchScope_collections"));
    if (!chip)
        return fail("the search shows no collections scope");
    QTest::mouseClick(window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    if (!spin([&] { return state->scopeName() == QLatin1String("collections") && state->phase() == QLatin1String("results")
                           && !state->loading(); }, 15000))
        return fail("scope Collections shows no results");
    const qsizetype first = state->results().size();
    QQuickItem* list = find(window, QStringLiteral("globalSearchResults"));
    if (!list)
        return fail("the search has no result list");
    const auto grown = [&] {
        list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
        return state->results().size() > first;
    };
    if (!spin(grown, 15000))
        return std::printf("walkthrough: %lld results\n", static_cast<long long>(first)),
               fail("scrolling to the end did not grow the list");
    std::printf("walkthrough: scrolled to its end, the list of \"order\" grew from %lld to %lld results\n",
                static_cast<long long>(first), static_cast<long long>(state->results().size()));
    QTest::keyClick(window, Qt::Key_Escape);
    return spin([&] { return find(window, QStringLiteral("globalSearch")) == nullptr; }, 5000)
           || fail("Escape did not close the search");
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("cleo.list@example.com"), QStringLiteral("cleo list"),
                           QStringLiteral("cleo_list")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    if (!appears(window, QStringLiteral("chatListView")))
        return fail("the chat home shows no chat list");
    chat::ChatListController* controller = listController(window);
    if (!controller)
        return fail("the chat list has no controller");
    if (!linkPhone(hs))
        return false;
    // The management room and the network's space come with the portal rooms.
    if (!spin([&] { return controller->length() >= kChats; }, 120000))
        return fail("the linked phone's chats did not arrive in the list");
    QQuickItem* list = find(window, QStringLiteral("chatListView"));
    if (!spin([&] { return allLoaded(list); }, 10000))
        return fail("the rows on screen did not show their rooms");
    std::printf("walkthrough: %d chats in the list\n", controller->length());
    idle(window);
    if (!shot(window, out, QStringLiteral("chat-list-1-arrived")))
        return false;
    // The chat home in the dark theme too: the list's previews and the welcome beside it.
    themes::Theme* theme = windowTheme(window);
    theme->setDark(true);
    const bool darkShot = shot(window, out, QStringLiteral("chat-list-1-arrived-dark"));
    theme->setDark(false);
    if (!darkShot)
        return false;

    // A message from the phone in a chat further down moves that chat to the top.
    QString moved;
    QString movedTitle;
    for (int row = 8; row < 30 && moved.isEmpty(); ++row) {
        const QString title = controller->data(controller->index(row), chat::ChatListController::TitleRole).toString();
        movedTitle = title;
        const QJsonObject said = homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                                            {{QStringLiteral("contact"), title},
                                             {QStringLiteral("text"), QStringLiteral("Moved to the top")}});
        moved = said.value(QStringLiteral("room_id")).toString();
    }
    if (moved.isEmpty())
        return fail("no chat near the top of the list is a contact's direct chat");
    if (!spin([&] { return controller->idAt(0) == moved; }, 30000))
        return fail("the chat with the new message did not move to the top");
    if (!spin([&] { return allLoaded(list); }, 5000))
        return fail("the moved chat's row did not show its room");
    idle(window);
    std::printf("walkthrough: %s moved to the top\n", qPrintable(moved));
    if (!shot(window, out, QStringLiteral("chat-list-2-moved")))
        return false;

    FlingReport report;
    // Frames are swapped on the render thread: the time is taken there, and whether the
    // list moves is read from a flag the UI thread keeps.
    std::mutex frameLock;
    std::atomic<bool> moving = false;
    std::vector<double> frameMs;
    auto last = std::chrono::steady_clock::now();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, list, [&] { moving = list->property("moving").toBool(); });
    poll.start(1);
    const auto frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(frameLock);
        if (moving)
            frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }, Qt::DirectConnection);
    flingToEnd(list, true, report);
    const bool reachedEnd = list->property("atYEnd").toBool();
    if (reachedEnd && !shot(window, out, QStringLiteral("chat-list-3-flung-to-end")))
        return false;
    flingToEnd(list, false, report);
    QObject::disconnect(frames);
    poll.stop();
    {
        std::lock_guard lock(frameLock);
        report.frameMs = frameMs;
    }
    std::printf("walkthrough: fling over %d rows: %zu frames while moving, median %.1f ms, p95 %.1f ms, worst %.1f ms; "
                "%d rests, %d with a placeholder left after 2 s\n",
                controller->length(), report.frameMs.size(), percentile(report.frameMs, 0.5),
                percentile(report.frameMs, 0.95), percentile(report.frameMs, 1.0), report.rests,
                report.restsWithPlaceholders);
    if (!reachedEnd)
        return fail("the flings did not reach the end of the list");
    if (report.restsWithPlaceholders > 0)
        return fail("a row stayed a placeholder on screen after the list came to rest");
    return searchOpensTheChat(window, program, movedTitle, moved, out)
           && searchListsTheMessageLastAndOpensIt(window, program, hs, movedTitle, moved, out)
           && searchOpensARecordAndPages(window, program, base, out);
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 280000}});
}
