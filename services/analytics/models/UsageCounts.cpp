/*
 * Maps usage counters between their enumerators, their snake case keys and their camel case names.
 * Two tables of keys are the single source: an enumerator's numeric value is its index in its
 * table, and the reverse lookups are derived from the same tables. The derived arrays, hashes and
 * sets are built on first use and kept for the life of the program, so the references handed out
 * stay valid.
 */
#include "services/analytics/models/UsageCounts.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace pellum::analytics {

namespace usage_counts_local {

// `N` is deduced from the table passed in, so the result has exactly as many texts as the table
// has keys.
template<std::size_t N>
std::array<QString, N> texts(const char* const (&names)[N])
{
    std::array<QString, N> out;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = QString::fromLatin1(names[i]);
    return out;
}

// Position is meaning here: entry i is the key of the `ChatUsageCount` whose value is i, so
// "dm_opened_distinct_count" belongs to value 2. Inserting, removing or moving a line needs the
// same change in the enumeration. Each key must end in "_count", because `camelName` cuts that
// many characters off without looking at them.
constexpr const char* kChatKeys[] = {
    "chat_open_count",
    "chat_opened_distinct_count",
    "dm_opened_distinct_count",
    "group_opened_distinct_count",
    "unread_chat_opened_count",
    "chat_opened_from_list_count",
    "chat_opened_from_search_count",
    "chat_opened_from_new_chat_count",
    "chat_opened_from_record_count",
    "chat_opened_from_other_count",
    "older_history_load_count",
    "history_wait_shown_count",
    "media_viewed_count",
    "voice_note_played_count",
    "file_opened_count",
    "reply_jump_count",
    "message_sent_count",
    "text_sent_count",
    "photo_video_sent_count",
    "file_sent_count",
    "voice_note_sent_count",
    "reply_sent_count",
    "mention_sent_count",
    "link_preview_sent_count",
    "forward_count",
    "chat_messaged_distinct_count",
    "dm_messaged_distinct_count",
    "group_messaged_distinct_count",
    "drag_drop_count",
    "camera_used_count",
    "reaction_added_count",
    "reaction_removed_count",
    "edit_count",
    "delete_count",
    "quick_delete_count",
    "copy_count",
    "save_count",
    "seen_by_opened_count",
    "select_count",
    "ask_ai_count",
    "ask_ai_media_count",
    "reply_abandoned_count",
    "voice_note_discarded_count",
    "voice_note_blocked_count",
    "attachment_removed_count",
    "attachment_rejected_count",
    "edit_cancelled_count",
    "search_button_opened_count",
    "search_pull_count",
    "search_pull_released_early_count",
    "search_pull_opened_count",
    "search_pull_typed_count",
    "search_pull_result_opened_count",
    "search_pull_quick_close_count",
    "search_pull_repeat_count",
    "search_typed_count",
    "search_result_opened_count",
    "send_failed_upload_count",
    "send_failed_server_count",
    "send_failed_bridge_count",
    "retry_tap_count",
    "auto_resent_count",
    "delivered_count",
    "unavailable_shown_count",
    "media_load_failed_count",
    "location_unavailable_count",
    "action_failed_count",
    "ai_draft_sent_count",
    "ai_draft_sent_edited_count",
    "chat_header_tap_count",
    "chat_long_press_count",
};

// Indexed by `CollectionUsageCount` under the same rules of order and suffix as the chat table.
// `isCollectionUsageKey` also draws its set from here, so a key added to this table is recognised
// there at once.
constexpr const char* kCollectionKeys[] = {
    "collection_open_count",
    "collection_opened_distinct_count",
    "collection_opened_from_sidebar_count",
    "collection_opened_from_list_count",
    "collection_opened_from_search_count",
    "collection_opened_from_ask_ai_count",
    "collection_opened_from_notification_count",
    "collection_opened_from_settings_count",
    "collection_opened_from_other_count",
    "record_open_count",
    "record_opened_distinct_count",
    "record_created_count",
    "record_add_abandoned_count",
    "record_edit_count",
    "record_deleted_count",
    "record_delete_cancelled_count",
    "collection_search_count",
    "collection_search_no_results_count",
    "collection_search_refined_count",
    "filter_added_count",
    "filter_removed_count",
    "filter_removed_quick_count",
    "layout_switched_count",
    "page_changed_count",
    "draft_opened_count",
    "draft_edit_count",
    "draft_left_undecided_count",
    "decline_undone_count",
    "sources_opened_count",
    "source_message_opened_count",
    "unreviewed_filter_used_count",
    "accept_all_cancelled_count",
    "decline_all_cancelled_count",
    "record_copied_count",
    "share_picker_closed_unsent_count",
    "ai_reads_info_opened_count",
};

// The tables take their length from their initialisers, so a key added or dropped without updating
// the matching constant stops the build. Only lengths are compared: two swapped keys still compile
// and would exchange their counters' names.
static_assert(std::size(kChatKeys) == kChatUsageCountCount);
static_assert(std::size(kCollectionKeys) == kCollectionUsageCountCount);

//! "older_history_load_count" as "olderHistoryLoad".
QString camelName(const QString& key)
{
    QString out;
    bool upper = false;
    // `std::size` of the literal includes its terminating null, so 7 - 1 = 6 characters are cut.
    // `chopped` requires a key at least that long.
    for (QChar c : QStringView(key).chopped(int(std::size("_count")) - 1)) {
        // The underscore is dropped and only raises a flag for the next character:
        // "dm_opened_distinct" becomes "dmOpenedDistinct".
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

// Builds the reverse of `key`: the camel case name leads back to the index, cast to the
// enumerator. This holds only while the enumerators run from 0 without gaps. If two keys gave the
// same name, the later one would replace the earlier in the hash.
template<typename Member, std::size_t N>
QHash<QString, Member> byName(const std::array<QString, N>& keys)
{
    QHash<QString, Member> out;
    for (std::size_t i = 0; i < N; ++i)
        out.insert(camelName(keys[i]), static_cast<Member>(i));
    return out;
}

} // namespace usage_counts_local

const std::array<QString, kChatUsageCountCount>& chatUsageKeys()
{
    // A function-local static is built on the first call, and C++ guarantees that happens once
    // even with several threads. It also lets other static initialisers call this function without
    // depending on the order of initialisation between source files.
    static const auto keys = usage_counts_local::texts(usage_counts_local::kChatKeys);
    return keys;
}

const std::array<QString, kCollectionUsageCountCount>& collectionUsageKeys()
{
    static const auto keys = usage_counts_local::texts(usage_counts_local::kCollectionKeys);
    return keys;
}

// The array index isn't checked, so `count` must be a declared enumerator and not a sentinel or a
// number cast from outside.
const QString& key(ChatUsageCount count)
{
    return chatUsageKeys()[static_cast<std::size_t>(count)];
}

const QString& key(CollectionUsageCount count)
{
    return collectionUsageKeys()[static_cast<std::size_t>(count)];
}

// Timings have no table, so they appear in neither key array. The strings are static because the
// function returns a reference; any value other than `sent` gives "delivered_ms".
const QString& key(ChatUsageTiming timing)
{
    static const QString sent = QStringLiteral("sent_ms");
    static const QString delivered = QStringLiteral("delivered_ms");
    return timing == ChatUsageTiming::sent ? sent : delivered;
}

// Tests the snake case key, not the camel case name: "record_open_count" is found, "recordOpen"
// isn't. The set is filled once, which makes repeated checks a hash lookup instead of a scan of
// the table.
bool isCollectionUsageKey(QStringView key)
{
    static const QSet<QString> keys = [] {
        QSet<QString> all;
        for (const QString& k : collectionUsageKeys())
            all.insert(k);
        return all;
    }();
    return keys.contains(key.toString());
}

// Expects the camel case name, with exact case: "messageSent" gives the enumerator with value 16,
// while "message_sent_count" gives none. The view is copied to a QString because the hash is keyed
// by that type.
std::optional<ChatUsageCount> chatUsageCountNamed(QStringView name)
{
    static const auto names = usage_counts_local::byName<ChatUsageCount>(chatUsageKeys());
    const auto it = names.find(name.toString());
    return it == names.end() ? std::nullopt : std::optional<ChatUsageCount>(*it);
}

// Uses a hash of its own, so chat names aren't found here. "recordOpen" comes from the tenth key,
// "record_open_count", and gives the enumerator with value 9.
std::optional<CollectionUsageCount> collectionUsageCountNamed(QStringView name)
{
    static const auto names = usage_counts_local::byName<CollectionUsageCount>(collectionUsageKeys());
    const auto it = names.find(name.toString());
    return it == names.end() ? std::nullopt : std::optional<CollectionUsageCount>(*it);
}

} // namespace pellum::analytics
