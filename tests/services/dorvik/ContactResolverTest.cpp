// The contact resolver: every kind of reference, the refusals with their retry advice,
// the name tie-breaks and the staging that later references of the run see.
#include "DraftingFixtures.h"
#include "FakeContactStaging.h"
#include "ResolverFixtures.h"

#include "services/dorvik/drafting/ContactResolver.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace {

using chat::ChatContentType;
using pellum::test::await;

// The digits in these ids matter. No phone is supplied for !group, yet the refusal for Tom's
// number calls it his own, so that number can only be read from the sender id. Changing an id
// means changing the numbers in the expected notes with it.
const std::string kAnnsId = "@whatsapp_4915123456709:pellum.test";
const std::string kRosasId = "@whatsapp_4915123456701:pellum.test";
const std::string kTomsId = "@whatsapp_4915123456702:pellum.test";

// The media details only mark an event as a vCard attachment. What each card holds is decided by
// event id in the card reader inside resolver().
QJsonObject card()
{
    return QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("text/vcard")}, {QStringLiteral("size"), 90}};
}

class ContactResolverTest : public ::testing::Test
{
protected:
    // Each room stands for one situation: !direct is a one-to-one chat with a known phone, !group
    // has no single partner, !notes is the user's own chat, !nophone has a partner but no phone,
    // and !other appears in neither table. Moving an event to another room changes which refusal
    // it leads to.
    void SetUp() override
    {
        // The message texts are test data too, because strict sources accept a number or an
        // address only when the chat writes it. The number ending in 705 appears just in $rosa1,
        // and the one ending in 708 just in $vera.
        messages = draftMessages({
            EventSpec("$rosa1", "Hi, the flat is free. Carl's number is +49 151 23456705")
                .inRoom("!direct").from(kRosasId, "Rosa"),
            EventSpec("$mine", "ok, my email is ann@example.com").inRoom("!direct").from(kAnnsId, "Ann"),
            EventSpec("$tom1", "[Lena](https://matrix.to/#/@whatsapp_4915123456704:pellum.test) will show it")
                .inRoom("!group").from(kTomsId, "Tom"),
            EventSpec("$both", "[Lena](https://matrix.to/#/@whatsapp_4915123456704:pellum.test) or "
                               "[Max](https://matrix.to/#/@whatsapp_4915123456706:pellum.test)")
                .inRoom("!group").from(kTomsId, "Tom"),
            EventSpec("$metag", "[Ann](https://matrix.to/#/" + kAnnsId + ") can you come?").inRoom("!group").from(kTomsId, "Tom"),
            EventSpec("$card", "Lena.vcf").inRoom("!group").from(kTomsId, "Tom").kind(ChatContentType::file)
                .media("mxc://pellum.test/card", card()),
            EventSpec("$cards2", "two.vcf").inRoom("!group").from(kTomsId, "Tom").kind(ChatContentType::file)
                .media("mxc://pellum.test/cards2", card()),
            EventSpec("$owncard", "me.vcf").inRoom("!group").from(kTomsId, "Tom").kind(ChatContentType::file)
                .media("mxc://pellum.test/own", card()),
            EventSpec("$nobody", "hello").inRoom("!group").from("@guest:pellum.test"),
            EventSpec("$notes", "remember the keys").inRoom("!notes").from(kAnnsId, "Ann"),
            EventSpec("$nina", "see you").inRoom("!nophone").from("@nina:pellum.test", "Nina"),
            EventSpec("$vera", "Write to vera@example.com or +49 151 23456708").inRoom("!other")
                .from("@whatsapp_4915123456708:pellum.test", "Vera"),
        });
        // The two names differ in case and outer spaces but must count as the same name. Both
        // contacts have a phone and neither is on this run's records, so no tie-break can choose
        // between them.
        contacts->addPhone(QStringLiteral("c-anna1"), QStringLiteral("Anna"), QStringLiteral("+4915111111111"));
        contacts->addPhone(QStringLiteral("c-anna2"), QStringLiteral(" anna "), QStringLiteral("+4915122222222"));
        // The only contact with its name, so a bare name is enough to link it even though it has
        // no identifiers.
        contacts->workspace.push_back({QStringLiteral("c-ben"), QStringLiteral("Ben"), {}});
        // One of this pair has no phone, which lets the phone tie-break pick c-cleo2.
        contacts->workspace.push_back({QStringLiteral("c-cleo1"), QStringLiteral("Cleo"), {}});
        contacts->addPhone(QStringLiteral("c-cleo2"), QStringLiteral("Cleo"), QStringLiteral("+4915133333333"));
        // Neither of this pair has a phone, so only the run's own contact list, which holds
        // c-dora2, can separate them.
        contacts->workspace.push_back({QStringLiteral("c-dora1"), QStringLiteral("Dora"), {}});
        contacts->workspace.push_back({QStringLiteral("c-dora2"), QStringLiteral("Dora"), {}});
        // This number equals the one in $card and the one in the id tagged by $tom1, so both
        // references must arrive at this contact.
        contacts->addPhone(QStringLiteral("c-lena"), QStringLiteral("Lena Schmidt"), QStringLiteral("+4915123456704"));
        // Saved with an email and no number. A search for the number ending in 777 can reach this
        // contact only through the phone book entry below, which has the same email.
        contacts->workspace.push_back(
            {QStringLiteral("c-greta"), QStringLiteral("Greta"), {{QStringLiteral("email"), QStringLiteral("greta@example.com"), true}}});
        // The entry joins a number to an email that c-greta already holds. It also carries a
        // WhatsApp handle, which the expected note does not list among the added values.
        contacts->phonebook.push_back({QStringLiteral("Greta G"),
                                       {{QStringLiteral("tel"), QStringLiteral("+4915123456777"), true},
                                        {QStringLiteral("email"), QStringLiteral("greta@example.com"), false},
                                        {QStringLiteral("whatsapp"), QStringLiteral("greta"), false}}});
    }

