// The resolvers of drafted records over a conversation of the homeserver stand-in: its
// messages read through the client API, its files fetched by the chat download.
#include "DraftingFixtures.h"
#include "FakeContactStaging.h"
#include "HomeserverEvents.h"

#include "core/async/ConcurrencyGate.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/ContactResolver.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/location/service/LocationService.h"
#include "services/files/paths/FilePaths.h"
#include "services/supabase/HttpClient.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RealMediaLibrary.h"
#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pellum::dorvik::test {
namespace {

using pellum::test::await;
using pellum::test::spinUntil;
using WireJson = nlohmann::json;

//! The homeserver stand-in in process, two rooms of one conversation seeded on it, the
//! user "ann" signed in, file roots in a temporary folder and the chat download wired to
//! the stand-in.
class DraftResolversHomeserverTest : public ::testing::Test
{
protected:
    // The steps depend on each other: the file roots are set before the paths are initialized, the
    // server must run before its url and token can be read, and the seeding posts to that server.
    void SetUp() override
    {
        const QString temporary = m_dir.filePath(QStringLiteral("tmp-root"));
        const QString permanent = m_dir.filePath(QStringLiteral("support-root"));
        m_permanentRoot = permanent;
        files::FilePaths& paths = m_paths;
        // The lambdas hold their own copies of the roots, because m_paths keeps them after this
        // method's local variables are gone.
        paths.setDirectories({[temporary] { return temporary; }, [permanent] { return permanent; }});
        await(paths.initialize());

        m_server = std::make_unique<pellum::test::SignedInHomeserver>(
            m_dir.filePath(QStringLiteral("homeserver")).toStdString());
        m_token = m_server->token();
        m_access.homeserver = [base = QUrl(QString::fromStdString(m_server->url()))] { return base; };
        m_access.bearerToken = [token = QString::fromStdString(m_token)] { return std::optional<QString>(token); };
        // Captures the shared pointer, so the client lives at least as long as the access object
        // that hands out its raw pointer.
        m_access.http = [http = m_http] { return http.get(); };
        seedConversation();
    }

    // The server is destroyed while m_dir, which holds its folder, still exists. After a failed
    // SetUp the reset is harmless, even if no server was made.
    void TearDown() override
    {
        pellum::test::settle();
        m_server.reset();
    }

