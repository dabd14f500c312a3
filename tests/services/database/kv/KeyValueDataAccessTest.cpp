/*
 * Checks how typed values travel to and from app_datas rows, first through the data access alone
 * and then through a small repository with cached fields. A row holds a key, a text and a type
 * tag, and a typed read succeeds only if the decoded value has the requested type. Tests write
 * through the access object or insert raw rows, then compare typed reads with the table itself.
 * The repository tests add the rule that the cache changes first and the row follows in the
 * background.
 */
#include "services/database/kv/KeyValueDataAccess.h"
#include "services/database/kv/KeyValueRepository.h"

#include "tests/services/database/kv/KvTestDatabase.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::database;

namespace {

class KeyValueDataAccessTest : public ::testing::Test
{
protected:
    Rows rows() { return test::await(m_db.connection().select("SELECT key, value, value_type FROM app_datas")); }
    // Goes around the access object, so a test can store text and tags that don't fit together. It
    // takes no write turn and leaves the turns counter alone.
    void insertRaw(const char* key, const char* value, const char* tag)
    {
        test::await(m_db.connection().execute("INSERT INTO app_datas VALUES (?, ?, ?)", {key, value, tag}));
    }

    test::KvTestDatabase m_db;
    AppDataAccess m_access{m_db.source(), m_db.writeTurn()};
};

} // namespace

TEST_F(KeyValueDataAccessTest, SetReplacesTheRowInsideAWriteTurn)
{
    test::await(m_access.set("k", KvValue(true)));
    // Same key, different type: both the text and the tag must change, from "true" and "bool" to
    // "42" and "int". Were the tag left behind, the typed read below would fail.
    test::await(m_access.set("k", KvValue(std::int64_t{42})));

    const Rows stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at(1).toText(), "42");
    EXPECT_EQ(stored[0].at(2).toText(), "int");
    EXPECT_EQ(m_db.turns, 2);
    EXPECT_EQ(test::await(m_access.getAs<std::int64_t>("k")), std::optional<std::int64_t>(42));
    EXPECT_EQ(m_db.turns, 2); // reads take no turn
}

TEST_F(KeyValueDataAccessTest, AValueIsNeverConvertedToAnotherType)
{
    test::await(m_access.set("n", KvValue(std::int64_t{42})));
    // Starts capturing before the reads, since the mismatch lines are logged during them.
    test::LogCapture log;

    // 42 would fit a double and has an obvious text form, but a mismatch still gives nullopt and a
    // log line, not a conversion and not an exception.
    EXPECT_EQ(test::await(m_access.getAs<double>("n")), std::nullopt);
    EXPECT_EQ(test::await(m_access.getAs<QString>("n")), std::nullopt);

    EXPECT_TRUE(log.contains(QStringLiteral("Could not retrieve value for key \"n\" as type \"double\". Stored type: "
                                            "\"int\", Value runtime type: \"int\", Factory provided: false.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not retrieve value for key \"n\" as type \"String\". Stored type: "
                                            "\"int\", Value runtime type: \"int\", Factory provided: false.")));
}

TEST_F(KeyValueDataAccessTest, ANameMatchWithAnotherRuntimeTypeLogsBothLines)
{
    // A "double" row whose text is a whole number still decodes as a real: force a
    // mismatch with an unknown tag named like a requested kind instead.
    insertRaw("m", "[1]", "Map");
    test::LogCapture log;

    EXPECT_EQ(test::await(m_access.getAs<QJsonObject>("m")), std::nullopt);

    EXPECT_TRUE(log.contains(QStringLiteral("Direct type string match for key \"m\" (\"Map\" == \"Map\"), but casting "
                                            "to Map failed. Value runtime type: List")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not retrieve value for key \"m\" as type \"Map\". Stored type: "
                                            "\"Map\", Value runtime type: \"List\", Factory provided: false.")));
}

TEST_F(KeyValueDataAccessTest, JsonRowsAreReadAsWhatTheyHold)
{
    QJsonObject map;
    map.insert(QStringLiteral("a"), 1);
    test::await(m_access.set("map", KvValue(map)));
    // The tag "json" says nothing about the kind of value inside. The text true decodes to a bool,
    // so it can be read as one without a "bool" tag.
    insertRaw("flag", "true", "json");

    EXPECT_EQ(test::await(m_access.getAs<QJsonObject>("map")), std::optional<QJsonObject>(map));
    // A stored map isn't handed out as its JSON text, even though the column holds exactly that.
    EXPECT_EQ(test::await(m_access.getAs<QString>("map")), std::nullopt);
    EXPECT_EQ(test::await(m_access.getAs<bool>("flag")), std::optional<bool>(true));
    EXPECT_EQ(rows()[0].at(1).toText(), "{\"a\":1}");
}

TEST_F(KeyValueDataAccessTest, UnparseableRowsFailTheReadUnlessTheTagIsUnknown)
{
    insertRaw("broken", "{not json", "json");
    insertRaw("custom", "plain words", "custom");

    // A "json" tag promises parseable text, so broken text is an error. An unknown tag promises
    // nothing, so its text is returned as it stands and reported with the type "text".
    EXPECT_THROW(test::await(m_access.get("broken")), FormatError);
    const auto custom = test::await(m_access.get("custom"));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->valueType, "text");
    EXPECT_EQ(test::await(m_access.getAs<QString>("custom")), std::optional<QString>(QStringLiteral("plain words")));
}

