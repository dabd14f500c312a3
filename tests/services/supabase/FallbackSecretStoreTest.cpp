/*
 * Runs a FallbackSecretStore over an in-memory keystore whose mode a test can switch, and checks
 * where the secrets end up: in the keystore's map or in a JSON file in a temporary folder. A test
 * sets the mode, makes a store, awaits its calls, and then looks at the map, the file's text and
 * permission bits, and the captured log. The keystore and the folder belong to the fixture, so a
 * second store made in the same test stands for a restart of the program. A table test at the end
 * checks how keystoreJobFailure sorts a keystore job's errors into exception types.
 */
#include "services/supabase/FallbackSecretStore.h"
#include "services/supabase/KeychainErrors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace pellum::test {
namespace {

using namespace supabase;

//! A keystore that is there, is not there, answers but cannot store (no default
//! collection: reads find nothing, writes fail; locked: every call fails), or answers
//! every call with the user's refusal.
class FakeKeystore : public SecretStore
{
public:
    enum class Mode { present, absent, noCollection, locked, failing };

    Future<std::optional<std::string>> read(const std::string& key) override
    {
        // This test comes before refusal(), so a read without a collection finds nothing instead
        // of failing. Only write and remove report the missing collection, so a store cannot learn
        // of it from its first read.
        if (mode == Mode::noCollection)
            return Future<std::optional<std::string>>::ready(std::nullopt);
        if (auto refused = refusal())
            return Future<std::optional<std::string>>::failed(refused);
        const auto it = values.find(key);
        return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt
                                                                            : std::optional<std::string>(it->second));
    }
    Future<void> write(const std::string& key, const std::string& value) override
    {
        // The refusal is asked for before the map is touched, so a refused call leaves the stored
        // values as they were.
        if (auto refused = refusal())
            return Future<void>::failed(refused);
        values[key] = value;
        return Future<void>::ready();
    }
    Future<void> remove(const std::string& key) override
    {
        if (auto refused = refusal())
            return Future<void>::failed(refused);
        values.erase(key);
        return Future<void>::ready();
    }

    Mode mode = Mode::present;
    std::map<std::string, std::string> values;
    int calls = 0;

private:
    // Gives the exception that the current mode answers with, or null when the call may go on. The
    // mode is looked at on each call, so a test can switch it under a store that is already in
    // use.
    std::exception_ptr refusal()
    {
        ++calls;
        switch (mode) {
        case Mode::present: return nullptr;
        case Mode::absent: return std::make_exception_ptr(KeystoreUnavailable("Keystore: Unknown error"));
        case Mode::noCollection:
            return std::make_exception_ptr(KeystoreCannotStore(
                "Keystore: Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"));
        case Mode::locked: return std::make_exception_ptr(KeystoreCannotStore("Keystore: Cannot create an item in a locked collection"));
        // The plain base type, neither KeystoreUnavailable nor KeystoreCannotStore: that
        // difference is what tells the user's refusal from a keystore that cannot serve.
        case Mode::failing: return std::make_exception_ptr(RecoverableError("Keystore: Access to keychain denied"));
        }
        return nullptr;
    }
};

// Start of the warning for an absent keystore. The file's path follows directly, so tests look for
// kWarning + m_file. A keystore that answers but cannot store gets a different text, spelled out
// in the restart test.
const QString kWarning = QStringLiteral("SECRET STORE: no system keystore; secrets are kept in ");

class FallbackSecretStoreTest : public ::testing::Test
{
protected:
    // Each store gets the same keystore object and the same path, so between two stores only the
    // keystore's values and the file carry over.
    std::unique_ptr<FallbackSecretStore> makeStore()
    {
        return std::make_unique<FallbackSecretStore>(m_keystore, m_file);
    }
    // An empty result stands for a file that cannot be opened as well as for an empty one; use
    // QFileInfo::exists where the difference matters.
    QByteArray fileText() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Gives the rwx bits alone, without the file type. If stat fails, the test is marked as failed
    // and the zeroed struct makes the result 0.
    static mode_t permissions(const QString& path)
    {
        struct stat info = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    }