    // Builds a new resolver on each call, while contacts and staging are shared pointers of the
    // fixture. Whatever one resolver stages is therefore visible to the next one in the same test;
    // GoogleTest creates a new fixture for each test.
    ContactResolver resolver(bool strict = true, bool withPartners = true)
    {
        ContactResolver::Inputs in;
        in.messages = messages;
        // Phones are keyed by room. !nophone is left out on purpose of its case, which needs a
        // partner with a name and no number. The entry for !notes is the user's own number, the
        // same digits as in kAnnsId.
        in.chatPhones = {{QStringLiteral("!direct"), QStringLiteral("+4915123456701")},
                         {QStringLiteral("!notes"), QStringLiteral("+4915123456709")}};
        // Leaving the table unset differs from a room missing in it: unset means that nothing is
        // known about who chats are with, whereas a missing room such as !group is reported as a
        // group.
        if (withPartners)
            in.chatPartners = QHash<QString, QString>{{QStringLiteral("!direct"), QStringLiteral("Rosa")},
                                                      {QStringLiteral("!notes"), QStringLiteral("Ann")},
                                                      {QStringLiteral("!nophone"), QStringLiteral("Nina")}};
        in.strictSources = strict;
        // The user's id lets the resolver refuse the user as a contact, whether found as sender,
        // as tagged person or by the number ending in 709.
        in.userId = QString::fromStdString(kAnnsId);
        // Stands for contacts already linked to records of this run; it decides between c-dora1
        // and c-dora2.
        in.runContactUids = {QStringLiteral("c-dora2")};
        in.staging = staging;
        ContactResolver::Neighbours with;
        with.contacts = contacts;
        // Replaces real card reading. No value means that no card could be read, as for $nobody.
        // The fields of a card are emails, name and phones, in that order.
        with.cards = [](const chat::ChatEvent& event) -> chat::ContactCards {
            if (event.id() == QLatin1String("$card"))
                return std::vector<chat::ContactCard>{
                    {{QStringLiteral("lena@example.com")}, QStringLiteral("Lena"), {QStringLiteral("+49 151 23456704")}}};
            // Two cards, one of them without a name, so the refusal has to list the choices as
            // "Max, no name".
            if (event.id() == QLatin1String("$cards2"))
                return std::vector<chat::ContactCard>{{{}, QStringLiteral("Max"), {}},
                                                      {{}, std::nullopt, {QStringLiteral("+4915199999999")}}};
            // The card's name is not the user's, so only its number shows whose card it is.
            if (event.id() == QLatin1String("$owncard"))
                return std::vector<chat::ContactCard>{{{}, QStringLiteral("Me"), {QStringLiteral("+4915123456709")}}};
            return std::nullopt;
        };
        return ContactResolver(std::move(in), std::move(with), workspace.environment());
    }

