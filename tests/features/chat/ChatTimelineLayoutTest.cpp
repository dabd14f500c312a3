/*
 * Checks the chat list's layout rules and the row updates of its model. The layout tests call
 * static functions of ChatTimelineLayout on hand-built items, so no view is involved. Grouping
 * depends on the calendar day, so the tests of it build times in UTC and pin the process to that
 * zone with ZoneGuard. Lists run newest first: index 0 is the newest item, and the item above it
 * on screen has the next higher index. The model test counts the rows that a second setItems call
 * inserts and removes.
 */
#include "features/chat/controllers/ChatTimelineLayout.h"
#include "features/chat/layouts/ChatTimelineModel.h"
#include "features/chat/layouts/ChatWindowState.h"

#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"

#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace pellum;
using namespace pellum::test;
using chatui::ChatTimelineLayout;
using chat::ChatTimelineItem;

namespace {

//! Runs the test with the process in the given time zone.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char* zone)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the environment changes.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts TZ back, or removes it when the constructor found none, so that one test's zone does
    // not leak into the next. tzset then makes the C library read the variable again.
    ~ZoneGuard()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

ChatTimelineItem single(const QString& id, const QDateTime& ts, const QString& sender = kAnn)
{
    chat::ChatEvent::Fields f = message(id, 0, sender).fields();
    f.serverTs = ts;
    return ChatTimelineItem::single(chat::ChatEvent(f));
}

QDateTime utc(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), Qt::UTC);
}

TEST(ChatTimelineLayout, GroupsUpToThirtyMinutesOfOneSenderOnOneDay)
{
    ZoneGuard zone("UTC");
    struct Case
    {
        QDateTime a;
        QDateTime b;
        QString senderB;
        bool groups;
    };
    // The limit is inclusive: 12:00 and 12:30 are 1800 seconds apart and still group, one more
    // second splits them. 23:50 and 00:10 are only 20 minutes apart but fall on two days, and a
    // single minute is not enough when the senders differ.
    const Case cases[] = {
        {utc(5, 12, 0), utc(5, 12, 30), kAnn, true},
        {utc(5, 12, 0), utc(5, 12, 30, 1), kAnn, false},
        {utc(5, 23, 50), utc(6, 0, 10), kAnn, false},
        {utc(5, 12, 0), utc(5, 12, 1), kMe, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatTimelineLayout::sharesGroup(single("$a", c.a), single("$b", c.b, c.senderB)), c.groups)
            << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
    }
    EXPECT_FALSE(ChatTimelineLayout::sharesGroup(single("$a", utc(5, 12, 0)), ChatTimelineItem::dateChip(utc(5, 12, 0))));
}

TEST(ChatTimelineLayout, GroupStartAndEndFollowTheNeighbours)
{
    ZoneGuard zone("UTC");
    // Newest first: two of Ann a minute apart, then one of mine, then a date chip.
    const chat::ChatTimeline items = {single("$3", utc(5, 12, 2)), single("$2", utc(5, 12, 1)),
                                      single("$1", utc(5, 12, 0), kMe), ChatTimelineItem::dateChip(utc(5, 12, 0))};
    // The first flag marks the start of a group, its oldest message, and the second the end, its
    // newest. $3 and $2 form one group, so $3 only ends it and $2 only starts it; $1 stands alone
    // and does both.
    EXPECT_EQ(ChatTimelineLayout::grouping(items, 0), (ChatTimelineLayout::Grouping{false, true}));
    EXPECT_EQ(ChatTimelineLayout::grouping(items, 1), (ChatTimelineLayout::Grouping{true, false}));
    EXPECT_EQ(ChatTimelineLayout::grouping(items, 2), (ChatTimelineLayout::Grouping{true, true}));
    EXPECT_EQ(ChatTimelineLayout::grouping(items, 3), (ChatTimelineLayout::Grouping{}));
    // The gap depends on the next older item: 4 inside a group, as between $3 and $2, and 12 where
    // the item above is from another sender.
    EXPECT_EQ(ChatTimelineLayout::spaceAbove(items, 0), 4);
    EXPECT_EQ(ChatTimelineLayout::spaceAbove(items, 1), 12);
    EXPECT_EQ(ChatTimelineLayout::spaceAbove(items, 2), 0); // right below the date chip
}

// Builds a message from Ann of the given type without text. change runs last, so a case can
// override what was set before it.
chat::ChatEvent with(chat::ChatContentType type, const std::function<void(chat::ChatEvent::Fields&)>& change = {})
{
    chat::ChatEvent::Fields f = message("$x", 0).fields();
    f.contentType = type;
    f.content.clear();
    if (change)
        change(f);
    return chat::ChatEvent(f);
}