    // Must stay declared before m_file, whose initializer asks it for the path. The folder is
    // deleted along with the fixture.
    QTemporaryDir m_dir;
    // The folders data and secrets do not exist at first, so a test that writes without making
    // them also checks that the store creates them.
    QString m_file = m_dir.path() + QStringLiteral("/data/secrets/secrets.json");
    std::shared_ptr<FakeKeystore> m_keystore = std::make_shared<FakeKeystore>();
    LogCapture m_log;
};

TEST_F(FallbackSecretStoreTest, APresentKeystoreHoldsTheSecretsAndNoFileIsMade)
{
    auto store = makeStore();
    await(store->write("supabase.session", "token-1"));
    EXPECT_EQ(await(store->read("supabase.session")), "token-1");
    EXPECT_EQ(m_keystore->values.at("supabase.session"), "token-1");
    EXPECT_FALSE(QFileInfo::exists(m_file));
    EXPECT_FALSE(store->fallbackFile());
    EXPECT_FALSE(m_log.lines().join(QLatin1Char('\n')).contains(kWarning));
}

TEST_F(FallbackSecretStoreTest, WithoutAKeystoreSecretsGoToAPrivateFileThatOutlivesTheStore)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    {
        auto store = makeStore();
        // With neither a keystore nor a file yet, a read means "no such secret" and is not an
        // error.
        EXPECT_EQ(await(store->read("supabase.session")), std::nullopt);
        await(store->write("supabase.session", "token-1"));
        await(store->write("recovery", "words"));
        ASSERT_EQ(store->fallbackFile(), m_file);
        EXPECT_EQ(m_log.count(kWarning + m_file), 1);
    }
    EXPECT_EQ(permissions(m_file), 0600u);
    EXPECT_EQ(permissions(QFileInfo(m_file).absolutePath()), 0700u);
    // The text is compared byte for byte: compact JSON with the keys in sorted order, so
    // "recovery" comes first although it was written second.
    EXPECT_EQ(fileText(), QByteArray(R"({"recovery":"words","supabase.session":"token-1"})"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("secrets.json")});

    auto restarted = makeStore();
    EXPECT_EQ(await(restarted->read("supabase.session")), "token-1");
}

// A keystore that is missing, has no default collection or is locked: the session goes to
// the file, the warning says so once, and the next start reads it back.
TEST_F(FallbackSecretStoreTest, AKeystoreThatCannotStoreFallsBackToTheFileAcrossARestart)
{
    const struct
    {
        FakeKeystore::Mode mode;
        QString warning;
    } cases[] = {
        {FakeKeystore::Mode::absent, kWarning + m_file},
        {FakeKeystore::Mode::noCollection,
         QStringLiteral("SECRET STORE: the system keystore cannot store secrets (Keystore: Object does not exist at "
                        "path \u201c/org/freedesktop/secrets/collection/login\u201d); secrets are kept in ")
             + m_file},
        {FakeKeystore::Mode::locked,
         QStringLiteral("SECRET STORE: the system keystore cannot store secrets (Keystore: Cannot create an item in a "
                        "locked collection); secrets are kept in ")
             + m_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        // The cases share one fixture, so each starts by clearing the file and the map; otherwise
        // the first read would find the previous case's token-1.
        QFile::remove(m_file);
        m_keystore->mode = c.mode;
        m_keystore->values.clear();
        // The log still holds the lines of earlier cases, including those of their restarted
        // stores, so the check below is on the growth by one and not on the total.
        const auto before = m_log.lines().filter(QStringLiteral("SECRET STORE:")).size();
        {
            auto store = makeStore();
            // In noCollection mode the keystore answers this read with nothing, and the write
            // after it is the first call to fail. The other two modes fail here already. All three
            // must give the caller the same result.
            EXPECT_EQ(await(store->read("supabase.session")), std::nullopt);
            await(store->write("supabase.session", "token-1"));
            await(store->write("access_token", "matrix-1"));
            EXPECT_EQ(await(store->read("supabase.session")), "token-1");
            EXPECT_EQ(store->fallbackFile(), m_file);
        }
        EXPECT_EQ(m_log.count(c.warning), 1);
        EXPECT_EQ(m_log.lines().filter(QStringLiteral("SECRET STORE:")).size(), before + 1) << "logged once";
        EXPECT_EQ(permissions(m_file), 0600u);
        EXPECT_TRUE(m_keystore->values.empty());

        auto restarted = makeStore();
        EXPECT_EQ(await(restarted->read("supabase.session")), "token-1");
        EXPECT_EQ(await(restarted->read("access_token")), "matrix-1");
    }
}

TEST_F(FallbackSecretStoreTest, RemovingTheLastSecretDeletesTheFile)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    auto store = makeStore();
    await(store->write("supabase.session", "token-1"));
    // Removing a key that is not held succeeds and leaves the file alone; the file goes only when
    // the last secret does.
    await(store->remove("missing"));
    EXPECT_TRUE(QFileInfo::exists(m_file));
    await(store->remove("supabase.session"));
    EXPECT_FALSE(QFileInfo::exists(m_file));
    EXPECT_EQ(await(store->read("supabase.session")), std::nullopt);
}

