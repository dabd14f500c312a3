// The draft batch resolver seen working: chats of the homeserver stand-in read by the demo
// model of the model-provider stand-in, its draft_records calls resolved over a SQLite
// collection store, and the outcomes rendered as golden texts.
#include "DorvikFixtures.h"
#include "DraftLookupsStore.h"
#include "DraftingFixtures.h"
#include "FakeRecordLookups.h"
#include "HomeserverEvents.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "testing/model/ModelServer.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace pellum::dorvik::test {
namespace draft_batch_seen_test {

using collection::Record;
using pellum::test::await;
using WireJson = nlohmann::json;

// Ann's full user id. It is the reader the room messages are rendered for and the userId of the
// batch context, while kMe goes into that context separately as me.
const QString kAnn = QStringLiteral("@ann:pellum.test");
const QString kMe = QStringLiteral("user-ann");

// Each test gets its own homeserver, model server and resolver, started in SetUp. A test seeds
// through seedRoom, obtains requests with draftsFor, resolves them under contextFor and compares
// the result of rendered with a golden file.
class DraftBatchSeenTest : public DraftLookupsStore
{
protected:
    void SetUp() override
    {
        DraftLookupsStore::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the servers would start on a half-built store.
        if (HasFatalFailure())
            return;
        m_server = std::make_unique<pellum::test::SignedInHomeserver>(m_home.path().toStdString());
        model::ModelOptions options;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // address is known only after start(), and draftsFor takes it from m_model->url().
        options.port = 0;
        m_model = std::make_unique<model::ModelServer>(options);
        m_model->start();

        const std::string rosa = "whatsapp_12025550111";
        const std::string ben = "whatsapp_12025550122";
        // The keys "offer" and "thanks" end up in the golden text as $rosa-offer and $rosa-thanks,
        // so renaming one changes the expected files.
        seedRoom("rosa", "Rosa", rosa,
                 {{{"id", "offer"}, {"sender", rosa}, {"body", "Two rooms on Elm Street, €900 a month, free from 1 April 2026"}},
                  {{"id", "thanks"}, {"sender", "ann"}, {"body", "Thanks, I will let you know"}}});
        // The forward is seeded as a raw event because its content has to carry is_forwarded. Its
        // body repeats Rosa's offer character for character: the phrase search below matches by
        // plain substring, so a change to one text has to be made in both.
        seedRoom("ben", "Ben", ben,
                 {{{"id", "forward"}, {"kind", "event"}, {"sender", ben}, {"type", "m.room.message"},
                   {"content", {{"msgtype", "m.text"}, {"body", "Two rooms on Elm Street, €900 a month, free from 1 April 2026"},
                                {"is_forwarded", true}}}},
                  {{"id", "ask"}, {"sender", "ann"}, {"body", "Nice, I know that one"}}});

        DraftBatchResolver::Deps deps = resolverDeps();
        deps.contacts.contacts = std::make_shared<pellum::test::FakeContactService>();
        // No event in these chats carries a contact card, so the lookup answers with nothing for
        // each of them.
        deps.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        deps.records = m_records;
        // The chat's phrase search over the stand-in's rooms: messages of other rooms
        // holding the phrase, newest first.
        deps.phraseSearch = [this](QString phrase, QString excluded) {
            // m_events grows room by room as seedRoom runs, so walking it backwards yields the
            // latest seeded event first. For Ben's forward, with Ben's room excluded, the offer's
            // text is found in Rosa's offer alone.
            std::vector<chat::PhraseHit> hits;
            for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
                if ((*it)->roomId() != excluded && (*it)->content().contains(phrase))
                    hits.push_back({(*it)->content(), (*it)->id(), (*it)->roomId()});
            return Future<std::vector<chat::PhraseHit>>::ready(hits);
        };
        m_resolver = std::make_unique<DraftBatchResolver>(std::move(deps));
    }