TEST(ChatTimelineLayout, EstimatesFollowTheItemKind)
{
    ChatTimelineLayout::Context group{true, kMe, 400};
    ChatTimelineLayout::Context direct{false, kMe, 400};
    const QList<chat::ChatReaction> reactions = {chat::ChatReaction{}};
    // The size travels as media info, from which the height is estimated: 200 by 200 gives 200,
    // while 100 by 2000 stops at 300, each plus 24.
    auto image = [](int w, int h) {
        return [w, h](chat::ChatEvent::Fields& f) {
            chat::ChatImageInfo::Fields info;
            info.width = w;
            info.height = h;
            f.mediaInfo = std::make_shared<chat::ChatImageInfo>(info);
        };
    };
    // A contact card keeps the type file; only the mimetype sets it apart, giving 96 where a plain
    // file gives 88.
    auto vcard = [](chat::ChatEvent::Fields& f) {
        chat::ChatMediaInfo::Base base;
        base.mimetype = QStringLiteral("text/vcard");
        f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
    };
    struct Case
    {
        const char* what;
        chat::ChatTimeline items;
        int index;
        ChatTimelineLayout::Context context;
        double expected;
    };
    // The events come from Ann and the context's user is kMe, so in the group they count as
    // someone else's: text grows from 88 to 116, by the same 28 that is added to the album's 268.
    // An empty list with index 0 stands for the loading row.
    const std::vector<Case> cases = {
        {"loading row", {}, 0, direct, 56},
        {"date chip", {ChatTimelineItem::dateChip(at(0))}, 0, direct, 44},
        {"unread divider", {ChatTimelineItem::unreadDivider(3)}, 0, direct, 44},
        {"text in a direct room", {ChatTimelineItem::single(with(chat::ChatContentType::text))}, 0, direct, 88},
        {"text of another in a group", {ChatTimelineItem::single(with(chat::ChatContentType::text))}, 0, group, 116},
        {"forwarded reply with reactions", {ChatTimelineItem::single(with(chat::ChatContentType::text, [&](auto& f) {
             f.isForwarded = true;
             f.replyToEventId = QStringLiteral("$r");
             f.reactions = reactions;
         }))}, 0, direct, 88 + 34 + 62 + 50},
        {"sticker with reactions", {ChatTimelineItem::single(with(chat::ChatContentType::sticker, [&](auto& f) {
             f.reactions = reactions;
         }))}, 0, group, 250},
        {"audio", {ChatTimelineItem::single(with(chat::ChatContentType::audio))}, 0, direct, 96},
        {"contact card", {ChatTimelineItem::single(with(chat::ChatContentType::file, vcard))}, 0, direct, 96},
        {"other file", {ChatTimelineItem::single(with(chat::ChatContentType::file))}, 0, direct, 88},
        {"square image", {ChatTimelineItem::single(with(chat::ChatContentType::image, image(200, 200)))}, 0, direct,
         200 + 24},
        {"tall image capped", {ChatTimelineItem::single(with(chat::ChatContentType::image, image(100, 2000)))}, 0,
         direct, 300 + 24},
        {"album of another in a group", {ChatTimelineItem::album({with(chat::ChatContentType::image),
                                                                  with(chat::ChatContentType::image)})}, 0, group,
         268 + 28},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatTimelineLayout::estimateExtent(c.items, c.index, c.context), c.expected) << c.what;
    EXPECT_EQ(ChatTimelineLayout::estimateExtent({}, std::nullopt, direct), 100);
}

TEST(ChatTimelineLayout, JumpDurationsAndMediaHeights)
{
    EXPECT_EQ(ChatTimelineLayout::jumpDurationMs(0), 300);
    // A third of the distance plus 300, without the fraction: 601 / 3 + 300 gives 500. For 5000
    // the sum would be 1966, so the cap of 900 applies.
    EXPECT_EQ(ChatTimelineLayout::jumpDurationMs(601), 500);
    EXPECT_EQ(ChatTimelineLayout::jumpDurationMs(5000), 900);
    EXPECT_EQ(ChatTimelineLayout::maxMediaHeightFor(100), 80);
    EXPECT_EQ(ChatTimelineLayout::maxMediaHeightFor(1000), 400);
}

TEST(ChatJumpBadge, ReadsTheCountUpToNinetyNine)
{
    EXPECT_EQ(chatui::ChatWindowState::badgeText(0), QString());
    EXPECT_EQ(chatui::ChatWindowState::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(chatui::ChatWindowState::badgeText(100), QStringLiteral("99+"));
}

TEST(ChatTimelineModel, ANewPageKeepsTheRowsItDoesNotChange)
{
    ZoneGuard zone("UTC");
    const chat::EnglishChatTexts texts;
    chatui::ChatTimelineModel model;
    // The tester follows the model's signals and aborts on an inconsistent insert or remove, so it
    // is attached before the first setItems.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < 5; ++i)
        events.push_back(message(QStringLiteral("$%1").arg(i), 1000 - i * 60));
    model.setItems(chat::toTimeline(events, std::nullopt, 0), kMe, nullptr, texts);
    const int before = model.rowCount();
    int inserted = 0;
    int removed = 0;
    int firstTouched = before;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](auto, int a, int b) {
        inserted += b - a + 1;
        firstTouched = std::min(firstTouched, a);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](auto, int a, int b) {
        removed += b - a + 1;
        firstTouched = std::min(firstTouched, a);
    });
    // $5 is a minute older than $4, from the same sender and on the same UTC day, so it extends
    // the group and needs no chip of its own.
    events.push_back(message(QStringLiteral("$5"), 1000 - 5 * 60));
    model.setItems(chat::toTimeline(events, std::nullopt, 0), kMe, nullptr, texts);
    EXPECT_EQ(model.rowCount(), before + 1);
    // The five messages stay; only the day's chip moves above the new oldest message.
    EXPECT_EQ(firstTouched, 5);
    // The chip leaves row 5, and $5 and the chip come in at the old end: two in, one out, a net
    // gain of one row.
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(removed, 1);
    // Row 0 is the newest of six grouped messages, so it ends the group without starting it.
    EXPECT_EQ(model.data(model.index(0), chatui::ChatTimelineModel::GroupEndRole).toBool(), true);
    EXPECT_EQ(model.data(model.index(0), chatui::ChatTimelineModel::GroupStartRole).toBool(), false);
}

} // namespace
