// The labels of the autopilot's choices: rules, picks, past messages in menus and chips,
// and the chat picker's title and confirm label per rule.
#include "core/errors/Errors.h"
#include "features/autopilot/state/AutopilotChoices.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using autopilot::AutopilotChoices;
using extraction::ExtractionWatchRule;

// The fake text ports echo what they are asked instead of translating. The text port gives the
// bare key without arguments and "key{a,b}" with them; the plural port gives "key#count". An
// expected string such as "collections.autopilot.past_messages_chip{200}" so checks the key, the
// port used and the arguments at once.
AutopilotChoices choices()
{
    AutopilotChoices::Texts t;
    t.text = [](QString key, QStringList args) {
        return args.isEmpty() ? key : key + QLatin1Char('{') + args.join(QLatin1Char(',')) + QLatin1Char('}');
    };
    t.plural = [](QString key, int count) { return key + QLatin1Char('#') + QString::number(count); };
    return AutopilotChoices(std::move(t));
}

// Only the rule and the rooms vary between the watches of these tests; the collection is a fixed
// "c1".
extraction::ExtractionWatch watch(ExtractionWatchRule rule, QStringList rooms)
{
    extraction::ExtractionWatch::Make make;
    make.collection = QStringLiteral("c1");
    make.rule = rule;
    make.roomIds = std::move(rooms);
    return extraction::ExtractionWatch(std::move(make));
}

TEST(AutopilotChoicesTest, EachRuleHasItsLabel)
{
    const std::pair<ExtractionWatchRule, const char*> cases[] = {
        {ExtractionWatchRule::all, "collections.autopilot.all_chats"},
        {ExtractionWatchRule::groups, "collections.autopilot.group_chats"},
        {ExtractionWatchRule::individuals, "collections.autopilot.direct_chats"},
        {ExtractionWatchRule::selected, "collections.autopilot.picked_chats"},
        {ExtractionWatchRule::except, "collections.autopilot.all_except"},
    };
    for (const auto& [rule, key] : cases)
        EXPECT_EQ(choices().rule(rule), QString::fromLatin1(key));
}

// The number of rooms goes through the plural port, and an empty pick does too: it gives "#0", not
// a text of its own.
TEST(AutopilotChoicesTest, PicksCountTheExcludedForAllExceptAndThePickedOtherwise)
{
    EXPECT_EQ(choices().picks(watch(ExtractionWatchRule::except, {QStringLiteral("!a"), QStringLiteral("!b"), QStringLiteral("!c")})),
              QStringLiteral("collections.autopilot.excluded_count#3"));
    EXPECT_EQ(choices().picks(watch(ExtractionWatchRule::selected, {})), QStringLiteral("collections.autopilot.picked_selected#0"));
}

// Zero takes a key without arguments, which shows as no braces in the result. Menu and chip share
// that key for 0 but use different keys for other numbers, here 200.
TEST(AutopilotChoicesTest, PastMessagesReadNoneForZeroInMenusAndChips)
{
    EXPECT_EQ(choices().catchUp(0), QStringLiteral("collections.autopilot.past_messages_none"));
    EXPECT_EQ(choices().catchUpChip(0), QStringLiteral("collections.autopilot.past_messages_none"));
    EXPECT_EQ(choices().catchUp(200), QStringLiteral("collections.autopilot.past_messages_per_chat{200}"));
    EXPECT_EQ(choices().catchUpChip(200), QStringLiteral("collections.autopilot.past_messages_chip{200}"));
}

// The title follows the rule alone, while the confirm label also carries the number of chats as a
// plural: 2 under the except rule gives "exclude_chats#2". The title for the selected rule is the
// same key as that rule's own label.
TEST(AutopilotChoicesTest, ThePickerSpeaksOfExcludingForAllExceptAndOfAddingOtherwise)
{
    EXPECT_EQ(choices().pickerTitle(ExtractionWatchRule::except), QStringLiteral("collections.autopilot.excluded_chats_title"));
    EXPECT_EQ(choices().pickerConfirm(ExtractionWatchRule::except, 2), QStringLiteral("collections.autopilot.exclude_chats#2"));
    EXPECT_EQ(choices().pickerTitle(ExtractionWatchRule::selected), QStringLiteral("collections.autopilot.picked_chats"));
    EXPECT_EQ(choices().pickerConfirm(ExtractionWatchRule::all, 1), QStringLiteral("collections.autopilot.add_chats#1"));
}

TEST(AutopilotChoicesTest, BothTextPortsAreRequired)
{
    // A default Texts leaves both functions empty, and the constructor itself throws, before a
    // label is asked for.
    EXPECT_THROW(AutopilotChoices(AutopilotChoices::Texts{}), ArgumentError);
}

} // namespace
} // namespace pellum::test
