/*
 * Checks the member lookups, the seen-by and search lists and the loading of reactions against a
 * database that the tests fill with plain SQL. SetUp creates one room; helpers then add members,
 * bridges and contacts, and the data access objects of the base fixture are awaited for the
 * result. Members are cached while somebody holds them, so a test that changes rows behind the
 * cache has to clear it before reading again. takeStatements returns the number of statements
 * since its last call and is used to fix what a lookup may cost. The workspace field selects whose
 * contacts are visible.
 */
#include "tests/services/chat/ChatQueryFixture.h"
#include "tests/support/LogCapture.h"

using namespace pellum;
using namespace pellum::test;

namespace {

const QString kRoom = QStringLiteral("!r:x.org");
const QString kMe = QStringLiteral("@me:x.org");

class ChatMemberListDataAccessTest : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        ChatQueryTest::SetUp();
        room(kRoom);
    }
    void bridged(const QString& roomId, const char* network = "whatsapp")
    {
        // The room finds its bridge through the bot: bot_id "@bot-whatsapp" on the room equals
        // bridge_bot on the bridge row "br-whatsapp". OR IGNORE lets several rooms join the same
        // bridge without a second row.
        exec("INSERT OR IGNORE INTO chat_bridges (id, network, bridge_bot) VALUES (?, ?, ?)",
             {QStringLiteral("br-") + network, network, QStringLiteral("@bot-") + network});
        exec("UPDATE chat_rooms SET bot_id = ? WHERE room_id = ?", {QStringLiteral("@bot-") + network, roomId});
    }
    void identifier(const QString& roomId, const QString& user, const char* scheme, const char* value)
    {
        // A member and a contact are linked only by having an equal scheme and value, so the value
        // here must match the one given to a contact helper exactly.
        exec("INSERT INTO chat_room_member_identifiers (room_id, user_id, scheme, value) VALUES (?, ?, ?, ?)",
             {roomId, user, scheme, value});
    }
    void phonebook(int id, const char* name, const char* value)
    {
        // The id doubles as uid and device id, which keeps the rows distinct as long as a test
        // uses each id once. The identifier goes in after the contact it refers to.
        exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES (?, ?, ?, ?, '')",
             {id, QString::number(id), QString::number(id), name});
        exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES (?, 'tel', ?)", {id, value});
    }
    void bridgeContact(int id, const char* bridge, const char* name, const char* value, const char* dmRoom = nullptr)
    {
        // The bridge id is stored as given and needs no row in chat_bridges, which lets a test add
        // a contact of a foreign bridge such as "br-other". Without a dmRoom an empty Value is
        // bound.
        exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, dm_room_id, content_hash) VALUES (?, ?, ?, ?, ?, ?, '')",
             {id, QString::number(id), bridge, QString::number(id), name,
              dmRoom ? database::Value(dmRoom) : database::Value()});
        exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (?, 'tel', ?)", {id, value});
    }
    void workspaceContact(int id, const char* org, const char* name, const char* value)
    {
        // The org decides which workspace may see the contact; the test compares it with the
        // workspace field of the fixture.
        exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
             "remote_updated_at, local_updated_at) VALUES (?, ?, ?, ?, ?, '', 0, 0, 0)",
             {id, QString::number(id), QString::number(id), org, name});
        exec("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value) VALUES (?, ?, 'tel', ?)",
             {id, id, value});
    }
    chat::ChatRoomMemberPtr one(const QString& user, const QString& roomId = kRoom)
    {
        // This goes through the cache like any other lookup, and a user without a row gives a null
        // pointer because value() falls back to a default one.
        return await(members->getByIds(roomId, {user})).value(user);
    }
    void setRead(const QString& user, std::optional<qint64> ts, bool isPrivate)
    {
        // Only the user is matched, not the room, so somebody who is a member of two rooms gets
        // the same read state in both.
        exec("UPDATE chat_room_members SET last_read_ts = ?, last_read_is_private = ? WHERE user_id = ?",
             {ts ? database::Value(static_cast<std::int64_t>(*ts)) : database::Value(), isPrivate, user});
    }
    QStringList users(const QList<chat::ChatRoomMemberPtr>& list)
    {
        // The order of the list is kept, so comparisons against the result also check the sorting.
        QStringList out;
        for (const auto& m : list)
            out << m->userId();
        return out;
    }
};