TEST_F(FallbackSecretStoreTest, TheUsersRefusalFailsThatCallAndUsesNoFile)
{
    m_keystore->mode = FakeKeystore::Mode::failing;
    auto store = makeStore();
    EXPECT_THROW(await(store->read("supabase.session")), RecoverableError);
    // Written as a try block because EXPECT_THROW with RecoverableError would also accept a type
    // derived from it. The handler for KeystoreUnavailable has to stand first to catch that case.
    try {
        await(store->write("supabase.session", "token-1"));
        ADD_FAILURE() << "the write should have failed";
    } catch (const KeystoreUnavailable&) {
        ADD_FAILURE() << "a refusing keystore is not an absent one";
    } catch (const RecoverableError& e) {
        EXPECT_STREQ(e.what(), "Keystore: Access to keychain denied");
    }
    EXPECT_FALSE(QFileInfo::exists(m_file));
    EXPECT_FALSE(store->fallbackFile());

    // The refusal is not remembered: the same store asks the keystore again on the next call and
    // now succeeds.
    m_keystore->mode = FakeKeystore::Mode::present;
    await(store->write("supabase.session", "token-1"));
    EXPECT_EQ(m_keystore->values.at("supabase.session"), "token-1");
}

TEST_F(FallbackSecretStoreTest, AKeystoreThatAppearsLaterTakesTheSecretsAndTheFileGoes)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    {
        auto store = makeStore();
        await(store->write("supabase.session", "token-1"));
        await(store->write("recovery", "words"));
        // Still absent: the file keeps serving, and the warning is not repeated.
        EXPECT_EQ(await(store->read("recovery")), "words");
        EXPECT_EQ(m_log.count(kWarning + m_file), 1);

        // The mode changes under a store that is already using its file. The next read moves every
        // secret into the keystore, also "recovery", which was not asked for, and then deletes the
        // file.
        m_keystore->mode = FakeKeystore::Mode::present;
        EXPECT_EQ(await(store->read("supabase.session")), "token-1");
        EXPECT_FALSE(QFileInfo::exists(m_file));
        EXPECT_FALSE(store->fallbackFile());
        EXPECT_EQ(m_keystore->values, (std::map<std::string, std::string>{{"recovery", "words"}, {"supabase.session", "token-1"}}));
        await(store->write("supabase.session", "token-2"));
        EXPECT_FALSE(QFileInfo::exists(m_file));
    }

    // A keystore that is back at the next start also takes what the file held.
    m_keystore->values.clear();
    // The value token-3 is written only while the keystore is absent, so finding it after the
    // restart shows that it came out of the file.
    m_keystore->mode = FakeKeystore::Mode::absent;
    {
        auto store = makeStore();
        await(store->write("supabase.session", "token-3"));
    }
    m_keystore->mode = FakeKeystore::Mode::present;
    auto store = makeStore();
    EXPECT_EQ(await(store->read("supabase.session")), "token-3");
    EXPECT_FALSE(QFileInfo::exists(m_file));
}