    //! The resolution of \a reference for a record of \a record's messages; the chat ids
    //! are every message of their rooms.
    ContactResolution run(ContactResolver& r, const Json& reference, const std::set<std::string>& record)
    {
        // A failed parse is recorded but does not end the helper; the call below then falls back
        // to an empty reference instead of reading an empty optional.
        const std::optional<ContactReference> parsed = ContactReference::parse(reference);
        EXPECT_TRUE(parsed) << reference.dump();
        // The record's messages are widened to their whole rooms. A record of just $mine gives the
        // room !direct and so a chat of $rosa1 and $mine, which is how a number can be traced to a
        // sender outside the record.
        std::set<QString> rooms;
        // An id without a message, such as $ghost, adds no room. It still stays in the record, so
        // the resolver gets past the membership question and reports the missing message.
        for (const std::string& id : record)
            if (const auto event = messages.eventOf(id))
                rooms.insert(event->roomId());
        std::set<std::string> chat;
        for (const auto& [id, message] : messages.entries())
            if (rooms.count(message->event()->roomId()))
                chat.insert(id);
        // Waits for the asynchronous result, so references in one test are resolved strictly one
        // after another and each sees what the earlier ones staged.
        return await(r.resolve(parsed.value_or(ContactReference{}), record, chat));
    }

    // Must be filled by SetUp before resolver() or run() is called, since both read it.
    DraftMessages messages;
    // Supplies the environment passed to the resolver. It is unrelated to the contacts->workspace
    // list, which holds the saved contacts.
    DraftingEnvironment workspace;
    // The workspace list holds saved contacts, the phonebook list holds address book entries, and
    // lookups records the searches made, so that a test can check them.
    std::shared_ptr<pellum::test::FakeContactService> contacts = std::make_shared<pellum::test::FakeContactService>();
    // New people land in staged, while identifiers to be added to a saved contact land in queued
    // under its uid. Tests inspect both to see what a resolution really changed.
    std::shared_ptr<FakeContactStaging> staging = std::make_shared<FakeContactStaging>();
};

TEST(ContactReferenceTest, ParsesTextsAndObjectsAndWritesItsTextForm)
{
    // A plain text becomes a name, with outer spaces removed. The name is the fifth member of the
    // aggregate, after the four message references.
    EXPECT_EQ(ContactReference::parse("  Rosa "), (ContactReference{{}, {}, {}, {}, "Rosa", {}, {}}));
    // Text that is blank after trimming gives no reference at all, rather than one with an empty
    // name.
    EXPECT_FALSE(ContactReference::parse("   "));
    EXPECT_FALSE(ContactReference::parse(5));
    // Unusable members are dropped one by one: a blank sender, a name that is a number, a null
    // phone and an unknown key. Nothing remains, so the whole object is rejected.
    EXPECT_FALSE(ContactReference::parse(Json::parse(R"({"sender":" ","name":3,"phone":null,"other":"x"})")));
    // The keys are given in reverse to show that the text form has its own fixed order: sender,
    // mention, card, other person, name, phone, email. The phone also loses its outer spaces.
    const auto full = ContactReference::parse(Json::parse(
        R"({"email":"a@b.c","phone":" +49 151 ","name":"Ann","other_person":"$4","card":"$3","mention":"$2","sender":"$1"})"));
    // Must stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->toString(),
              "sender of $1 tagged in $2 card in $3 the other person in the chat of $4 \"Ann\" +49 151 a@b.c");
}

