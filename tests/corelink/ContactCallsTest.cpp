// Phone numbers, the phone-book callback and contact sync against the stand-in core.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreApiImpl.h"
#include "corelink/NativeCoreException.h"
#include "corelink/codec/WireReader.h"
#include "corelink/contact/PhonebookReader.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::contact;

//! A device contact store that tests open and fill.
class FakeContactStore : public DeviceContactStore
{
public:
    bool isInitialized() const override { return granted; }
    Future<std::vector<DeviceContact>> readAll() override
    {
        ++reads;
        if (failure)
            return Future<std::vector<DeviceContact>>::failed(std::make_exception_ptr(StateError(*failure)));
        return Future<std::vector<DeviceContact>>::ready(contacts);
    }

    bool granted = false;
    std::optional<std::string> failure;
    std::vector<DeviceContact> contacts;
    int reads = 0;
};

class ContactCallsTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        startCore();
        await(api().registerPhonebookPuller(reader.puller()));
        handle = ModuleControl::phonebookPuller();
        ASSERT_GT(handle, 0);
    }

    Bytes pullOnce() const
    {
        const auto callId = control.invokeCallback(handle, {});
        std::optional<Bytes> output;
        EXPECT_TRUE(spinUntil([&] { return (output = control.callbackOutput(callId)).has_value(); }));
        return output.value_or(Bytes{});
    }

    FakeContactStore store;
    PhonebookReader reader{store};
    int64_t handle = 0;
};

TEST_F(ContactCallsTest, PhoneNumbersNormaliseToE164)
{
    struct Case
    {
        std::string phone;
        std::string region;
        std::optional<std::string> e164;
    };
    const std::vector<Case> cases = {
        {"+44 20 7946 0958", "US", "+442079460958"},
        {"020 7946 0958", "GB", "+442079460958"},
        {"(202) 555-0143", "US", "+12025550143"},
        {"(202) 123-4567", "US", std::nullopt}, // no exchange begins with 1
        {"(650) 253-0000", "US", "+16502530000"},
        {"030 1234567", "DE", "+49301234567"},
        {"0049 30 1234567", "DE", "+49301234567"},
        {"06 12 34 56 78", "FR", "+33612345678"},
        {"12", "GB", std::nullopt},
        {"not a number", "GB", std::nullopt},
        {"020 7946 0958", "ZZ", std::nullopt}, // no such region, no country prefix
        {"", "GB", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api().normalisePhoneE164(c.phone, c.region), c.e164) << c.phone << " / " << c.region;
}

TEST_F(ContactCallsTest, BeforeContactAccessThePhoneBookIsAbsent)
{
    EXPECT_EQ(pullOnce(), (Bytes{0, 0}));
    EXPECT_EQ(store.reads, 0);
    // Absent means unavailable: the sync changes nothing.
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB")));
}

TEST_F(ContactCallsTest, DeviceContactsAreSentInTheirWireForm)
{
    store.granted = true;
    store.contacts = {{std::nullopt, std::string("  \t"), {}, {"a@b.example"}},
                      {std::string("c7"), std::string("  Ann Lee "), {{"020 7946 0958", "+442079460958"}}, {}}};
    const auto expected = encoded([](WireWriter& w) {
        w.writeBool(true);
        w.writeI32(2);
        w.writeString(""); // no identifier
        w.writeBool(false); // a name of blanks is no name
        w.writeI32(0);
        w.writeStringList({"a@b.example"});
        w.writeString("c7");
        w.writeOptionalString("Ann Lee");
        w.writeI32(1);
        w.writeString("020 7946 0958");
        w.writeOptionalString("+442079460958");
        w.writeI32(0);
    });
    auto output = pullOnce();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(Bytes(output.begin() + 1, output.end()), expected);
}

TEST_F(ContactCallsTest, AFailedReadGoesBackAsAnErrorOutput)
{
    store.granted = true;
    store.failure = "address book locked";
    LogCapture logs;
    const auto output = pullOnce();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0], 1);
    WireReader r(std::span<const uint8_t>(output).subspan(1));
    EXPECT_EQ(r.readString().rfind("address book locked\n\n", 0), 0u);
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("ContactService: phone book read failed"));
    })) << lines.join(QLatin1Char('\n')).toStdString();

    const auto failure = [&] {
        try {
            await(api().syncContacts("org-1", "GB"));
        } catch (const NativeCoreException& e) {
            return std::string(e.message());
        }
        return std::string("no failure");
    }();
    EXPECT_EQ(failure, "phonebook_read_failed: address book locked");
}

TEST_F(ContactCallsTest, SyncAnswersWhetherTheContactsChanged)
{
    store.granted = true;
    store.contacts = {{std::string("c1"), std::string("Ann"), {{"020 7946 0958", std::nullopt}}, {}}};
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(ModuleControl::syncedContacts("org-1"), std::vector<std::string>{"c1|Ann|+442079460958"});
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB")));
    EXPECT_TRUE(await(api().syncContacts("org-2", "GB"))); // each workspace on its own
    store.contacts.push_back({std::string("c2"), std::nullopt, {}, {"b@c.example"}});
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(store.reads, 4);
    EXPECT_THROW(await(api().syncContacts("", "GB")), NativeCoreException);
}

TEST_F(ContactCallsTest, ANewPullerReleasesTheOldHandle)
{
    FakeContactStore other;
    PhonebookReader second{other};
    EXPECT_EQ(core->impl().callbacks().liveCallbacks(), 1u);
    await(api().registerPhonebookPuller(second.puller()));
    EXPECT_NE(ModuleControl::phonebookPuller(), handle);
    EXPECT_TRUE(spinUntil([&] { return core->impl().callbacks().liveCallbacks() == 1u; }));
}

} // namespace
} // namespace pellum::test
