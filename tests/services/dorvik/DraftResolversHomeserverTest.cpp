// The resolvers of drafted records over a conversation of the homeserver stand-in: its
// messages read through the client API, its files fetched by the chat download.
#include "DraftingFixtures.h"

#include "core/async/ConcurrencyGate.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/files/paths/FilePaths.h"
#include "services/supabase/HttpClient.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pellum::dorvik::test {
namespace {

using pellum::test::await;
using pellum::test::spinUntil;
using WireJson = nlohmann::json;

//! The text under \a key, empty when there is none.
std::string textAt(const WireJson& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

//! The smallest valid PNG: one transparent pixel.
const std::string kPixel = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae" "B`\x82",
    68);

chat::ChatContentType contentTypeOf(const WireJson& event)
{
    if (textAt(event, "type") == "m.sticker")
        return chat::ChatContentType::sticker;
    const std::string msgtype = textAt(event["content"], "msgtype");
    static const std::map<std::string, chat::ChatContentType> kinds = {
        {"m.text", chat::ChatContentType::text},   {"m.image", chat::ChatContentType::image},
        {"m.video", chat::ChatContentType::video}, {"m.audio", chat::ChatContentType::audio},
        {"m.file", chat::ChatContentType::file},   {"m.location", chat::ChatContentType::location},
    };
    const auto kind = kinds.find(msgtype);
    return kind == kinds.end() ? chat::ChatContentType::other : kind->second;
}

QJsonObject qjson(const WireJson& value)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).object();
}

//! The chat event the store would hold for one timeline event of the client API.
chat::ChatEventPtr chatEventOf(const WireJson& event)
{
    const WireJson& content = event["content"];
    chat::ChatEvent::Fields fields;
    fields.id = QString::fromStdString(event["event_id"].get<std::string>());
    fields.roomId = QString::fromStdString(event["room_id"].get<std::string>());
    fields.senderId = QString::fromStdString(event["sender"].get<std::string>());
    fields.content = QString::fromStdString(textAt(content, "body"));
    fields.contentType = contentTypeOf(event);
    fields.serverTs = QDateTime::fromMSecsSinceEpoch(event.value("origin_server_ts", 0LL));
    fields.sendStatus = chat::ChatSendStatus::sent;
    if (content.contains("url"))
        fields.mediaUrl = QString::fromStdString(content["url"].get<std::string>());
    if (fields.contentType == chat::ChatContentType::location)
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(
            fields.contentType, QJsonObject{{QStringLiteral("geo_uri"), QString::fromStdString(textAt(content, "geo_uri"))}});
    else if (content.contains("info"))
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(fields.contentType, qjson(content["info"]));
    return std::make_shared<const chat::ChatEvent>(std::move(fields));
}

//! The homeserver stand-in in process, two rooms of one conversation seeded on it, the
//! user "ann" signed in, file roots in a temporary folder and the chat download wired to
//! the stand-in.
class DraftResolversHomeserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString temporary = m_dir.filePath(QStringLiteral("tmp-root"));
        const QString permanent = m_dir.filePath(QStringLiteral("support-root"));
        m_permanentRoot = permanent;
        auto& paths = files::FilePaths::instance();
        paths.setDirectories({[temporary] { return temporary; }, [permanent] { return permanent; }});
        await(paths.initialize());

        m_server = std::make_unique<pellum::test::SignedInHomeserver>(
            m_dir.filePath(QStringLiteral("homeserver")).toStdString());
        m_token = m_server->token();
        m_access.homeserver = [base = QUrl(QString::fromStdString(m_server->url()))] { return base; };
        m_access.bearerToken = [token = QString::fromStdString(m_token)] { return std::optional<QString>(token); };
        m_access.http = [http = m_http] { return http.get(); };
        seedConversation();
    }

    void TearDown() override
    {
        pellum::test::settle();
        m_server.reset();
    }

    WireJson post(const std::string& path, const WireJson& body) { return m_server->post(path, body); }
    std::string upload(const std::string& bytes, const std::string& type) { return m_server->upload(bytes, type); }
    //! The room's timeline as ann reads it, oldest first.
    std::vector<WireJson> timeline(const std::string& roomId)
    {
        std::vector<WireJson> events;
        const WireJson page = m_server->get("/_matrix/client/v3/rooms/" + roomId + "/messages?dir=f&limit=100");
        for (const WireJson& event : page.at("chunk"))
            if (textAt(event, "type") == "m.room.message" || textAt(event, "type") == "m.sticker")
                events.push_back(event);
        return events;
    }
    //! Every file of the chat media cache.
    QStringList cached() const
    {
        QStringList found;
        QDirIterator it(m_permanentRoot + QStringLiteral("/chat"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    //! Room "Flat on Elm Street" (a one-to-one chat with Rosa's bridged number) and room
    //! "Viewings" (a group of ann, Rosa and Tom).
    void seedConversation()
    {
        const std::string video = upload(std::string(4000, 'v'), "video/mp4");
        const std::string biggerBytes = kPixel + std::string(3000, '\0');
        m_planSize = biggerBytes.size();
        const std::string bigger = upload(biggerBytes, "image/png");
        const WireJson direct = post("/_test/rooms", {
            {"creator", "ann"},
            {"name", "Rosa"},
            {"members", {"whatsapp_15550001111"}},
            {"events", {
                {{"id", "hello"}, {"sender", "whatsapp_15550001111"}, {"body", "Hi, the flat on Elm Street is free"}},
                {{"id", "photo1"}, {"kind", "image"}, {"sender", "whatsapp_15550001111"}, {"body", ""}},
                {{"id", "photo2"}, {"kind", "image"}, {"sender", "whatsapp_15550001111"}, {"body", ""}},
                {{"id", "photo3"}, {"kind", "image"}, {"sender", "whatsapp_15550001111"}, {"body", ""}},
                {{"id", "tour"}, {"kind", "event"}, {"sender", "whatsapp_15550001111"}, {"type", "m.room.message"},
                 {"content", {{"msgtype", "m.video"}, {"body", "tour.mp4"}, {"url", video},
                              {"info", {{"mimetype", "video/mp4"}, {"size", 125829120}}}}}},
                {{"id", "plan"}, {"kind", "event"}, {"sender", "whatsapp_15550001111"}, {"type", "m.room.message"},
                 {"content", {{"msgtype", "m.image"}, {"body", "plan.png"}, {"url", bigger},
                              {"info", {{"mimetype", "image/png"}, {"size", 68}}}}}},
                {{"id", "pin"}, {"kind", "location"}, {"sender", "whatsapp_15550001111"}, {"body", "12 Elm Street"},
                 {"geo_uri", "geo:52.520008,13.404954"}},
            }},
        });
        const WireJson group = post("/_test/rooms", {
            {"creator", "ann"},
            {"name", "Viewings"},
            {"members", {"whatsapp_15550001111", "whatsapp_15550002222"}},
            {"events", {
                {{"id", "tom"}, {"sender", "whatsapp_15550002222"}, {"body", "I can show it on Friday"}},
                {{"id", "card"}, {"kind", "vcard"}, {"sender", "whatsapp_15550002222"}, {"body", "Lena.vcf"}},
                {{"id", "photo1again"}, {"kind", "text"}, {"sender", "ann"}, {"body", "Thanks!"}},
            }},
        });
        for (const WireJson* room : {&direct, &group}) {
            const std::string roomId = room->at("room_id").get<std::string>();
            for (const WireJson& event : timeline(roomId)) {
                chat::ChatEventPtr chatEvent = chatEventOf(event);
                m_events.push_back(chatEvent);
                messages.add(chatEvent->id().toStdString(),
                             std::make_shared<const DorvikRoomMessageExtended>(chatEvent,
                                                                               chatEvent->content().toStdString()));
            }
            for (const auto& [label, eventId] : room->at("events").items())
                m_ids[label] = eventId.get<std::string>();
        }
        ASSERT_EQ(messages.size(), 10u);
    }

    std::string id(const std::string& label) const { return m_ids.at(label); }
    std::set<std::string> allIds() const
    {
        std::set<std::string> ids;
        for (const auto& [label, eventId] : m_ids)
            ids.insert(eventId);
        return ids;
    }

    ScopedWorkspace workspace;
    QTemporaryDir m_dir;
    QString m_permanentRoot;
    std::unique_ptr<pellum::test::SignedInHomeserver> m_server;
    std::shared_ptr<supabase::HttpClient> m_http = std::make_shared<supabase::HttpClient>();
    std::string m_token;
    files::ChatMediaAccess m_access;
    std::vector<chat::ChatEventPtr> m_events;
    std::map<std::string, std::string> m_ids;
    DraftMessages messages;
    std::size_t m_planSize = 0;
};

TEST_F(DraftResolversHomeserverTest, PhotosAreFetchedOnceEachThreeAtATimeAndOversizedFilesAreNotKept)
{
    collection::SchemaField::Common common;
    common.uid = QStringLiteral("f-photos");
    common.collection = QStringLiteral("flats");
    common.key = QStringLiteral("photos");
    common.name = QStringLiteral("Photos");
    const auto photos = std::make_shared<const collection::FileSchemaField>(common, files::FileType::image, true);
    AttachmentResolver resolver(m_access);
    post("/_test/script", {{"method", "GET"}, {"path", "/_matrix/client/v1/media/download/"}, {"prefix", true},
                           {"delay_ms", 300}, {"count", 4}});
    const Json value = {id("photo1"), id("photo2"), id("photo3"), id("tour"), id("plan")};
    auto first = resolver.resolve(photos, value, messages, allIds());
    // A second record names two of the same photos while they are still coming.
    auto second = resolver.resolve(photos, Json::array({id("photo3"), id("photo1")}), messages, allIds());
    std::size_t mostAtOnce = 0;
    ASSERT_TRUE(spinUntil([&] {
        mostAtOnce = std::max(mostAtOnce, resolver.gate().running());
        return first.isReady() && second.isReady();
    }));
    EXPECT_EQ(mostAtOnce, 3u);
    const AttachmentResolution got = first.result();
    EXPECT_EQ(got.files.size(), 3u);
    EXPECT_EQ(got.problems,
              (std::vector<std::string>{
                  "The file in `" + id("tour") + "` is 120.0 MB, over the 100 MB limit. The user can add it by hand.",
                  "The file in `" + id("plan")
                      + "` has " + std::to_string(m_planSize)
                      + " bytes although its message gives 68, so it was not attached. The user can add it by hand."}));
    EXPECT_EQ(second.result().files.size(), 2u);
    EXPECT_TRUE(second.result().problems.empty());
    // Three photos and the plan, each once; the video never.
    EXPECT_EQ(m_server->downloads().size(), 4u);
    const QStringList kept = cached();
    EXPECT_EQ(kept.size(), 3) << kept.join(u' ').toStdString();
    const collection::Record record = recordOf("flats", "rec-1", {});
    for (const auto& make : got.files) {
        const files::RemoteFile remote = make(record);
        EXPECT_EQ(remote.fileType, files::FileType::image);
        EXPECT_TRUE(remote.path.startsWith(QStringLiteral("org-1/flats/rec-1/"))) << remote.path.toStdString();
    }
}

} // namespace
} // namespace pellum::dorvik::test