TEST_F(ContactResolverTest, EveryRefusalSaysWhetherTryingAgainHelps)
{
    // One row is one reference that must be refused. The two trailing flags have defaults, so a
    // row names them only when it needs other resolver settings, as the row without chat facts
    // does.
    struct Case
    {
        const char* what;
        Json reference;
        std::set<std::string> record;
        std::string note;
        // True when a different reference or a longer message_ids could succeed. It is false where
        // the person turned out to be the user, since repeating the request cannot change that.
        bool canRetry;
        bool strict = true;
        bool partners = true;
    };
    // Holds every event of !group, so rows using it fail for the reason they test and not for a
    // missing message id. $rosa1 is absent and serves as the message outside the record.
    const std::set<std::string> group = {"$tom1", "$both", "$metag", "$card", "$cards2", "$owncard", "$nobody"};
    // The notes are compared word for word, so any change of wording in the resolver must be made
    // here too. Some rows depend on small details: $cards2 is sent with a name that fits neither
    // card, so the name cannot select one, and the sender of $nobody has neither a display name
    // nor digits in the id, which leaves nothing to identify a person by.
    const std::vector<Case> cases = {
        {"sender outside the record", {{"sender", "$rosa1"}}, group,
         "`$rosa1` is not one of this record's messages, so its sender was not linked. Add it to message_ids.", true},
        {"card outside the record", {{"card", "$rosa1"}}, group,
         "`$rosa1` is not one of this record's messages, so its card was not linked. Add it to message_ids.", true},
        {"no such message", {{"mention", "$ghost"}}, {"$ghost"},
         "There is no message `$ghost`. Copy the id exactly as shown.", true},
        {"the user's own message", {{"sender", "$mine"}}, {"$mine"},
         "That message is the user's own, and the user is never a contact. If this field is about someone else, send "
         "that person.",
         false},
        {"nobody tagged", {{"mention", "$nobody"}}, group,
         "`$nobody` has no <mention>. Send the person as a name with the phone or email the chat writes.", true},
        {"several tagged", {{"mention", "$both"}}, group,
         "`$both` tags 2 people (Lena, Max). Send \"mention\" with \"name\" set to one of them.", true},
        {"the user tagged", {{"mention", "$metag"}}, group,
         "The person tagged is the user, and the user is never a contact.", false},
        {"no card read", {{"card", "$nobody"}}, group,
         "`$nobody` holds no contact card that could be read. Send the person as a name with the phone or email the "
         "chat writes.",
         true},
        {"several cards", {{"card", "$cards2"}, {"name", "Nobody"}}, group,
         "`$cards2` holds 2 contact cards (Max, no name). Send \"card\" with \"name\" set to one of them.", true},
        {"other person outside the record", {{"other_person", "$rosa1"}}, group,
         "`$rosa1` is not one of this record's messages, so the other person of its chat was not linked. Add it to "
         "message_ids.",
         true},
        {"notes to self", {{"other_person", "$notes"}}, {"$notes"},
         "That chat is the user's own notes, and the user is never a record's contact. If this field is about someone "
         "else, send that person.",
         false},
        {"no chat facts", {{"other_person", "$rosa1"}}, {"$rosa1"},
         "Who a chat is with is not known here. Send their name with a phone or email written in the chat.", true, true,
         false},
        {"a group", {{"other_person", "$tom1"}}, group,
         "`$tom1` is in a group, which has no single other person. Use `sender`, `mention` or `card`, or their name "
         "with the phone or email the chat writes.",
         true},
        {"no phone for the partner", {{"other_person", "$nina"}}, {"$nina"},
         "The app knows no phone for Nina, who this one-to-one chat is with, so nothing was linked. Send their name with "
         "a phone or email written in the chat.",
         true},
        {"the user's own number", {{"phone", "+49 151 23456709"}}, {"$rosa1"},
         "+49 151 23456709 is the user's own number, and the user is never a record's contact.", false},
        {"another sender's number", {{"phone", "+4915123456702"}, {"name", "Rosa"}}, group,
         "+4915123456702 is Tom's own number (they sent `$tom1`). If this record is about them, send {\"sender\": "
         "\"$tom1\"}. If it is about Rosa, send the number written for them, or the name only.",
         true},
        {"the partner's number under another name", {{"phone", "+4915123456701"}, {"name", "Carl"}}, {"$mine"},
         "+4915123456701 is Rosa's own number (they sent `$rosa1`). If this record is about them, send {\"sender\": "
         "\"$rosa1\"}. If it is about Carl, send the number written for them, or the name only.",
         true},
        {"a number written only in another chat", {{"phone", "+49 151 23456708"}, {"name", "Vera"}}, {"$rosa1"},
         "+49 151 23456708 is not written in this record's chat, so it may belong to another record. Add the message "
         "that has it to message_ids, or send the name only.",
         true},
        {"an address written only in another chat", {{"email", "vera@example.com"}}, {"$rosa1"},
         "vera@example.com is not written in this record's chat, so it may belong to another record. Add the message "
         "that has it to message_ids, or leave the email out.",
         true},
        {"an own number from a card", {{"card", "$owncard"}}, group,
         "That is the user's own number, and the user is never a record's contact.", false},
        {"nothing to go by", {{"sender", "$nobody"}}, group,
         "A contact needs a sender, a mention, a card, the other person of a one-to-one chat, a name, a phone or an "
         "email.",
         true},
    };
    // Non-fatal checks let the remaining rows run after a failure, and the row's label tells which
    // one failed.
    for (const Case& c : cases) {
        // A new resolver for each row keeps anything a resolver remembers from reaching the next
        // row.
        ContactResolver r = resolver(c.strict, c.partners);
        const ContactResolution got = run(r, c.reference, c.record);
        EXPECT_FALSE(got.contactUid) << c.what;
        EXPECT_EQ(got.note, c.note) << c.what;
        EXPECT_EQ(got.canRetry, c.canRetry) << c.what;
        EXPECT_FALSE(got.nameOnly) << c.what;
    }
    // Staging is shared by all rows, so this single check at the end covers each refusal: none may
    // leave a new contact behind.
    EXPECT_TRUE(staging->staged.empty());
}

