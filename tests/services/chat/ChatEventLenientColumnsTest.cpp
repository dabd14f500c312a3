/*
 * Feeds ChatEventsTable result rows whose four JSON columns are good, broken or of the wrong
 * shape, then turns the mapped row into a ChatEvent. A bad column must cost a warning and its own
 * value, never the row.
 */
#include "ChatModelRowsFixture.h"

#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/models/ChatEvent.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::chat;
using database::Value;

namespace {

//! A result row of chat_events as the core may have left it, with the JSON columns given.
database::Row resultRow(const Value& mentions, const Value& mediaInfo, const Value& previews, const Value& metadata)
{
    // Starts from the fixture's typed row and copies its columns. Names and values are matched by
    // position, so both lists must grow together.
    const auto row = test::eventRow();
    std::vector<std::string> names;
    std::vector<Value> values;
    for (const auto& [column, value] : row.toColumns()) {
        names.push_back(column);
        values.push_back(value);
    }
    // These are appended, not replaced, so they must not be among the columns that toColumns()
    // already gave.
    const std::pair<const char*, Value> json[] = {
        {"mentions", mentions}, {"media_info", mediaInfo}, {"link_previews", previews}, {"metadata", metadata}};
    for (const auto& [column, value] : json) {
        names.emplace_back(column);
        values.push_back(value);
    }
    // The remaining columns get a default-constructed Value each, so that the mapper finds every
    // name it looks up.
    for (const char* column : {"sender_name", "matrix_event_type", "received_ts", "transaction_id", "send_error",
                               "reply_to_id", "reacted_to_id", "encrypted_payload", "session_id", "edited_ts",
                               "media_url", "formatted_body", "expiration_ts"}) {
        names.emplace_back(column);
        values.emplace_back();
    }
    return database::Row(std::make_shared<const std::vector<std::string>>(std::move(names)), std::move(values));
}

} // namespace

TEST(ChatEventLenientColumnsTest, UnreadableJsonColumnsReadAsAbsentAndTheRowStillReads)
{
    // The second case is text that does not parse. The third parses but has the wrong shape: an
    // object for the mentions, a list for the media info, a list holding a number for the previews
    // and a bare number for the metadata.
    struct Case { Value mentions, mediaInfo, previews, metadata; int warnings; };
    const Case cases[] = {
        {Value(QStringLiteral("[\"@a:x\"]")), Value(QStringLiteral("{\"w\":1}")), Value(QStringLiteral("[{\"url\":\"u\"}]")),
         Value(QStringLiteral("{\"k\":1}")), 0},
        {Value(QStringLiteral("[\"@a")), Value(QStringLiteral("{bad")), Value(QStringLiteral("[{")), Value(QStringLiteral("}{")), 4},
        {Value(QStringLiteral("{}")), Value(QStringLiteral("[1]")), Value(QStringLiteral("[1]")), Value(QStringLiteral("7")), 4},
    };
    for (const auto& c : cases) {
        // A new capture per case, so the warnings of one case do not count towards the next.
        test::LogCapture log;
        const auto row = ChatEventsTable().map(resultRow(c.mentions, c.mediaInfo, c.previews, c.metadata));
        EXPECT_EQ(row.id, QStringLiteral("$e1"));
        EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT EVENTS: unreadable JSON column read as absent")),
                  c.warnings);
        const bool ok = c.warnings == 0;
        EXPECT_EQ(row.mentions.has_value(), ok);
        EXPECT_EQ(row.mediaInfo.has_value(), ok);
        EXPECT_EQ(row.linkPreviews.has_value(), ok);
        EXPECT_EQ(row.metadata.has_value(), ok);
        // The event shows absence in its own way: media info becomes a null pointer, while
        // metadata and mentions become empty.
        const auto event = ChatEvent::fromRow(row, nullptr);
        EXPECT_EQ(event.mediaInfo() != nullptr, ok);
        EXPECT_EQ(event.metadata().isEmpty(), !ok);
        EXPECT_EQ(event.mentions().isEmpty(), !ok);
    }
}
