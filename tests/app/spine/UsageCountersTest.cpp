// The program's one usage object behind the screens' usage interfaces: each member of the
// chat list's, the composer's, the message views', the collection screens', the record
// view's and the chat windows' counts lands on its key in the usage service.
#include "app/bindings/UsageCounters.h"

#include "services/analytics/service/ChatUsageService.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "tests/services/analytics/MemoryUsageSettings.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pellum::test::usage_counters_test {

// One scenario: act drives a newly built counters object, and expected pairs a key with the amount
// it must reach. A pair with 0 states that the key must stay uncounted, as
// group_messaged_distinct_count does when the message goes to a direct chat.
struct Case
{
    const char* name;
    std::function<void(app::UsageCounters&)> act;
    std::vector<std::pair<QString, std::int64_t>> expected;
};

// The unread number decides only whether opening the room counts as opening an unread chat: a room
// with 2 unread messages adds 1 to unread_chat_opened_count, not 2.
chat::ChatRoom room(const QString& id, const QString& type, std::int64_t unread)
{
    chat::ChatRoom::Fields fields;
    fields.type = type;
    fields.unreadCount = unread;
    return chat::ChatRoom(id, fields);
}

// The event's own room, !from, differs from the room it is forwarded to, which the forwarding case
// passes separately.
chat::ChatEvent event(chat::ChatContentType type)
{
    chat::ChatEvent::Fields fields;
    fields.id = QStringLiteral("$e");
    fields.roomId = QStringLiteral("!from");
    fields.contentType = type;
    return chat::ChatEvent(fields);
}