TEST_F(ChatMemberListDataAccessTest, ContactNamesResolveOnlyForWhatsappRoomsWithATelIdentifier)
{
    const QString bob = QStringLiteral("@bob:x.org");
    // All contacts below share +100, so only the source decides. Carol belongs to the room's own
    // bridge and Dan to the current workspace; Eve is on another bridge and Zed in another
    // workspace, so neither may be chosen. Carol comes before Dan because bridge contacts rank
    // above workspace contacts.
    workspace = QStringLiteral("org-1");
    bridged(kRoom);
    member(kRoom, bob);
    identifier(kRoom, bob, "tel", "+100");
    bridgeContact(10, "br-whatsapp", "Carol", "+100", "!dm-carol");
    bridgeContact(11, "br-other", "Eve", "+100");
    workspaceContact(20, "org-1", "Dan", "+100");
    workspaceContact(21, "org-2", "Zed", "+100");
    auto m = one(bob);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->resolvedName(), QStringLiteral("Carol"));
    EXPECT_EQ(m->contactId(), 10);
    EXPECT_EQ(m->dmRoomId(), QStringLiteral("!dm-carol"));

    // Phonebook contacts rank above both other sources. Of the two that match, Alice is taken
    // although bob has the lower id.
    phonebook(30, "bob", "+100");
    phonebook(31, "Alice", "+100");
    // The rows were written past the cache, so without clearing it the lookup could still return
    // the member that carries the name Carol.
    members->clearCache();
    m.reset();
    m = one(bob);
    EXPECT_EQ(m->resolvedName(), QStringLiteral("Alice"));
    EXPECT_EQ(m->contactId(), 31);

    exec("DELETE FROM phonebook_contacts");
    // A name of blanks counts as no name. With the phonebook emptied and Carol's name blank, the
    // choice falls through to Dan.
    exec("UPDATE matrix_contacts SET name = '  ' WHERE id = 10");
    members->clearCache();
    m.reset();
    m = one(bob);
    EXPECT_EQ(m->resolvedName(), QStringLiteral("Dan"));

    // Another network: identifiers and the direct room stay, no name is chosen.
    exec("UPDATE chat_bridges SET network = 'signal'");
    members->clearCache();
    m.reset();
    m = one(bob);
    EXPECT_FALSE(m->resolvedName().has_value());
    EXPECT_FALSE(m->contactId().has_value());
    ASSERT_TRUE(m->identifiers().has_value());
    EXPECT_EQ(m->identifiers()->size(), 1);
    EXPECT_EQ(m->dmRoomId(), QStringLiteral("!dm-carol"));
}

TEST_F(ChatMemberListDataAccessTest, CachedMembersCostNoStatementUntilTheirRoomIsInvalidated)
{
    const QString other = QStringLiteral("!other:x.org");
    room(other);
    member(kRoom, QStringLiteral("@a:x.org"));
    member(other, QStringLiteral("@a:x.org"));
    // The cache does not own its entries, so both pointers must be held for the lookups below to
    // find anything in it.
    auto held = one(QStringLiteral("@a:x.org"));
    auto heldOther = one(QStringLiteral("@a:x.org"), other);
    takeStatements();
    // Equal pointers show that the same object came back, not merely an equal one.
    EXPECT_EQ(one(QStringLiteral("@a:x.org")), held);
    EXPECT_EQ(takeStatements(), 0);
    members->invalidateRoom(kRoom);
    // Since held still owns the old object, a new one cannot reuse its address, which makes the
    // comparison of pointers reliable.
    EXPECT_NE(one(QStringLiteral("@a:x.org")), held);
    EXPECT_EQ(takeStatements(), 1);
    // Invalidation works by room: the entry of the other room is still served without a statement.
    EXPECT_EQ(one(QStringLiteral("@a:x.org"), other), heldOther);
    EXPECT_EQ(takeStatements(), 0);
    // Another workspace never sees these entries.
    workspace = QStringLiteral("org-2");
    one(QStringLiteral("@a:x.org"), other);
    EXPECT_EQ(takeStatements(), 1);
    // Empty sets of rooms or users are answered without asking the database.
    EXPECT_TRUE(await(members->getByIds(kRoom, {})).isEmpty());
    EXPECT_TRUE(await(members->getAcrossRooms({}, {QStringLiteral("@a:x.org")})).isEmpty());
    EXPECT_TRUE(await(members->getDmMembers({}, kMe)).isEmpty());
    EXPECT_EQ(takeStatements(), 0);
}