    void TearDown() override
    {
        // Settling comes first, while the resolver and both servers still exist for whatever is
        // pending. The resolver goes before the base TearDown because its dependencies come from
        // resolverDeps().
        pellum::test::settle();
        // TearDown also runs after a SetUp that returned early, when no model server was made. The
        // two resets below need no such check, since resetting an empty pointer does nothing.
        if (m_model)
            m_model->stop();
        m_resolver.reset();
        m_server.reset();
        DraftLookupsStore::TearDown();
    }

    //! A one-to-one room \a label named \a name with the bridged \a partner and \a events.
    void seedRoom(const std::string& label, const std::string& name, const std::string& partner,
                  std::vector<WireJson> events)
    {
        // The partner's join event goes in ahead of the messages, so the display name is already
        // in the room's history when the first message arrives.
        WireJson seeded = WireJson::array();
        seeded.push_back({{"kind", "event"}, {"sender", partner}, {"type", "m.room.member"},
                          {"state_key", "@" + partner + ":pellum.test"},
                          {"content", {{"membership", "join"}, {"displayname", name}}}});
        for (WireJson& event : events)
            seeded.push_back(std::move(event));
        // The reply holds the new room's id and a map from each event's seeding key to the id the
        // server gave it. Those ids are not known beforehand, so they are recorded here as labels,
        // for example !rosa and $rosa-offer.
        const WireJson room = m_server->post(
            "/_test/rooms", {{"creator", "ann"}, {"name", name}, {"members", {partner}}, {"events", seeded}});
        const std::string roomId = room.at("room_id").get<std::string>();
        m_labels[roomId] = "!" + label;
        for (const auto& [key, eventId] : room.at("events").items())
            m_labels[eventId.get<std::string>()] = "$" + label + "-" + key;
        std::vector<chat::ChatEventPtr> roomEvents;
        // Events are read back from the server instead of being built from the input, so they
        // carry the server's ids. Each one is shared between the room's own list and the list
        // across rooms that the phrase search walks.
        for (const WireJson& event : roomTimeline(*m_server, roomId, m_names)) {
            roomEvents.push_back(chatEventOf(event, m_names));
            m_events.push_back(roomEvents.back());
        }
        m_rooms[label] = roomEvents;
    }

    //! The messages of \a room rendered as the model reads them.
    DraftMessages messagesOf(const std::string& room)
    {
        DorvikRoomMessage::Sources sources;
        DraftMessages messages;
        // Each rendered message is paired with the event it came from by id, and one without a
        // matching event is left out. An unknown room label throws from at().
        for (const DorvikRoomMessage& message : DorvikRoomMessage::fromChatEvents(m_rooms.at(room), kAnn, sources)) {
            for (const chat::ChatEventPtr& event : m_rooms.at(room))
                if (event->id() == message.id())
                    messages.add(message.id().toStdString(), std::make_shared<const DorvikRoomMessageExtended>(
                                                                 event, message.toString().toStdString()));
        }
        return messages;
    }

    //! The demo model's draft_records call for \a room, as requests of Flats.
    std::vector<DraftRequest> draftsFor(const std::string& room)
    {
        // The user turn joins the message texts with line breaks. They come from messagesOf, as
        // the context's messages do, so the ids the model quotes can be found again by the
        // resolver.
        QString text;
        const DraftMessages messages = messagesOf(room);
        for (const auto& [id, message] : messages.entries())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(message->content().value_or(""));
        auto conversation = DorvikLlmConversation::withSystemPrompt("You draft records from chats.");
        conversation->addTools({draftRecordsShapedTool(flats(), "flats")});
        conversation->addMessage(DorvikLlmMessage::user(text.toStdString()));
        OpenAiProvider provider(ProviderContext{}, LanguageModel{QStringLiteral("demo")},
                                QString::fromStdString(m_model->url()) + "/v1", QStringLiteral("sk-local"));
        const StepResult result = await(provider.callModel(conversation, {}));
        std::vector<DraftRequest> requests;
        const ToolCallList calls = result.message()->toolCalls();
        // ASSERT_ macros need a function returning void, so failures here are recorded with
        // EXPECT_ and an empty list is returned. The caller's assertion on the list's size then
        // stops the test.
        EXPECT_EQ(calls.size(), 1u) << result.message()->toString();
        if (calls.empty())
            return requests;
        const std::optional<Json> arguments = calls[0]->arguments();
        EXPECT_TRUE(arguments) << calls[0]->argumentsText;
        if (!arguments)
            return requests;
        int index = 0;
        // The key "flats" is the name given to the tool above, and both have to stay the same.
        for (const Json& item : (*arguments)["records"]["flats"]) {
            // Numbering starts at 1, so the first draft is rendered as #1. Absent message ids or
            // fields become an empty array or object instead of an exception.
            requests.push_back(DraftRequest{++index, flats(), std::nullopt,
                                            model_json::messageIdTexts(item.value("message_ids", Json::array())),
                                            item.value("fields", Json::object()), std::nullopt, {}, 0});
        }
        return requests;
    }