TEST_F(ContactResolverTest, ANameAloneLinksOnlyWhatOneContactOrATieBreakNames)
{
    // An empty uid means that nothing may be linked. The expected nameOnly flag has no column
    // because it follows from the uid.
    struct Case
    {
        const char* what;
        std::string name;
        std::set<std::string> record;
        std::optional<QString> uid;
        std::string note;
        bool canRetry;
    };
    // A group has no single partner to suggest, so an unresolved name ends there, without a hint
    // and without retry.
    const std::set<std::string> group = {"$tom1"};
    // The same unresolved names can be retried here, because the partner of !direct is known and
    // can be sent as other_person.
    const std::set<std::string> direct = {"$rosa1", "$mine"};
    // Starts with a space because it is appended directly to the finished sentence of a note.
    const std::string hint = " This one-to-one chat is with Rosa (+4915123456701): when that is who this field holds, "
                             "send {\"other_person\": \"<one of this record's message ids>\"}.";
    // Rows with a uid cover, in turn, a unique name, the contact already used in this run and the
    // sole holder of a phone. The first also shows that case and outer spaces are ignored: " BEN "
    // finds c-ben, and the note gives the saved spelling.
    const std::vector<Case> cases = {
        {"one namesake", " BEN ", group, QStringLiteral("c-ben"), "Ben, matched by name only", false},
        {"the one on this run's records", "Dora", group, QStringLiteral("c-dora2"),
         "Dora, one of 2 with that name: the one already on this run's records", false},
        {"the only one with a phone", "cleo", group, QStringLiteral("c-cleo2"),
         "Cleo, one of 2 with that name: the only one with a phone", false},
        {"no tie-break, no hint", "Anna", group, std::nullopt,
         "\"Anna\": 2 contacts share the name and nothing in the chat says which: Anna (+4915111111111), anna "
         "(+4915122222222).",
         false},
        {"no tie-break, in a one-to-one chat", "Anna", direct, std::nullopt,
         "\"Anna\": 2 contacts share the name: Anna (+4915111111111), anna (+4915122222222)." + hint, true},
        {"nobody, no hint", "Zoe", group, std::nullopt,
         "\"Zoe\" has no phone or email in the chat and no contact has that exact name, so nothing was linked. A "
         "contact is never added from a name alone.",
         false},
        {"nobody, in a one-to-one chat", "Zoe", direct, std::nullopt,
         "\"Zoe\" has no phone or email in these messages and no contact has that exact name, so nothing was "
         "linked." + hint,
         true},
    };
    for (const Case& c : cases) {
        ContactResolver r = resolver();
        // The plain string turns into a JSON text, so the reference consists of a name and nothing
        // else.
        const ContactResolution got = run(r, c.name, c.record);
        EXPECT_EQ(got.contactUid, c.uid) << c.what;
        EXPECT_EQ(got.note, c.note) << c.what;
        // The flag marks a link resting on the name alone, so it must be set exactly when a
        // contact was linked here.
        EXPECT_EQ(got.nameOnly, c.uid.has_value()) << c.what;
        EXPECT_EQ(got.canRetry, c.canRetry) << c.what;
    }
    // Unknown names such as "Zoe" must not create a contact either, since a name without phone or
    // email is never enough for a new one.
    EXPECT_TRUE(staging->staged.empty());
}