TEST_F(ChatMemberListDataAccessTest, CacheNeverKeepsAMemberAliveAndSweepsDeadEntriesPastTwoHundred)
{
    std::vector<std::vector<database::Value>> rows;
    QSet<QString> ids;
    for (int i = 0; i < 250; ++i) {
        rows.push_back({kRoom, QStringLiteral("@u%1:x.org").arg(i)});
        ids.insert(QStringLiteral("@u%1:x.org").arg(i));
    }
    execMany("INSERT INTO chat_room_members (room_id, user_id) VALUES (?, ?)", rows);
    auto first = await(members->getByIds(kRoom, ids)); // 250 live entries: nothing is evicted
    EXPECT_EQ(members->cacheSize(), 250);
    // The temporary pointer ends with this statement, so the map stays the only owner and clearing
    // it must let the member expire. An unexpired probe would mean that the cache holds members
    // itself.
    std::weak_ptr<const chat::ChatRoomMember> probe = first.value(QStringLiteral("@u0:x.org"));
    first.clear();
    EXPECT_TRUE(probe.expired());
    // Adding one more member makes the cache notice that it is past its limit. The 250 expired
    // entries go and only the member held by kept remains, hence a size of 1.
    member(kRoom, QStringLiteral("@new:x.org"));
    auto kept = one(QStringLiteral("@new:x.org"));
    EXPECT_EQ(members->cacheSize(), 1);
}

TEST_F(ChatMemberListDataAccessTest, DmMemberIsTheOtherPartyUpdatedLastPerRoom)
{
    const QString dm2 = QStringLiteral("!dm2:x.org");
    room(dm2, "direct");
    member(kRoom, kMe);
    member(kRoom, QStringLiteral("@old:x.org"));
    member(kRoom, QStringLiteral("@new:x.org"));
    member(kRoom, QStringLiteral("@bot:x.org"));
    member(dm2, QStringLiteral("@new:x.org"));
    // With no room in the condition this dates the user in both rooms. In the first room the
    // current user has 100 and the bot 99, yet neither qualifies: one is the asking user, the
    // other a service member. That leaves 50 as the latest.
    exec("UPDATE chat_room_members SET last_updated = 50 WHERE user_id = '@new:x.org'");
    exec("UPDATE chat_room_members SET last_updated = 99, service_member = 1 WHERE user_id = '@bot:x.org'");
    exec("UPDATE chat_room_members SET last_updated = 100 WHERE user_id = ?", {kMe});
    const auto dms = await(members->getDmMembers({kRoom, dm2}, kMe));
    ASSERT_TRUE(dms.value(kRoom));
    EXPECT_EQ(dms.value(kRoom)->userId(), QStringLiteral("@new:x.org"));
    ASSERT_TRUE(dms.value(dm2)); // the same user is the other party of both rooms
    EXPECT_EQ(dms.value(dm2)->roomId(), dm2);
}