TEST_F(FallbackSecretStoreTest, AFileThatWasMadeReadableToOthersIsNarrowedAgain)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    auto store = makeStore();
    await(store->write("supabase.session", "token-1"));
    // Mode 0644 lets group and others read. No write follows, so the read alone has to bring the
    // file back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), 0644), 0);
    EXPECT_EQ(await(store->read("supabase.session")), "token-1");
    EXPECT_EQ(permissions(m_file), 0600u);
}

TEST_F(FallbackSecretStoreTest, ALinkInPlaceOfTheFileIsNotFollowed)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.json");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"supabase.session":"planted"})");
    }
    // No store has written yet, so the test makes the folder itself before it puts the link there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere, m_file));
    auto store = makeStore();
    // The read fails instead of returning the linked file's value, and also does not pass the link
    // off as "no secrets", as happens with a broken file.
    EXPECT_THROW(await(store->read("supabase.session")), RecoverableError);
}

TEST_F(FallbackSecretStoreTest, AnUnreadableFileCountsAsNoSecrets)
{
    m_keystore->mode = FakeKeystore::Mode::absent;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{not json");
    }
    auto store = makeStore();
    EXPECT_EQ(await(store->read("supabase.session")), std::nullopt);
    // The write replaces the broken text as a whole, leaving valid JSON that holds just the new
    // secret.
    await(store->write("supabase.session", "token-1"));
    EXPECT_EQ(fileText(), QByteArray(R"({"supabase.session":"token-1"})"));
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// What a keystore job's failure becomes: which answers send the secrets to the file.
TEST(KeystoreJobFailure, OnlyTheUsersRefusalIsTheCallsOwnFailure)
{
    using supabase::KeystoreCannotStore;
    using supabase::KeystoreUnavailable;
    enum class Kind { unavailable, cannotStore, callFailure };
    const struct
    {
        QKeychain::Error error;
        const char* text;
        // Decides the case where error and text say too little: OtherError with "Unknown error"
        // becomes unavailable when this is false and cannotStore when it is true.
        bool onBus;
        Kind expected;
    } cases[] = {
        {QKeychain::NoBackendAvailable, "No keychain service available", true, Kind::unavailable},
        {QKeychain::OtherError, "Unknown error", false, Kind::unavailable},
        {QKeychain::EntryNotFound, "Object does not exist at path /org/freedesktop/secrets/collection/login", true,
         Kind::cannotStore},
        {QKeychain::AccessDenied, "Cannot create an item in a locked collection", true, Kind::cannotStore},
        {QKeychain::OtherError, "Unknown error", true, Kind::cannotStore},
        {QKeychain::AccessDeniedByUser, "Access to keychain denied", true, Kind::callFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::exception_ptr failure = supabase::keystoreJobFailure(c.error, QString::fromUtf8(c.text), c.onBus);
        // Starts as callFailure, so the last handler only has to take the message. An exception of
        // any other type leaves the loop and fails the test.
        Kind kind = Kind::callFailure;
        std::string message;
        try {
            // Handlers are tried in order, so the more specific types stand before
            // RecoverableError, which would otherwise take them too.
            std::rethrow_exception(failure);
        } catch (const KeystoreCannotStore& e) {
            kind = Kind::cannotStore;
            message = e.what();
        } catch (const KeystoreUnavailable& e) {
            kind = Kind::unavailable;
            message = e.what();
        } catch (const RecoverableError& e) {
            message = e.what();
        }
        EXPECT_EQ(kind, c.expected);
        EXPECT_EQ(message, std::string("Keystore: ") + c.text);
    }
}

} // namespace
} // namespace pellum::test