TEST_F(ContactResolverTest, ANewPersonIsStagedOnceAndTheNextReferenceLinksIt)
{
    // One resolver serves all four references, as in a run where later records mention people
    // staged by earlier ones.
    ContactResolver r = resolver();
    const ContactResolution first = run(r, {{"sender", "$rosa1"}}, {"$rosa1"});
    EXPECT_EQ(first.contactUid, QStringLiteral("staged-1"));
    EXPECT_EQ(first.note, "new contact Rosa (+4915123456701), sender of $rosa1");
    EXPECT_FALSE(first.canRetry);
    EXPECT_FALSE(first.nameOnly);
    // Fatal, because the next line indexes the first staged contact.
    ASSERT_EQ(staging->staged.size(), 1u);
    EXPECT_TRUE(staging->staged[0].identifiers[0].isPrimary);
    // The same number as the partner of the chat, with an e-mail the chat writes.
    const ContactResolution second = run(r, {{"other_person", "$mine"}, {"email", "ann@example.com"}}, {"$rosa1", "$mine"});
    // The partner's phone of !direct is the number just staged, so the reference must link the
    // pending contact instead of staging a second one.
    EXPECT_EQ(second.contactUid, QStringLiteral("staged-1"));
    EXPECT_EQ(second.note, "Rosa, the other person in the chat of $mine; adds ann@example.com to the contact");
    ASSERT_EQ(staging->staged.size(), 1u);
    // The address joins the staged contact itself: phone plus email make two identifiers.
    EXPECT_EQ(staging->staged[0].identifiers.size(), 2u);
    // A number the chat writes, staged under one name and then sent under another.
    const ContactResolution zed = run(r, {{"name", "Zed"}, {"phone", "+49 151 23456705"}}, {"$rosa1"});
    EXPECT_EQ(zed.note, "new contact Zed (+4915123456705)");
    // The spelling of the number differs from the previous call, with and without spaces, yet both
    // must lead to the same contact.
    const ContactResolution carl = run(r, {{"name", "Carl"}, {"phone", "+4915123456705"}}, {"$rosa1"});
    EXPECT_EQ(carl.contactUid, zed.contactUid);
    // The name staged first stays; the later one is only mentioned in the note.
    EXPECT_EQ(carl.note, "Zed, added earlier (the chat says \"Carl\")");
    // Four references leave two contacts: the sender of $rosa1 and the one staged as Zed.
    EXPECT_EQ(staging->staged.size(), 2u);
}