// A table of short scenarios. They share no state, because the loop builds new settings, a new
// service and new counters for each one.
TEST(UsageCounters, EveryScreenCountsItsKeyInTheUsageService)
{
    const std::vector<Case> cases = {
        {"an unreadable message shown", [](app::UsageCounters& u) { u.count(chat::ChatUsageCount::unavailableMessageShown); },
         {{"unavailable_shown_count", 1}}},
        {"a long press", [](app::UsageCounters& u) { u.count(chat::ChatUsageCount::chatLongPress); },
         {{"chat_long_press_count", 1}}},
        {"files dropped on the composer", [](app::UsageCounters& u) { u.count(chatui::ComposerUsageCount::dragDrop, 3); },
         {{"drag_drop_count", 3}}},
        {"a text sent in a direct chat",
         [](app::UsageCounters& u) { u.messagesSent("!dm", true, "text", 1, true, false, true); },
         {{"message_sent_count", 1}, {"text_sent_count", 1}, {"reply_sent_count", 1}, {"link_preview_sent_count", 1},
          {"dm_messaged_distinct_count", 1}, {"group_messaged_distinct_count", 0}}},
        {"a decline undone", [](app::UsageCounters& u) { u.countCollection(collection::CollectionUsageCount::declineUndone); },
         {{"decline_undone_count", 1}}},
        {"records deleted", [](app::UsageCounters& u) { u.countCollectionBy(collection::CollectionUsageCount::recordDeleted, 4); },
         {{"record_deleted_count", 4}}},
        {"a filter added and taken off at once",
         [](app::UsageCounters& u) {
             // Taking the filter off right after adding it counts twice on the removal side: once
             // as a removal and once as a quick one.
             u.filterChanged("f1", true);
             u.filterChanged("f1", false);
         },
         {{"filter_added_count", 1}, {"filter_removed_count", 1}, {"filter_removed_quick_count", 1}}},
        {"records opened in the record view",
         [](app::UsageCounters& u) {
             u.count(QStringLiteral("recordOpen"));
             // A distinct counter remembers ids instead of adding up calls, so r1, r1 and r2 come
             // to 2.
             u.count(QStringLiteral("recordOpenedDistinct"), QStringLiteral("r1"));
             u.count(QStringLiteral("recordOpenedDistinct"), QStringLiteral("r1"));
             u.count(QStringLiteral("recordOpenedDistinct"), QStringLiteral("r2"));
             u.count(QStringLiteral("recordSaved"), QStringLiteral("manual"));   // no counter of that name
         },
         {{"record_open_count", 1}, {"record_opened_distinct_count", 2}}},
        {"the chat window's counters by name",
         [](app::UsageCounters& u) {
             const chatui::ChatWindowUsage window = u.windowUsage();
             // Several names may share a key: askAiMessage and askAi both land on ask_ai_count,
             // which therefore reaches 2. A name without a counter is ignored without an error.
             window.count(QStringLiteral("olderHistoryLoad"));
             window.count(QStringLiteral("askAiMessage"));
             window.count(QStringLiteral("askAi"));
             window.count(QStringLiteral("delete"));
             window.count(QStringLiteral("noSuchCounter"));
         },
         {{"older_history_load_count", 1}, {"ask_ai_count", 2}, {"delete_count", 1}}},
        {"a chat opened from the list and closed",
         [](app::UsageCounters& u) {
             // The origin is announced before the window opens the chat, so that the opening can
             // also be counted under chat_opened_from_list_count.
             u.openingChat(QStringLiteral("list"));
             const chatui::ChatWindowUsage window = u.windowUsage();
             window.chatOpened(room("!dm", "direct", 2));
             window.chatClosed("!dm");
         },
         {{"chat_open_count", 1}, {"chat_opened_from_list_count", 1}, {"dm_opened_distinct_count", 1},
          {"unread_chat_opened_count", 1}}},
        {"a picture forwarded to a group",
         [](app::UsageCounters& u) { u.windowUsage().messageForwarded(room("!g", "group", 0), event(chat::ChatContentType::image)); },
         {{"message_sent_count", 1}, {"forward_count", 1}, {"photo_video_sent_count", 1}, {"group_messaged_distinct_count", 1}}},
        {"the global search typed in and a result opened",
         [](app::UsageCounters& u) {
             // The argument selects how the search was opened; false lands on
             // search_button_opened_count. Closing the search adds no key of its own.
             u.searchOpened(false);
             u.searchTyped();
             u.searchResultOpened();
             u.searchClosed();
         },
         {{"search_button_opened_count", 1}, {"search_typed_count", 1}, {"search_result_opened_count", 1}}},
    };
    for (const Case& c : cases) {
        analytics::ChatUsagePorts ports;
        auto settings = std::make_shared<MemoryUsageSettings>();
        ports.settings = settings;
        // Tracked events are dropped and answered with a finished future, so counting never waits
        // for a delivery.
        ports.track = [](analytics::AnalyticsEvent, analytics::AnalyticsProperties) { return Future<bool>::ready(true); };
        analytics::ChatUsageService service(std::move(ports));
        await(service.initialize());
        // The counters get the service through a function that refers to the local above, so the
        // service has to be declared first and thus outlives them.
        app::UsageCounters counters([&service]() -> analytics::ChatUsageService& { return service; });
        c.act(counters);
        // This has to stop the test on failure, since the next line dereferences the first day.
        ASSERT_EQ(service.days().size(), 1u) << c.name;
        const analytics::UsageDay& day = service.days().begin()->second;
        for (const auto& [key, value] : c.expected) {
            // A distinct key holds a collection of ids and is measured by its size; any other key
            // holds a plain number. A key that was never touched reads as 0.
            const std::int64_t counted = day.distinct.contains(key) ? day.distinct.value(key).size() : day.counts.value(key);
            EXPECT_EQ(counted, value) << c.name << ": " << key.toStdString();
        }
        // Nothing else was counted.
        std::int64_t others = 0;
        // The sweep covers the plain counts. Distinct keys are kept apart from them, which is why
        // the direct chat case lists its group key with 0 explicitly.
        for (auto it = day.counts.begin(); it != day.counts.end(); ++it)
            others += std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& e) { return e.first == it.key(); }) ? 0 : 1;
        EXPECT_EQ(others, 0) << c.name;
    }
}

} // namespace pellum::test::usage_counters_test