    DraftBatchContext contextFor(const std::string& room, std::shared_ptr<KnownRecords> known,
                                 std::shared_ptr<std::set<std::string>> held)
    {
        // The messages are built anew on each call, but known and held are shared pointers: two
        // contexts given the same pair see each other's changes, and a fresh pair starts a run
        // without memory.
        DraftBatchContext context;
        context.messages = messagesOf(room);
        context.staging = staging();
        context.organisationUid = QStringLiteral("org-1");
        context.me = kMe;
        context.userId = kAnn;
        context.knownRecords = std::move(known);
        context.heldKeys = std::move(held);
        return context;
    }

    //! \a text with the stand-in's ids replaced by their labels.
    std::string labelled(std::string text) const
    {
        for (const auto& [id, label] : m_labels)
            for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + label.size()))
                text.replace(at, id.size(), label);
        return text;
    }

    //! One block per outcome: what became of it, the record's values and chats, and every
    //! line the model reads about it.
    std::string rendered(const std::vector<DraftOutcome>& outcomes, const std::string& newUid) const
    {
        std::string out;
        for (const DraftOutcome& outcome : outcomes) {
            out += "#" + std::to_string(outcome.request.index) + " ";
            if (!outcome.record) {
                // An outcome without a record has to carry a reason, which is dereferenced
                // unchecked.
                out += "not drafted: " + *outcome.reason + "\n";
                continue;
            }
            const Record& record = *outcome.record;
            const std::string uid = record.uid().toStdString();
            out += outcome.request.existing ? "drafted as a change of " + uid + "\n" : "drafted as a new record\n";
            for (const collection::FieldValuePtr& value : record.values())
                out += "  " + value->field()->key().toStdString() + ": " + value->display(m_environment->environment()).toStdString() + "\n";
            for (const collection::RecordChat& chat : record.chats())
                out += "  chat: " + chat.roomId.toStdString() + " " + chat.eventId.toStdString() + "\n";
            for (const std::string& note : outcome.notes)
                out += "  note: " + note + "\n";
            for (const std::string& problem : outcome.problems)
                out += "  problem: " + problem + "\n";
            for (const std::string& hint : outcome.hints)
                out += "  hint: " + hint + "\n";
            // A new record's uid is not fixed by the test, so newUid stands in for it to keep the
            // golden text stable. A change of an existing record keeps its uid. The search
            // restarts at the beginning each time, so newUid must not contain the uid, or the loop
            // would not end.
            if (!outcome.request.existing && !newUid.empty())
                for (std::size_t at = out.find(uid); at != std::string::npos; at = out.find(uid))
                    out.replace(at, uid.size(), newUid);
        }
        return labelled(out);
    }

    // Declared ahead of m_server, so the directory is removed only after the server using it is
    // gone.
    QTemporaryDir m_home;
    std::unique_ptr<pellum::test::SignedInHomeserver> m_server;
    std::unique_ptr<model::ModelServer> m_model;
    std::map<std::string, std::vector<chat::ChatEventPtr>> m_rooms;
    std::vector<chat::ChatEventPtr> m_events;
    std::map<std::string, std::string> m_names;
    std::map<std::string, std::string> m_labels;
    std::shared_ptr<FakeRecordLookups> m_records = std::make_shared<FakeRecordLookups>();
    std::unique_ptr<DraftBatchResolver> m_resolver;
};

