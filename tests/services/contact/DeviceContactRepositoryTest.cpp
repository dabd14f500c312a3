// The device's phone book: usable only with the contacts permission authorised or limited
// (the error text names the status otherwise), empty and untouched before, change bursts
// folded into one callback 2 s after the last on a fake clock; and the fixture phone book
// of desktops: parsed, re-read when the file changes, unusable (not empty) while the file
// does not parse.
#include "services/contact/data/DeviceContactRepository.h"

#include "corelink/contact/FixtureContactStore.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::DeviceContactRepository;
using corelink::contact::DeviceContact;
using corelink::contact::FixtureContactStore;
using corelink::host::PermissionStatus;

//! An address book that counts its reads and reports changes when the test says so.
class CountingAddressBook final : public corelink::contact::DeviceContactStore
{
public:
    // Reports itself open from the start, so the permission is the one gate these tests exercise.
    // A repository that skipped the permission check would reach readAll() and show up in `reads`.
    bool isInitialized() const override { return true; }
    Future<std::vector<DeviceContact>> readAll() override
    {
        ++reads;
        return Future<std::vector<DeviceContact>>::ready({DeviceContact{std::string("c1"), std::string("Anna"), {}, {}}});
    }

    int reads = 0;
    std::function<void()> changed;
};

class DeviceContactRepositoryTest : public ::testing::Test
{
protected:
    // Builds a repository whose ports look at the fixture's members at the time of the call, not
    // at creation. A test can therefore change `status` or `statusFails` after make() and the next
    // initialize() sees it. The ports hold `this` and the address of `book`, so the repository
    // must not outlive the fixture.
    std::unique_ptr<DeviceContactRepository> make()
    {
        contact::DeviceContactPorts ports;
        ports.permissionStatus = [this] {
            ++statusReads;
            if (statusFails)
                return Future<PermissionStatus>::failed(std::make_exception_ptr(StateError("host gone")));
            return Future<PermissionStatus>::ready(status);
        };
        ports.addressBook = &book;
        ports.subscribeToChanges = [this](std::function<void()> changed) {
            ++subscriptions;
            // Keeps the listener so that a test can raise a change by calling book.changed(). It
            // stays empty until a repository subscribes.
            book.changed = std::move(changed);
        };
        return std::make_unique<DeviceContactRepository>(std::move(ports));
    }

    // Turns the outcome of initialize() into text: the message of the StateError, or an empty
    // string when it succeeded. Another type of exception is not caught and fails the test.
    std::string failureOf(DeviceContactRepository& repository)
    {
        try {
            await(repository.initialize());
        } catch (const StateError& e) {
            return e.what();
        }
        return {};
    }

    CountingAddressBook book;
    PermissionStatus status = PermissionStatus::authorised;
    bool statusFails = false;
    int statusReads = 0;
    int subscriptions = 0;
};

TEST_F(DeviceContactRepositoryTest, OnlyAnAuthorisedOrLimitedPermissionOpensThePhoneBook)
{
    struct Case
    {
        PermissionStatus status;
        const char* failure;
    };
    const Case cases[] = {
        {PermissionStatus::authorised, ""},
        {PermissionStatus::limited, ""},
        {PermissionStatus::unauthorised, "Phone book access not usable: PermissionStatus.unauthorised"},
        {PermissionStatus::blocked, "Phone book access not usable: PermissionStatus.blocked"},
        {PermissionStatus::restricted, "Phone book access not usable: PermissionStatus.restricted"},
    };
    for (const Case& c : cases) {
        status = c.status;
        auto repository = make();
        EXPECT_EQ(failureOf(*repository), c.failure);
        // The empty text marks the cases that must open, so one column of the table drives both
        // checks.
        EXPECT_EQ(repository->isInitialized(), std::string(c.failure).empty());
    }
}

TEST_F(DeviceContactRepositoryTest, BeforeItOpensThePhoneBookIsEmptyAndUntouchedAndALaterCallAsksAgain)
{
    status = PermissionStatus::blocked;
    auto repository = make();
    EXPECT_TRUE(await(repository->readAll()).empty());
    EXPECT_FALSE(failureOf(*repository).empty());
    EXPECT_TRUE(await(repository->readAll()).empty());
    EXPECT_EQ(book.reads, 0);
    EXPECT_EQ(subscriptions, 0);

    // Now the status request itself fails. The error keeps the same opening words, with the
    // request's own message in the place of the status name.
    statusFails = true;
    EXPECT_EQ(failureOf(*repository), "Phone book access not usable: host gone");

    statusFails = false;
    status = PermissionStatus::authorised;
    EXPECT_EQ(failureOf(*repository), "");
    // One status read for each attempt so far: blocked, failing, authorised. A refusal is thus not
    // remembered, or the count would stay at 1.
    EXPECT_EQ(statusReads, 3);
    ASSERT_EQ(await(repository->readAll()).size(), 1u);
    EXPECT_EQ(book.reads, 1);
    EXPECT_EQ(failureOf(*repository), "") << "once open it stays open";
    EXPECT_EQ(subscriptions, 1) << "subscribed once";
}