TEST_F(ContactResolverTest, ASavedContactFoundByNumberIsLinkedAndGetsWhatItLacks)
{
    ContactResolver r = resolver();
    // The card writes its number with spaces and c-lena has it without, so the match depends on
    // comparing normalised numbers.
    const ContactResolution got = run(r, {{"card", "$card"}}, {"$card"});
    EXPECT_EQ(got.contactUid, QStringLiteral("c-lena"));
    EXPECT_EQ(got.note, "Lena Schmidt, saved on that number (the chat says \"Lena\"), from the card in $card; adds "
                        "lena@example.com to the contact");
    // The contact is already saved, so the missing address is queued under its uid and no contact
    // is staged. The size check is fatal because the first entry is read next.
    ASSERT_EQ(staging->queued.value(QStringLiteral("c-lena")).size(), 1u);
    EXPECT_EQ(staging->queued.value(QStringLiteral("c-lena"))[0].value, QStringLiteral("lena@example.com"));
    // Tagged by the same number: the same contact, nothing more to add.
    const ContactResolution tagged = run(r, {{"mention", "$tom1"}}, {"$tom1"});
    EXPECT_EQ(tagged.contactUid, QStringLiteral("c-lena"));
    // A mention brings only a name and a number that c-lena has, so the note ends without an
    // "adds" part.
    EXPECT_EQ(tagged.note, "Lena Schmidt, saved on that number (the chat says \"Lena\"), tagged in $tom1");
}

TEST_F(ContactResolverTest, ThePhoneBookNamesANumberAndItsEmailLinksASavedContact)
{
    // Strict sources are off because no message writes the number ending in 777; with them on, a
    // number the chat lacks is refused.
    ContactResolver r = resolver(false);
    const ContactResolution got = run(r, {{"phone", "+49 151 23456777"}}, {"$tom1"});
    // No saved contact holds this number. The phone book entry supplies an email, and that email
    // belongs to c-greta.
    EXPECT_EQ(got.contactUid, QStringLiteral("c-greta"));
    EXPECT_EQ(got.note, "Greta, saved on that number (the chat says \"Greta G\"); adds +4915123456777 to the contact");
    // Exactly one lookup is expected, made with the number already stripped of its spaces.
    ASSERT_EQ(contacts->lookups.size(), 1u);
    EXPECT_EQ(contacts->lookups[0], std::make_pair(QStringLiteral("tel"), QStringLiteral("+4915123456777")));
}

TEST_F(ContactResolverTest, StrictSourcesAcceptANumberThePersonAlreadyHoldsOrTheChatWrites)
{
    // Strict sources are on by default here, so each acceptance below has to come from one of the
    // permitted origins.
    ContactResolver r = resolver();
    // Written only in another chat, but the sender of the cited message has it.
    const ContactResolution sender =
        run(r, {{"sender", "$vera"}, {"phone", "+49 151 23456708"}}, {"$vera", "$rosa1"});
    EXPECT_EQ(sender.contactUid, QStringLiteral("staged-1"));
    EXPECT_EQ(sender.note, "new contact Vera (+4915123456708), sender of $vera");
    // Written in the record's chat, and nobody's in it.
    const ContactResolution written = run(r, {{"name", "Carl"}, {"phone", "+49 151 23456705"}}, {"$rosa1"});
    // The same chat refuses this name with the number ending in 701, because that one belongs to
    // the partner. The number ending in 705 is written in $rosa1 and is no sender's own.
    EXPECT_EQ(written.note, "new contact Carl (+4915123456705)");
    // The number of another sender of the chat: a person without a name passes.
    const ContactResolution nameless = run(r, {{"phone", "+4915123456701"}}, {"$mine"});
    // Without a name there is nothing to contradict the number's owner, so it is accepted. The
    // number then also serves as the contact's name, which is why the note shows it twice.
    EXPECT_EQ(nameless.note, "new contact +4915123456701 (+4915123456701)");
}

} // namespace
} // namespace pellum::dorvik::test