    WireJson post(const std::string& path, const WireJson& body) { return m_server->post(path, body); }
    std::string upload(const std::string& bytes, const std::string& type) { return m_server->upload(bytes, type); }
    //! The room's timeline as ann reads it, oldest first.
    std::vector<WireJson> timeline(const std::string& roomId) { return roomTimeline(*m_server, roomId, m_names); }
    //! Every file of the chat media cache.
    QStringList cached() const
    {
        QStringList found;
        // Goes into subfolders and includes hidden files, so that a leftover under an unexpected
        // name is counted as well. A folder that does not exist yields an empty list.
        QDirIterator it(m_permanentRoot + QStringLiteral("/chat"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    //! A display name for \a localpart, as its member event in the room sets it.
    static WireJson named(const std::string& localpart, const std::string& name)
    {
        // The sender is given as a bare localpart, but the state_key needs the full user id, as it
        // names the member whose display name is set.
        return {{"kind", "event"}, {"sender", localpart}, {"type", "m.room.member"},
                {"state_key", "@" + localpart + ":pellum.test"},
                {"content", {{"membership", "join"}, {"displayname", name}}}};
    }

    //! Room "Rosa" (a one-to-one chat with Rosa's bridged number: photos, a video, a plan
    //! and a pinned location) and room "Viewings" (a group of ann, Rosa and Tom, with Tom
    //! tagging a bridged user and sharing a contact card).
    void seedConversation()
    {
        // Just 4000 bytes are stored, while the message below declares 125829120, which is 120
        // times 1024 times 1024. A refusal of this file can thus rest on the declared size alone.
        const std::string video = upload(std::string(4000, 'v'), "video/mp4");
        // Still starts as a PNG, but the 3000 added zero bytes make it longer than the 68 bytes
        // its message declares.
        const std::string biggerBytes = kOnePixelPng + std::string(3000, '\0');
        // Kept for the tests, whose expected texts and sizes must match the real length of the
        // upload.
        m_planSize = biggerBytes.size();
        const std::string bigger = upload(biggerBytes, "image/png");
        const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lena Vogel\r\nTEL:+49 151 23456704\r\n"
                                  "EMAIL:lena@example.com\r\nEND:VCARD\r\n";
        // The card's phone number is the one in the link of Tom's message, written with spaces
        // here. The mention and the card therefore lead to the same person under different names,
        // "Lena" and "Lena Vogel".
        m_cardUri = upload(vcard, "text/vcard");
        // The digits of the localpart are Rosa's phone number without the plus sign. She is in
        // both rooms under the same id.
        const std::string rosa = "whatsapp_4915123456701";
        const std::string tom = "whatsapp_4915123456702";
        // The "id" of an event is a label of the test; the response maps it to the id the server
        // gave. The event that names Rosa has no label. The eight labelled ones are the messages
        // of this room.
        const WireJson direct = post("/_test/rooms", {
            {"creator", "ann"},
            {"name", "Rosa"},
            {"members", {rosa}},
            {"events", {
                named(rosa, "Rosa"),
                {{"id", "hello"}, {"sender", rosa}, {"body", "Hi, the flat on Elm Street is free"}},
                {{"id", "photo1"}, {"kind", "image"}, {"sender", rosa}, {"body", ""}},
                {{"id", "photo2"}, {"kind", "image"}, {"sender", rosa}, {"body", ""}},
                // A file name that would climb out of any folder it were joined to.
                {{"id", "photo3"}, {"kind", "image"}, {"sender", rosa}, {"body", "../../../../tmp/evil.png"}},
                {{"id", "tour"}, {"kind", "event"}, {"sender", rosa}, {"type", "m.room.message"},
                 {"content", {{"msgtype", "m.video"}, {"body", "tour.mp4"}, {"url", video},
                              {"info", {{"mimetype", "video/mp4"}, {"size", 125829120}}}}}},
                {{"id", "plan"}, {"kind", "event"}, {"sender", rosa}, {"type", "m.room.message"},
                 {"content", {{"msgtype", "m.image"}, {"body", "plan.png"}, {"url", bigger},
                              {"info", {{"mimetype", "image/png"}, {"size", 68}}}}}},
                {{"id", "pin"}, {"kind", "location"}, {"sender", rosa}, {"body", "12 Elm Street"},
                 {"geo_uri", "geo:52.520008,13.404954"}},
                {{"id", "thanks"}, {"sender", "ann"}, {"body", "Thanks Rosa, I'll come by"}},
            }},
        });
        // Adds three messages: one that tags Lena by a link, the card as a plain file message, and
        // one by ann herself. Lena is not a member, so she is known here just through the link and
        // the card.
        const WireJson group = post("/_test/rooms", {
            {"creator", "ann"},
            {"name", "Viewings"},
            {"members", {rosa, tom}},
            {"events", {
                named(tom, "Tom"),
                {{"id", "tom"}, {"sender", tom}, {"body", "I can show it on Friday, or "
                                                          "[Lena](https://matrix.to/#/@whatsapp_4915123456704:pellum.test) can"}},
                {{"id", "card"}, {"kind", "event"}, {"sender", tom}, {"type", "m.room.message"},
                 {"content", {{"msgtype", "m.file"}, {"body", "Lena.vcf"}, {"url", m_cardUri},
                              {"info", {{"mimetype", "text/vcard"}, {"size", int(vcard.size())}}}}}},
                {{"id", "ok"}, {"sender", "ann"}, {"body", "Friday works"}},
            }},
        });
        // The order matters: the first room becomes index 0 and the second index 1, which roomIds
        // and the tests rely on.
        for (const WireJson* room : {&direct, &group}) {
            const std::string roomId = room->at("room_id").get<std::string>();
            // The events are read back through the client API instead of being built by hand, so
            // the tests see them as a signed-in client would. The timeline call runs before the
            // first pass of the loop, so m_names has been through it when chatEventOf uses it.
            for (const WireJson& event : timeline(roomId)) {
                chat::ChatEventPtr chatEvent = chatEventOf(event, m_names);
                m_events.push_back(chatEvent);
                messages.add(chatEvent->id().toStdString(),
                             std::make_shared<const DorvikRoomMessageExtended>(chatEvent,
                                                                               chatEvent->content().toStdString()));
            }
            // Lets the tests name messages by label, since the real ids differ from the labels and
            // are known only after posting.
            for (const auto& [label, eventId] : room->at("events").items())
                m_ids[label] = eventId.get<std::string>();
            m_rooms.push_back(roomId);
        }
        // Eight messages of Rosa's chat and three of the group. A mismatch is fatal during SetUp,
        // so the test body does not run on a half-seeded conversation.
        ASSERT_EQ(messages.size(), 11u);
    }

    // Throws on a label that was never seeded, where the index operator would quietly insert an
    // empty id.
    std::string id(const std::string& label) const { return m_ids.at(label); }
    //! The ids of the messages of room \a index (0: Rosa's chat, 1: the group).
    std::set<std::string> roomIds(std::size_t index) const
    {
        std::set<std::string> ids;
        for (const chat::ChatEventPtr& event : m_events)
            if (event->roomId().toStdString() == m_rooms.at(index))
                ids.insert(event->id().toStdString());
        return ids;
    }
    // Spans both rooms, for tests in which the room of a message plays no part.
    std::set<std::string> allIds() const
    {
        std::set<std::string> ids;
        for (const auto& [label, eventId] : m_ids)
            ids.insert(eventId);
        return ids;
    }

    DraftingEnvironment workspace;
    // Declared before the server so that it is destroyed after it; the server's files and both
    // file roots lie in this folder.
    QTemporaryDir m_dir;
    QString m_permanentRoot;
    std::unique_ptr<pellum::test::SignedInHomeserver> m_server;
    std::shared_ptr<supabase::HttpClient> m_http = std::make_shared<supabase::HttpClient>();
    std::string m_token;
    files::ChatMediaAccess m_access;
    // The storage holds a pointer to this member, so nothing that uses a storage may outlive the
    // fixture.
    files::FilePaths m_paths;
    //! The test's file roots, as the chat media cache takes them.
    files::FileStorage storage() { return {&m_paths, nullptr, {}, ::pellum::test::realMediaLibrary()}; }
    std::vector<chat::ChatEventPtr> m_events;
    std::map<std::string, std::string> m_ids;
    std::map<std::string, std::string> m_names;
    std::string m_cardUri;
    // Room ids in the order of seeding: 0 is Rosa's chat, 1 the group.
    std::vector<std::string> m_rooms;
    DraftMessages messages;
    std::size_t m_planSize = 0;
};

// Covers the limit on parallel downloads, the sharing of a running download between two records,
// and two refusals: one from the declared size before any fetch, one after the fetch because the
// sizes disagree.
TEST_F(DraftResolversHomeserverTest, PhotosAreFetchedOnceEachThreeAtATimeAndOversizedFilesAreNotKept)
{
    collection::SchemaField::Common common;
    common.uid = QStringLiteral("f-photos");
    common.collection = QStringLiteral("flats");
    common.key = QStringLiteral("photos");
    common.name = QStringLiteral("Photos");
    const auto photos = std::make_shared<const collection::FileSchemaField>(common, files::FileType::image, true);
    AttachmentResolver resolver(storage(), m_access);
    // Delays the four expected downloads, three photos and the plan, by 300 ms each. Without the
    // delay they could finish before the second record asks for them, and the overlap would not be
    // seen.
    post("/_test/script", {{"method", "GET"}, {"path", "/_matrix/client/v1/media/download/"}, {"prefix", true},
                           {"delay_ms", 300}, {"count", 4}});
    const Json value = {id("photo1"), id("photo2"), id("photo3"), id("tour"), id("plan")};
    // Not awaited, so that the second call comes while these downloads are still under way.
    auto first = resolver.resolve(photos, value, messages, allIds());
    // A second record names two of the same photos while they are still coming.
    auto second = resolver.resolve(photos, Json::array({id("photo3"), id("photo1")}), messages, allIds());
    std::size_t mostAtOnce = 0;
    // Samples the gate at every turn while waiting and keeps the highest value. It is fatal on a
    // timeout, because the results below may be read only once both futures are ready.
    ASSERT_TRUE(spinUntil([&] {
        mostAtOnce = std::max(mostAtOnce, resolver.gate().running());
        return first.isReady() && second.isReady();
    }));
    // Four files need fetching, so the fourth has to wait for a free place. A lower peak would
    // mean that the downloads did not overlap as intended.
    EXPECT_EQ(mostAtOnce, 3u);
    const AttachmentResolution got = first.result();
    EXPECT_EQ(got.files.size(), 3u);
    // The problems follow the order of the ids in the value, tour before plan. The first text
    // divides 125829120 by 1024 twice, giving 120.0 MB. The second names both the size received
    // and the size declared.
    EXPECT_EQ(got.problems,
              (std::vector<std::string>{
                  "The file in `" + id("tour") + "` is 120.0 MB, over the 100 MB limit. The user can add it by hand.",
                  "The file in `" + id("plan")
                      + "` has " + std::to_string(m_planSize)
                      + " bytes although its message gives 68, so it was not attached. The user can add it by hand."}));
    // The second record gets its two photos although they were not fetched again, as the count of
    // downloads below shows.
    EXPECT_EQ(second.result().files.size(), 2u);
    EXPECT_TRUE(second.result().problems.empty());
    // Three photos and the plan, each once; the video never.
    EXPECT_EQ(m_server->downloads().size(), 4u);
    const QStringList kept = cached();
    // One less than the downloads: the plan was fetched but not kept after its size turned out
    // wrong.
    EXPECT_EQ(kept.size(), 3) << kept.join(u' ').toStdString();
    // Cached under the media id, whatever the sender named the file.
    const QRegularExpression cachePath(QStringLiteral("^") + QRegularExpression::escape(m_permanentRoot)
                                       + QStringLiteral("/chat/pellum\\.test/[A-Za-z0-9_-]+\\.png$"));
    // The name part of the pattern allows neither dots nor slashes, so photo3, whose message calls
    // it "../../../../tmp/evil.png", must still lie directly in the server's folder. The root is
    // escaped because a temporary path may contain characters with a meaning in patterns.
    for (const QString& path : kept)
        EXPECT_TRUE(cachePath.match(path).hasMatch()) << path.toStdString();
    const collection::Record record = recordOf("flats", "rec-1", {});
    // The resolver returns functions instead of finished files, because the remote path contains
    // the uid of the record, which is supplied here.
    for (const auto& make : got.files) {
        const files::RemoteFile remote = make(record);
        EXPECT_EQ(remote.fileType, files::FileType::image);
        // The path is made of the organisation, the collection, the record and a fresh
        // 36-character id. Nothing of the sender's file name enters it.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^org-1/flats/rec-1/[0-9a-f-]{36}\\.png$")).match(remote.path).hasMatch())
            << remote.path.toStdString();
    }
}

TEST_F(DraftResolversHomeserverTest, AFileWithoutADeclaredSizeIsStoppedPastTheLimitAndNotKept)
{
    // The same stored plan, its message giving no size: only the bytes that come count.
    chat::ChatEvent::Fields fields = messages.eventOf(id("plan"))->fields();
    // This id is not among the messages. That does no harm, as the event itself is handed to
    // fromChat and no lookup takes place.
    fields.id = QStringLiteral("$undeclared");
    // Replaces the media info by one with a type but no size. The copied fields would otherwise
    // still declare 68 bytes, and the mismatch would be tested instead of the limit.
    fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(
        chat::ChatContentType::image, QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("image/png")}});
    const auto undeclared = std::make_shared<const chat::ChatEvent>(std::move(fields));
    // The plan has more than 3000 bytes, so a limit of 1000 is passed during the download.
    const FetchedFile stopped = await(AttachmentResolver::fromChat(storage(), m_access, undeclared, 1000));
    EXPECT_FALSE(stopped.file);
    EXPECT_EQ(stopped.refusal, FetchedFile::Refusal::overLimit);
    // The size reported is the plan's full length, not the limit at which it was refused.
    EXPECT_EQ(stopped.size, std::int64_t(m_planSize));
    // Must be checked before the next fetch, which puts the same file into the cache.
    EXPECT_TRUE(cached().isEmpty()) << cached().join(u' ').toStdString();
    // Within the limit the same file comes.
    const FetchedFile fetched = await(AttachmentResolver::fromChat(storage(), m_access, undeclared, 1'000'000));
    // The same event succeeds under a larger limit, so the earlier refusal is not remembered.
    ASSERT_TRUE(fetched.file);
    EXPECT_EQ(fetched.file->fileType, files::FileType::image);
    EXPECT_EQ(cached().size(), 1);
}

//! The maps service: one address for every point, and the points asked.
class OneAddress final : public location::LocationService
{
public:
    Future<std::vector<location::ReverseGeocodeEntry>> getLocationFromGeocode(double latitude, double longitude) override
    {
        // Counted because the answer is the same for every point: the address alone could not show
        // whether a second lookup was made.
        ++asked;
        // Gives back the point it was asked for, together with the fixed address.
        return Future<std::vector<location::ReverseGeocodeEntry>>::ready(
            {{QStringLiteral("Elm Street 12, 10115 Berlin"), location::LatLng{latitude, longitude}, std::nullopt}});
    }
    // The resolvers never search places: this maps service knows none.
    Future<std::vector<location::Prediction>> getPredictions(const QString&) override
    {
        return Future<std::vector<location::Prediction>>::ready({});
    }
    Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString&) override
    {
        return Future<std::optional<location::PlaceDetails>>::ready(std::nullopt);
    }
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        return Future<std::optional<location::ReverseGeocodeEntry>>::ready(std::nullopt);
    }
    int asked = 0;
};