TEST_F(ChatMemberListDataAccessTest, SeenByPreviewCountsFirstAndTakesThreeLatestPublicReaders)
{
    member(kRoom, kMe);
    for (int i = 0; i < 5; ++i)
        member(kRoom, QStringLiteral("@r%1:x.org").arg(i));
    // Nobody has read yet, so the count comes back as zero and the query for the readers
    // themselves is skipped; one statement is all it may cost.
    EXPECT_EQ(await(memberLists->getSeenByPreview(kRoom, kMe, ms(1000))).total, 0);
    EXPECT_EQ(takeStatements(), 1);
    setRead(kMe, 5000, false);
    setRead(QStringLiteral("@r0:x.org"), 1000, false); // exactly at the time: a reader
    setRead(QStringLiteral("@r1:x.org"), 999, false);  // a millisecond before: not
    setRead(QStringLiteral("@r2:x.org"), 3000, true);  // private: never
    setRead(QStringLiteral("@r3:x.org"), 2000, false);
    setRead(QStringLiteral("@r4:x.org"), 4000, false);
    // Of the five readers with a time at or after 1000, the current user, the private reader and
    // this service member fall away. The count of 2 applies the same conditions as the list, which
    // runs from latest to earliest: 2000, then 1000.
    exec("UPDATE chat_room_members SET service_member = 1 WHERE user_id = '@r4:x.org'");
    const auto preview = await(memberLists->getSeenByPreview(kRoom, kMe, ms(1000)));
    EXPECT_EQ(preview.total, 2);
    EXPECT_EQ(users(preview.top), (QStringList{"@r3:x.org", "@r0:x.org"}));
}

TEST_F(ChatMemberListDataAccessTest, SeenByPageOrdersPublicBeforePrivateAndRefreshesReadFields)
{
    member(kRoom, QStringLiteral("@pub-old:x.org"));
    member(kRoom, QStringLiteral("@pub-new:x.org"));
    member(kRoom, QStringLiteral("@pub-none:x.org"));
    member(kRoom, QStringLiteral("@priv:x.org"));
    member(kRoom, QStringLiteral("@priv-none:x.org"));
    // This member is loaded before any read time exists and stays held, so the page below meets a
    // cached entry whose read fields are out of date.
    auto cached = one(QStringLiteral("@pub-new:x.org"));
    setRead(QStringLiteral("@pub-old:x.org"), 1000, false);
    setRead(QStringLiteral("@pub-new:x.org"), 2000, false);
    setRead(QStringLiteral("@priv:x.org"), 3000, true);
    exec("UPDATE chat_room_members SET last_read_is_private = 1 WHERE user_id = '@priv-none:x.org'");
    // Privacy sorts before time: @priv read last of all, at 3000, but still follows @pub-none, who
    // has no time. Within each group the latest comes first and those without a time last.
    const auto page = await(memberLists->getSeenByPage(kRoom, kMe, 0));
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(users(page.members), (QStringList{"@pub-new:x.org", "@pub-old:x.org", "@pub-none:x.org", "@priv:x.org",
                                                "@priv-none:x.org"}));
    // The page carries the new time while the object handed out earlier keeps its old state.
    // Refreshing therefore produces another object and does not alter one that a caller may be
    // holding.
    EXPECT_EQ(page.members[0]->lastReadTs(), ms(2000));
    EXPECT_FALSE(cached->lastReadTs().has_value());
}

TEST_F(ChatMemberListDataAccessTest, PagesOfThirtyReadOneRowMore)
{
    struct Case { int members; int offset; bool hasMore; int shown; };
    // Asking for 31 rows tells whether another page exists without a count. With 31 members,
    // offset 0 reads 31, shows 30 and reports more; offset 30 reads the last one; offset 40 lies
    // past the end and gives an empty page, not an error. Exactly 30 members must not announce a
    // second page.
    for (const Case c : {Case{30, 0, false, 30}, Case{31, 0, true, 30}, Case{31, 30, false, 1}, Case{31, 40, false, 0}}) {
        exec("DELETE FROM chat_room_members");
        members->clearCache();
        std::vector<std::vector<database::Value>> rows;
        for (int i = 0; i < c.members; ++i)
            rows.push_back({kRoom, QStringLiteral("@m%1:x.org").arg(i, 2, 10, QLatin1Char('0'))});
        // The placeholder ?2 uses the second value again, so each name equals its user id and the
        // search for "@m" below finds everyone.
        execMany("INSERT INTO chat_room_members (room_id, user_id, name) VALUES (?, ?, ?2)", rows);
        const auto seen = await(memberLists->getSeenByPage(kRoom, kMe, c.offset));
        EXPECT_EQ(seen.hasMore, c.hasMore) << c.members << "/" << c.offset;
        EXPECT_EQ(seen.members.size(), c.shown) << c.members << "/" << c.offset;
        const auto found = await(memberLists->searchMembers(c.offset, QStringLiteral("@m"), kRoom));
        EXPECT_EQ(found.hasMore, c.hasMore);
        EXPECT_EQ(found.members.size(), c.shown);
    }
}