TEST_F(DraftBatchSeenTest, AUniqueHoldItsResendAndAForwardLinkedToTheFirstRoomsRecord)
{
    // Rosa's chat: the demo model drafts the offer; a listing already stored under the same
    // title (a record of an earlier chat that the run knows) holds it once.
    const std::vector<DraftRequest> drafts = draftsFor("rosa");
    ASSERT_EQ(drafts.size(), 1u);
    // The title is taken from the model's own draft, so the stored listing collides with it
    // exactly, whatever wording the demo model produces.
    const std::string title = drafts[0].fields.value("title", "");
    ASSERT_FALSE(title.empty()) << drafts[0].fields.dump();
    Record::Make earlier = flatData("rec-earlier", 1767000000);
    earlier.values = {textValue(field("title"), "rec-earlier", title)};
    earlier.chats = {chatOf("!old", "$old-offer")};
    const Record& stored = keep(Record::make(std::move(earlier)));
    store(stored);
    // The earlier listing is both in the store and in the record lookups handed to the resolver.
    m_records->records = {stored};

    // Both sends share these two objects. The second call repeats the same drafts, so its
    // different outcome rests on state carried over from the first; fresh objects here would make
    // it another first send.
    auto known = std::make_shared<KnownRecords>();
    auto held = std::make_shared<std::set<std::string>>();
    const auto first = await(m_resolver->resolve(drafts, contextFor("rosa", known, held)));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].record);
    const auto again = await(m_resolver->resolve(drafts, contextFor("rosa", known, held)));
    ASSERT_EQ(again.size(), 1u);
    ASSERT_TRUE(again[0].record) << again[0].reason.value_or("");
    expectGoldenText("draft_batch_seen_rosa.txt", "First send:\n" + rendered(first, "") + "\nSent again:\n"
                                                      + rendered(again, "<new record>"));

    // The chunk's commit stores the drafted record.
    const Record drafted = *again[0].record;
    store(drafted);

    // Ben's chat, in a later run that knows no records: the forward of Rosa's offer links
    // to the record stored with her message.
    const std::vector<DraftRequest> forwards = draftsFor("ben");
    ASSERT_EQ(forwards.size(), 1u);
    // m_records still lists only the earlier listing, so Rosa's new record is not offered through
    // it. Empty known records and held keys rule out a link remembered from the sends above.
    const auto linked = await(m_resolver->resolve(
        forwards, contextFor("ben", std::make_shared<KnownRecords>(), std::make_shared<std::set<std::string>>())));
    ASSERT_EQ(linked.size(), 1u);
    ASSERT_TRUE(linked[0].record) << linked[0].reason.value_or("");
    EXPECT_EQ(linked[0].record->uid(), drafted.uid());
    ASSERT_TRUE(linked[0].request.existing);
    // One chat is Rosa's, stored with the record, and the other is added by Ben's forward.
    EXPECT_EQ(linked[0].record->chats().size(), 2u);
    std::string benText = rendered(linked, "");
    // The linked request names an existing record, so rendered leaves the uid in place whatever
    // newUid is. It is replaced here, under a name showing that it is the record drafted from
    // Rosa's chat.
    for (std::size_t at = benText.find(drafted.uid().toStdString()); at != std::string::npos;
         at = benText.find(drafted.uid().toStdString()))
        benText.replace(at, drafted.uid().size(), "<Rosa's record>");
    expectGoldenText("draft_batch_seen_ben.txt", benText);
}

} // namespace draft_batch_seen_test
} // namespace pellum::dorvik::test