// The calls share one resolver and build on each other: a contact staged by an early call is found
// again by a later one, and the staging is counted at the end. Reordering them changes the
// expected notes.
TEST_F(DraftResolversHomeserverTest, PeopleAndPlacesOfTheConversationAreLinkedStagedOrRefused)
{
    // The card, fetched by the chat download and read as the shared card reader reads it.
    files::MatrixFile cardFile = files::MatrixFile::fromChatEvent(*messages.eventOf(id("card")));
    // The local file can be opened only after the download has succeeded, hence the fatal check.
    ASSERT_TRUE(await(cardFile.download(storage(), m_access)));
    QFile cardText(cardFile.localFile()->path());
    ASSERT_TRUE(cardText.open(QIODevice::ReadOnly));
    const chat::ContactCards cards = chat::ContactCardReader::parse(QString::fromUtf8(cardText.readAll()));
    ASSERT_TRUE(cards);

    auto contacts = std::make_shared<pellum::test::FakeContactService>();
    // Saved under a third name, "Lena Schmidt". A match can therefore come from the number alone,
    // and the notes must mention the name used in the chat.
    contacts->addPhone(QStringLiteral("c-lena"), QStringLiteral("Lena Schmidt"), QStringLiteral("+4915123456704"));
    auto staging = std::make_shared<FakeContactStaging>();
    ContactResolver::Inputs in;
    in.messages = messages;
    // Just Rosa's chat has a known number and partner. The group has neither, so people there must
    // be found by their own messages, tags or cards.
    in.chatPhones = {{QString::fromStdString(m_rooms[0]), QStringLiteral("+4915123456701")}};
    in.chatPartners = QHash<QString, QString>{{QString::fromStdString(m_rooms[0]), QStringLiteral("Rosa")}};
    // Marks ann's messages as the user's own, which decides both the other_person case and the
    // refusal of her as a sender.
    in.userId = QStringLiteral("@ann:pellum.test");
    in.staging = staging;
    ContactResolver::Neighbours with;
    with.contacts = contacts;
    // Copies the id and the cards into the function, which the resolver keeps. Any other event
    // gets an empty set of cards.
    with.cards = [cardId = QString::fromStdString(id("card")), cards](const chat::ChatEvent& event) {
        return event.id() == cardId ? cards : chat::ContactCards();
    };
    ContactResolver people(std::move(in), std::move(with), workspace.environment());
    const std::set<std::string> direct = roomIds(0);
    const std::set<std::string> group = roomIds(1);
    // Takes the record's messages for both sets the resolver asks for, and waits for each answer
    // before the next call. The reference must be one that parses, since the result is
    // dereferenced unchecked.
    const auto resolve = [&](const Json& reference, const std::set<std::string>& record) {
        return await(people.resolve(*ContactReference::parse(reference), record, record));
    };

    const ContactResolution sender = resolve({{"sender", id("hello")}}, direct);
    EXPECT_EQ(sender.note, "new contact Rosa (+4915123456701), sender of " + id("hello"));
    // Ann sent this message, so the other person in the chat is Rosa. Her contact from the
    // previous call is used again, under the same uid.
    const ContactResolution partner = resolve({{"other_person", id("thanks")}}, direct);
    EXPECT_EQ(partner.contactUid, sender.contactUid);
    EXPECT_EQ(partner.note, "Rosa, the other person in the chat of " + id("thanks"));
    const ContactResolution tagged = resolve({{"mention", id("tom")}}, group);
    EXPECT_EQ(tagged.contactUid, QStringLiteral("c-lena"));
    EXPECT_EQ(tagged.note, "Lena Schmidt, saved on that number (the chat says \"Lena\"), tagged in " + id("tom"));
    // The spaced number on the card matches the saved one. The card's mail address is new to that
    // contact and is queued as an addition to it.
    const ContactResolution card = resolve({{"card", id("card")}}, group);
    EXPECT_EQ(card.contactUid, QStringLiteral("c-lena"));
    EXPECT_EQ(card.note, "Lena Schmidt, saved on that number (the chat says \"Lena Vogel\"), from the card in " + id("card")
                             + "; adds lena@example.com to the contact");
    // Ann sent "ok", and the user is not linked as a contact of her own record. Another try with
    // the same person would not help, so canRetry is false.
    const ContactResolution own = resolve({{"sender", id("ok")}}, group);
    EXPECT_FALSE(own.contactUid);
    EXPECT_FALSE(own.canRetry);
    // The number is Tom's while the name says Rosa. Linking either would be a guess, so the answer
    // names Tom's message and says what to send for each of the two.
    const ContactResolution someoneElse = resolve({{"phone", "+49 151 23456702"}, {"name", "Rosa"}}, group);
    EXPECT_EQ(someoneElse.note, "+49 151 23456702 is Tom's own number (they sent `" + id("tom")
                                    + "`). If this record is about them, send {\"sender\": \"" + id("tom")
                                    + "\"}. If it is about Rosa, send the number written for them, or the name only.");
    // A bare name gives nothing to match or stage by, but it can be retried, unlike the user's own
    // message.
    const ContactResolution nameOnly = resolve("Zoe", direct);
    EXPECT_FALSE(nameOnly.contactUid);
    EXPECT_TRUE(nameOnly.canRetry);
    // One new contact, Rosa, after two calls that led to her; Lena was already saved and is not
    // staged.
    EXPECT_EQ(staging->staged.size(), 1u);
    // The one addition is the mail address from the card.
    EXPECT_EQ(staging->queued.value(QStringLiteral("c-lena")).size(), 1u);

    // The pinned location, for a record of Rosa's chat and for one of the group.
    auto maps = std::make_shared<OneAddress>();
    // The second argument turns a link into coordinates. It finds nothing here, since these
    // references give the coordinates themselves.
    LocationResolver places(maps, [](const QUrl&) { return std::optional<location::Coordinates>(); });
    const std::vector<std::string> directList(direct.begin(), direct.end());
    // The point sent lies 0.000032 degrees of latitude and 0.000026 of longitude from the pin, a
    // few metres, and still counts as that pin.
    const LocationResolution pinned =
        await(places.resolve(nullptr, Json{{"lat", 52.52004}, {"lng", 13.40498}}, messages, directList));
    ASSERT_TRUE(pinned.value);
    // The value carries the coordinates of the pin, 52.520008 and 13.404954, not the rounded ones
    // that were sent.
    EXPECT_EQ(*pinned.value,
              (Json{{"lat", 52.520008}, {"lng", 13.404954}, {"formattedAddress", "Elm Street 12, 10115 Berlin"}}));
    EXPECT_EQ(pinned.note, "pin in " + id("pin") + " → Elm Street 12, 10115 Berlin");
    // This time the coordinates are exact, but the pin belongs to Rosa's chat and the record to
    // the group. The place is refused with a hint about which message id to add.
    const LocationResolution elsewhere = await(places.resolve(nullptr, Json{{"lat", 52.520008}, {"lng", 13.404954}},
                                                              messages, {group.begin(), group.end()}));
    EXPECT_FALSE(elsewhere.value);
    EXPECT_EQ(elsewhere.note, "52.520008, 13.404954 is the location in `" + id("pin")
                                  + "`, which is not one of this record's messages. Left empty. If that location belongs "
                                    "to this record, add `"
                                  + id("pin") + "` to its message_ids.");
    // The refused point never reached the maps service; the single lookup was for the accepted
    // pin.
    EXPECT_EQ(maps->asked, 1);

    // The card is no file for a file field.
    collection::SchemaField::Common common;
    common.uid = QStringLiteral("f-papers");
    common.collection = QStringLiteral("flats");
    common.key = QStringLiteral("papers");
    common.name = QStringLiteral("Papers");
    AttachmentResolver attachments(storage(), m_access);
    // The field accepts other files, not just images, so the refusal is due to the card being a
    // contact card and not to the file type of the field.
    const AttachmentResolution papers = await(attachments.resolve(
        std::make_shared<const collection::FileSchemaField>(common, files::FileType::other, true),
        Json::array({id("card")}), messages, group));
    EXPECT_TRUE(papers.files.empty());
    // The problem uses the file name from the message and points to a contact field, where the
    // same message was accepted as a card above.
    EXPECT_EQ(papers.problems, std::vector<std::string>{"\"Lena.vcf\" is a contact card, not a file: put the person it "
                                                        "names on a contact field instead."});
}

} // namespace
} // namespace pellum::dorvik::test