TEST_F(ChatMemberListDataAccessTest, SearchFindsNamesIdentifiersAndContactNamesWithPrefixMatchesFirst)
{
    member(kRoom, QStringLiteral("@j:x.org"), QStringLiteral("Joanna"));
    member(kRoom, QStringLiteral("@a:x.org"), QStringLiteral("Ann"));
    member(kRoom, QStringLiteral("@d:x.org"), QStringLiteral("Zed"));
    member(kRoom, QStringLiteral("@p:x.org"), QStringLiteral("Paul"));
    member(kRoom, QStringLiteral("@none:x.org"));
    member(kRoom, kMe, QStringLiteral("Me"));
    identifier(kRoom, QStringLiteral("@d:x.org"), "tel", "+4917");
    identifier(kRoom, QStringLiteral("@p:x.org"), "tel", "+3312345");
    // Dana is a contact name for the member stored as Zed, tied to it by +4917. The search for "
    // an " is trimmed and ignores case: Ann begins with it and leads, then Joanna and Zed follow
    // by their stored names, the latter found through Dana.
    phonebook(1, "Dana", "+4917");
    EXPECT_EQ(users(await(memberLists->searchMembers(0, QStringLiteral(" an "), kRoom)).members),
              (QStringList{"@a:x.org", "@j:x.org", "@d:x.org"}));
    // Digits may match inside an identifier, here within +3312345, and not just at its start.
    EXPECT_EQ(users(await(memberLists->searchMembers(0, QStringLiteral("2345"), kRoom)).members), QStringList{"@p:x.org"});
    // Only blanks and wildcards: everyone by name, nameless first, the current user included.
    EXPECT_EQ(users(await(memberLists->searchMembers(0, QStringLiteral(" %_ "), kRoom)).members),
              (QStringList{"@none:x.org", "@a:x.org", "@j:x.org", "@me:x.org", "@p:x.org", "@d:x.org"}));
}

TEST_F(ChatMemberListDataAccessTest, ReactionsRunInSlicesOfFiveHundredTargets)
{
    member(kRoom, QStringLiteral("@ann:x.org"));
    const QString other = QStringLiteral("!other:x.org");
    room(other);
    QStringList targets;
    // 1001 is the smallest number that needs a third slice after two full ones, and the reactions
    // sit on the first and the last target so that both ends are covered.
    for (int i = 0; i < 1001; ++i)
        targets << QStringLiteral("$t%1").arg(i);
    // The reaction on the last target is the older one, 10 against 20, and still comes second. The
    // result follows the order of the slices, not time across all of them.
    reaction(QStringLiteral("$r-last"), kRoom, QStringLiteral("$t1000"), 10);
    reaction(QStringLiteral("$r-first"), kRoom, QStringLiteral("$t0"), 20);
    // The same target id in another room checks that every slice also filters by room.
    reaction(QStringLiteral("$r-other"), other, QStringLiteral("$t0"), 5);
    const auto got = await(reactions->getForTargets(kRoom, targets));
    // 3 reaction statements (500, 500, 1) and one member query.
    EXPECT_EQ(takeStatements(), 4);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, QStringLiteral("$r-first"));
    EXPECT_EQ(got[1].id, QStringLiteral("$r-last"));
    EXPECT_TRUE(await(reactions->getForTargets(kRoom, {})).empty());
    EXPECT_EQ(takeStatements(), 0);
}

TEST_F(ChatMemberListDataAccessTest, ReactionOfASenderWithoutMemberRowGetsAPlaceholder)
{
    LogCapture log;
    reaction(QStringLiteral("$r"), kRoom, QStringLiteral("$t"), 1, QStringLiteral("@ghost:x.org"));
    const auto got = await(reactions->getByIdsAcrossRooms({QStringLiteral("$r")}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].senderMember->userId(), QStringLiteral("@ghost:x.org"));
    EXPECT_EQ(log.count(QStringLiteral("CHAT REACTIONS: no member row for !r:x.org:@ghost:x.org, using placeholder")), 1);
}

} // namespace