TEST_F(DeviceContactRepositoryTest, ABurstOfChangesCallsBackOnceTwoSecondsAfterTheLast)
{
    // Declared before the repository, so the clock is there when the timer starts and still there
    // when the repository goes.
    async::FakeClock clock;
    auto repository = make();
    int callbacks = 0;
    repository->setChangeCallback([&] { ++callbacks; });
    await(repository->initialize());
    ASSERT_TRUE(book.changed);

    // Changes arrive at 0, 100, up to 900 ms. Each must push the callback back, otherwise the
    // first one would fire at 2,000 ms.
    for (int i = 0; i < 10; ++i) {
        book.changed();
        clock.advance(std::chrono::milliseconds(100));
    }
    // The last notification came at 900 ms (the clock is at 1,000); its timer falls due at 2,900 ms.
    clock.advance(std::chrono::milliseconds(1899));
    // The clock stands at 1,000 + 1,899 = 2,899 ms, one short of the due time.
    EXPECT_EQ(callbacks, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(callbacks, 1);
    // Ten idle seconds show that the nine earlier changes left no timers of their own behind.
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(callbacks, 1);

    // Starts a new two-second timer and drops the repository while it is pending. Advancing three
    // seconds passes the due time, so a callback that still ran would raise the count.
    book.changed();
    repository.reset();
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(callbacks, 1) << "a timer left by a repository that is gone does nothing";
}

class FixtureContactStoreTest : public ::testing::Test
{
protected:
    void write(const QByteArray& text)
    {
        // Replaces the whole file. The QFile closes when the helper returns, which flushes the
        // text before a store reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir dir;
    // Initialised from `dir`, so it has to stay declared after it.
    QString path = dir.filePath(QStringLiteral("phone-book.json"));
};

TEST_F(FixtureContactStoreTest, AFixtureIsReadAndReadAgainWhenItChanges)
{
    write(R"([{"id": "c1", "name": " Anna ", "phones": ["+49 30 1234567", {"number": "030 7654321", "normalized": "+49307654321"}],
               "emails": ["anna@example.org"]}, {"name": "No id"}])");
    FixtureContactStore store(path);
    int reads = 0;
    store.setChangeListener([&] { ++reads; });
    // Loading is asynchronous, and the listener hears of the first read too. Before that call,
    // isInitialized() and readAll() say nothing about the fixture yet.
    ASSERT_TRUE(spinUntil([&] { return reads == 1; }));
    ASSERT_TRUE(store.isInitialized());
    auto contacts = await(store.readAll());
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].id, std::string("c1"));
    EXPECT_EQ(contacts[0].displayName, std::string(" Anna "));
    ASSERT_EQ(contacts[0].phones.size(), 2u);
    EXPECT_EQ(contacts[0].phones[0].number, "+49 30 1234567");
    // A phone given as a plain string has no normalised form; the object form supplies both. The
    // store does not derive one from the other.
    EXPECT_FALSE(contacts[0].phones[0].normalizedNumber.has_value());
    EXPECT_EQ(contacts[0].phones[1].normalizedNumber, std::string("+49307654321"));
    EXPECT_EQ(contacts[0].emails, std::vector<std::string>{"anna@example.org"});
    // An entry without an id is kept with the id unset, not dropped.
    EXPECT_FALSE(contacts[1].id.has_value());

    write(R"([{"id": "c2", "name": "Ben"}])");
    // Waits for the content as well as the count, because truncating and writing are separate
    // changes to the file and a read may fall between them.
    ASSERT_TRUE(spinUntil([&] { return reads >= 2 && await(store.readAll()).size() == 1; }));
    EXPECT_EQ(await(store.readAll())[0].displayName, std::string("Ben"));
}

TEST_F(FixtureContactStoreTest, AFixtureThatDoesNotParseGivesNoPhoneBookAndIsLogged)
{
    // In order: text that breaks off, an object where the list should be, list elements that are
    // not objects, and a phone object without its number.
    const QByteArray broken[] = {"[{\"id\": ", "{\"contacts\": []}", "[1, 2]", "[{\"phones\": [{\"normalized\": \"+1\"}]}]"};
    for (const QByteArray& text : broken)
        EXPECT_THROW(FixtureContactStore::parse(text), FormatError) << text.constData();

    write("[{\"id\": ");
    LogCapture log;
    FixtureContactStore store(path);
    int reads = 0;
    store.setChangeListener([&] { ++reads; });
    ASSERT_TRUE(spinUntil([&] { return reads == 1; }));
    EXPECT_FALSE(store.isInitialized()) << "unavailable, not an empty phone book";
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("FixtureContactStore: the phone book fixture is unusable")));

    // A file that does not exist is treated like one that does not parse: the listener is still
    // called. `reads` is shared with the first store, so this store's first read makes it 2.
    FixtureContactStore missing(dir.filePath(QStringLiteral("none.json")));
    missing.setChangeListener([&] { ++reads; });
    ASSERT_TRUE(spinUntil([&] { return reads == 2; }));
    EXPECT_FALSE(missing.isInitialized());
}

} // namespace
} // namespace pellum::test