TEST_F(KeyValueDataAccessTest, RemoveAndRecreate)
{
    // Removing a key that has no row is not an error.
    test::await(m_access.remove("missing"));
    test::await(m_access.set("a", KvValue(QStringLiteral("x"))));
    test::await(m_access.set("b", KvValue(QStringLiteral("y"))));
    test::await(m_access.remove("a"));
    EXPECT_EQ(rows().size(), 1u);
    test::await(m_access.recreate());
    EXPECT_TRUE(rows().empty());
    // Querying after recreate() shows that the table is there and empty, not merely dropped.
    EXPECT_EQ(test::await(m_access.get("b")), std::nullopt);
}

TEST_F(KeyValueDataAccessTest, AnUnencodableValueFailsBeforeAnyTurnIsTaken)
{
    QJsonObject map;
    // JSON has no notation for NaN, which makes this map impossible to encode.
    map.insert(QStringLiteral("n"), std::numeric_limits<double>::quiet_NaN());
    // The call stands outside EXPECT_THROW on purpose: the failure must come through the future.
    // Turns staying at 0 shows that encoding happens before a turn is requested.
    Future<void> written = m_access.set("k", KvValue(map));
    EXPECT_THROW(test::await(written), FormatError);
    EXPECT_EQ(m_db.turns, 0);
}

namespace {

// Smallest repository with two cached fields. The using lines make inherited members callable from
// the tests, and the database is held by reference, so it must outlive the repository.
class TwoFieldRepository : public KeyValueRepository
{
public:
    explicit TwoFieldRepository(test::KvTestDatabase& db) : m_db(db) {}
    using KeyValueRepository::initKv;
    using KeyValueRepository::kvField;
    // The field is created in its unique_ptr slot on first use, so callers must go through these
    // accessors; the slot itself may still be null.
    KvField<QString>& name() { return lazyField(m_name, "name"); }
    KvField<bool>& flag() { return lazyField(m_flag, "flag"); }

protected:
    // Going through the accessors makes sure both fields exist before their addresses are handed
    // out. The pointers don't own anything; the unique_ptr members do.
    std::vector<KvFieldBase*> fields() override { return {&name(), &flag()}; }
    Future<std::shared_ptr<KeyValueDataAccess>> createKvDataAccess() override
    {
        co_return std::make_shared<AppDataAccess>(m_db.source(), m_db.writeTurn());
    }

private:
    test::KvTestDatabase& m_db;
    std::unique_ptr<KvField<QString>> m_name;
    std::unique_ptr<KvField<bool>> m_flag;
};

} // namespace

TEST_F(KeyValueDataAccessTest, FieldsWriteThroughAndLoadOnTheNextStart)
{
    TwoFieldRepository first(m_db);
    // A field can't be obtained before initKv() has provided the data access behind it.
    EXPECT_THROW(first.kvField<QString>("early"), StateError);
    test::await(first.initKv());
    EXPECT_EQ(first.name().value(), std::nullopt);

    first.name().setValue(QStringLiteral("Ada"));
    first.flag().setValue(true);
    EXPECT_EQ(first.name().value(), std::optional<QString>(QStringLiteral("Ada"))); // before the row is written
    // Writes "Ada" to the table before the value is cleared, so that the empty name after the
    // reopen proves the row was removed.
    m_db.flush();
    first.name().setValue(std::nullopt);
    test::settle();
    // An instance is initialised once; a second initKv() is refused, which is why the reload below
    // uses a new repository.
    EXPECT_THROW(test::await(first.initKv()), StateError);

    m_db.reopen();
    TwoFieldRepository second(m_db);
    test::await(second.initKv());
    EXPECT_EQ(second.name().value(), std::nullopt);
    EXPECT_EQ(second.flag().value(), std::optional<bool>(true));
}

TEST_F(KeyValueDataAccessTest, AFailedBackgroundWriteKeepsTheCachedValue)
{
    TwoFieldRepository repository(m_db);
    test::await(repository.initKv());
    // Set after initKv(), so that only the write started by setValue() fails.
    m_db.failWrites = true;

    repository.flag().setValue(true);
    m_db.flush();

    // The failure doesn't reach the caller of setValue(), and the cache isn't rolled back. Cache
    // and table now differ: true in memory, no row stored.
    EXPECT_EQ(repository.flag().value(), std::optional<bool>(true));
    EXPECT_TRUE(rows().empty());
}

TEST_F(KeyValueDataAccessTest, WriteKvWithNothingRemovesTheKey)
{
    TwoFieldRepository repository(m_db);
    test::await(repository.initKv());
    // Writing nullopt means remove, and it is accepted for a key that was never stored. "lease" is
    // not one of the declared fields, so any key can be used here.
    test::await(repository.writeKv("lease", std::nullopt));
    test::await(repository.writeKv("lease", KvValue(QStringLiteral("{\"a\":1}"))));
    // The text looks like JSON but was written as a string, so it comes back as the same string
    // and not as a map.
    EXPECT_EQ(test::await(repository.readKv<QString>("lease")), std::optional<QString>(QStringLiteral("{\"a\":1}")));
    test::await(repository.writeKv("lease", std::nullopt));
    EXPECT_EQ(test::await(repository.readKv<QString>("lease")), std::nullopt);
    // "lease" is already gone, so this row gives wipeKv() something to delete.
    test::await(repository.writeKv("x", KvValue(true)));
    test::await(repository.wipeKv());
    EXPECT_TRUE(rows().empty());
}
