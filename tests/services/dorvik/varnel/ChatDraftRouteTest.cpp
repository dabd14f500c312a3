// The assistant's chat draft route: which records may be edited, and the one commit of a
// draft_records call with its answer lines, against recording fakes of the backend and the
// device store.

#include "tests/services/dorvik/DraftingFixtures.h"

#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/varnel/ChatDraftRoute.h"
#include "services/supabase/SupabaseErrors.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>

namespace pellum::dorvik::varnel {
namespace {

namespace dtest = ::pellum::dorvik::test;

using collection::Record;
using extraction::AiCommitPayload;
using extraction::AiCommitResult;

//! The commit side of a staging area that stages nothing, recording what it is told.
struct RecordingCommits final : extraction::ContactStaging
{
    std::vector<extraction::AiCommitContact> referencedBy(const std::vector<collection::Record>&) const override
    {
        return {};
    }
    // Appends in call order and keeps duplicates, whereas storeQueuedIdentifiers merges into a
    // set, so a repeated uid shows up here but not there.
    void markCommitted(const QStringList& uids) override { committed << uids; }
    void storeQueuedIdentifiers(const QSet<QString>& uids) override { stored.unite(uids); }
    QStringList committed;
    QSet<QString> stored;
};

// The code comes first here because it is what the cases vary, while the exception itself takes
// message, status, code. The default message suits cases whose answer does not quote it.
std::exception_ptr backendError(const char* code, int status, const char* message = "refused")
{
    return std::make_exception_ptr(supabase::PostgrestException(message, status, code));
}

std::shared_ptr<const Json> rowOf(const QString& uid, std::int64_t seq)
{
    // seq_no is written as a JSON number, the form numberOf reads back for the "#41" labels; its
    // handling of digit strings is covered by the text test at the end.
    return std::make_shared<const Json>(Json{{"uid", uid.toStdString()}, {"seq_no", seq}});
}

class ChatDraftRouteTest : public ::testing::Test
{
public:
    // GoogleTest builds a fresh fixture for each TEST_F, so all state below starts at these
    // defaults. The tests that loop over a case table share one fixture and must reset by hand
    // what the cases touch.
    dtest::DraftingEnvironment workspace;
    // The field order matters: the tests reach the fields by position, 0 for Name, 1 for Amount
    // and 2 for Team.
    collection::Collection leads =
        dtest::collectionOf("leads", "Leads", {{"text", "Name"}, {"number", "Amount"}, {"person", "Team"}}, 0);
    std::map<QString, Record> stored;
    // Two different kinds of "not there": no value makes the refresh fail as offline, while an
    // empty set is a server that answers and has none of the records.
    std::optional<QSet<QString>> serverHas = QSet<QString>{};
    std::optional<collection::RecordReviewOutcome> flushAnswer = collection::RecordReviewOutcome::accepted;
    bool flushFails = false;
    QString me = QStringLiteral("user-1");
    //! Each send takes the next answer: a result, or a failure to throw.
    std::deque<std::variant<AiCommitResult, std::exception_ptr>> answers;
    // Filled before the answer is looked up, so its size counts attempts, failed ones included.
    // The retry cases depend on that.
    std::vector<AiCommitPayload> sent;
    QStringList sentConversations;
    std::vector<QSet<QString>> refreshed;
    QStringList flushed;
    int applied = 0;
    std::vector<Record> written;
    bool writeFails = false;
    QStringList discarded;
    std::shared_ptr<RecordingCommits> commits = std::make_shared<RecordingCommits>();

    // The lambdas capture the fixture and read its members when called, not when the route is
    // built. A test can therefore change serverHas or flushFails at any time, but the fixture must
    // outlive every route made from it.
    ChatDraftServices services()
    {
        ChatDraftServices s;
        s.currentUserId = [this] { return std::optional<QString>(me); };
        s.recordByUid = [this](QString uid) {
            const auto found = stored.find(uid);
            return Future<std::optional<Record>>::ready(found == stored.end() ? std::nullopt
                                                                              : std::optional<Record>(found->second));
        };
        s.refreshFromServer = [this](QSet<QString> uids) {
            // Recorded before the offline check, so a refresh that fails still counts as one that
            // was asked for.
            refreshed.push_back(uids);
            if (!serverHas)
                return Future<QSet<QString>>::failed(std::make_exception_ptr(StateError("offline")));
            // Answers the asked uids that the server has: asking for r1 gives {r1} when serverHas
            // holds r1, and {} when it is empty.
            return Future<QSet<QString>>::ready(uids & *serverHas);
        };
        s.flushAccept = [this](QString uid) {
            flushed << uid;
            // flushFails wins over flushAnswer, so a case that sets it need not clear the answer.
            if (flushFails)
                return Future<std::optional<collection::RecordReviewOutcome>>::failed(
                    std::make_exception_ptr(StateError("offline")));
            return Future<std::optional<collection::RecordReviewOutcome>>::ready(flushAnswer);
        };
        s.commit = [this](AiCommitPayload payload, QString conversation) {
            sent.push_back(payload);
            sentConversations << conversation;
            // A send with no prepared answer fails like a lost connection, so a test has to queue
            // one answer for each send it expects to succeed.
            if (answers.empty())
                return Future<AiCommitResult>::failed(std::make_exception_ptr(StateError("no connection")));
            // A copy, not a reference: pop_front destroys the front element, and next is still
            // read after it.
            auto next = answers.front();
            answers.pop_front();
            if (auto* failure = std::get_if<std::exception_ptr>(&next))
                return Future<AiCommitResult>::failed(*failure);
            return Future<AiCommitResult>::ready(std::get<AiCommitResult>(next));
        };
        s.applyResult = [this](AiCommitResult) {
            ++applied;
            return Future<void>::ready();
        };
        s.writeOnDevice = [this](Record record, ChatDraftStaging) {
            // The failure leaves written untouched, so written counts the records that really
            // landed on the device, unlike sent, which counts attempts.
            if (writeFails)
                return Future<void>::failed(std::make_exception_ptr(StateError("disk full")));
            written.push_back(std::move(record));
            return Future<void>::ready();
        };
        extraction::ExtractionCommitFiles::Steps steps;
        // Uploads succeed and the other steps do nothing lasting, so no answer in the commit tests
        // carries a note about attachments.
        steps.upload = [](std::shared_ptr<files::RemoteFile>) { return Future<bool>::ready(true); };
        steps.leaveOff = [](files::RemoteFile) { return Future<void>::ready(); };
        steps.discard = [this](files::RemoteFile file) {
            discarded << file.path;
            return Future<void>::ready();
        };
        s.files = std::make_shared<const extraction::ExtractionCommitFiles>(std::move(steps));
        s.environment = workspace.sharedEnvironment();
        return s;
    }

    // Each call gives a new route over the same fixture state, so nothing a route keeps in itself
    // carries over from one call to the next.
    ChatDraftRoute route() { return ChatDraftRoute(services()); }
    ChatDraftStaging staging() { return {nullptr, commits}; }

    //! A stored record of Leads named \a name with \a amount, numbered \a seq when given.
    Record storedLead(const char* uid, const char* name, double amount, std::optional<std::int64_t> seq,
                      bool reviewed = true)
    {
        Record::Make make = dtest::recordOf("leads", uid,
                                           {dtest::textValue(leads.fields()[0], uid, name),
                                            dtest::numberValue(leads.fields()[1], uid, amount)})
                                .data();
        // The sequence number doubles as the id. With no seq both stay empty, which is how the
        // tests describe a record that has not reached the server.
        make.seqNo = seq;
        make.id = seq;
        make.reviewed = reviewed;
        make.createdByUid = me;
        Record record = Record::make(std::move(make));
        // Replaces an earlier copy with the same uid, which lets a case call storedLead again to
        // swap the r1 set up for it.
        stored.insert_or_assign(record.uid(), record);
        return record;
    }

    //! The stored r1 with the user's review decision held for sending.
    void holdDecision(collection::PendingReview decision)
    {
        // Needs r1 in stored already; at() throws otherwise. The record is rebuilt from a copy of
        // its data, so number, author and values stay as they were.
        Record::Make make = stored.at("r1").data();
        make.pendingReview = decision;
        stored.insert_or_assign("r1", Record::make(make));
    }

    DraftOutcome newLead(int index, const char* uid, const char* name)
    {
        // The empty target is what marks this entry as a new record; editOf passes the existing
        // record in the same place. The index becomes the "#1" label in the answer.
        DraftOutcome outcome(DraftRequest{index, leads, std::nullopt, {}, Json::object(), std::nullopt, {}, 0});
        Record::Make make = dtest::recordOf("leads", uid, {dtest::textValue(leads.fields()[0], uid, name)}).data();
        make.reviewed = false;
        make.createdByUid = me;
        outcome.record = std::make_shared<const Record>(Record::make(std::move(make)));
        return outcome;
    }

    DraftOutcome editOf(int index, const Record& target, std::vector<collection::FieldValuePtr> values)
    {
        DraftOutcome outcome(DraftRequest{index, leads, target, {}, Json::object(), std::nullopt, {}, 0});
        Record::Make make = target.data();
        // Holds just the edited fields, not the record's full set. An edit of Amount alone
        // therefore carries no Name, and a field that is missing is not meant as cleared.
        make.values = std::move(values);
        outcome.record = std::make_shared<const Record>(Record::make(std::move(make)));
        return outcome;
    }

    std::pair<std::string, std::vector<ChatDraftResult>> commit(std::vector<DraftOutcome> entries)
    {
        // The conversation id is fixed here, and the tests look for "conv-1" again in the sent
        // call and on records written to the device.
        return ::pellum::test::await(route().commitBatch(std::move(entries), QStringLiteral("conv-1"), staging()));
    }

    static AiCommitResult created(std::vector<std::pair<QString, std::int64_t>> records)
    {
        // Updates stay empty; a test that also edits a record adds them to the returned result
        // itself.
        AiCommitResult result;
        for (const auto& [uid, seq] : records)
            result.records.push_back({uid, QStringLiteral("leads"), extraction::AiRecordOutcome::created, rowOf(uid, seq)});
        return result;
    }
};

TEST_F(ChatDraftRouteTest, TargetLookupAnswersOnlyRecordsOfTheConversation)
{
    const Record held = storedLead("r1", "Anna", 500, 7);
    serverHas = QSet<QString>{QStringLiteral("r1")};
    auto known = std::make_shared<KnownRecords>();
    auto owner = std::make_shared<const Record>(held);
    known->insert(QStringLiteral("r1"), owner);
    // The route is a temporary, destroyed at the end of this statement, while the lookup is called
    // further down. It has to hold on to what it needs by itself.
    const auto lookup = route().targetLookup(known);

    // r9 is in neither known nor stored. The refusal comes from the known records alone, before
    // the device or the server is consulted.
    const DraftTarget stranger = ::pellum::test::await(lookup(QStringLiteral("r9")));
    EXPECT_FALSE(stranger.record);
    EXPECT_EQ(stranger.refusal, std::optional<std::string>("`r9` is not a record found or drafted in this conversation. "
                                                           "Never pass an id from anywhere else."));
    EXPECT_TRUE(refreshed.empty()) << "nothing is asked for a record the conversation never saw";

    // r1 is known, so it goes on to the device copy and the server; serverHas contains it, and the
    // lookup returns the record without a refusal.
    const DraftTarget found = ::pellum::test::await(lookup(QStringLiteral("r1")));
    ASSERT_TRUE(found.record);
    EXPECT_EQ(found.record->uid(), "r1");
    EXPECT_FALSE(found.refusal);
}

TEST_F(ChatDraftRouteTest, CheckTargetDecidesByTheDeviceCopyAndTheServer)
{
    const std::string gone = ChatDraftRoute::kGone;
    const std::string notSaved = ChatDraftRoute::kNotSaved;
    const std::string notYet =
        "That draft has not reached the server yet, so it cannot be changed: could not save, try again in a moment.";
    struct Case
    {
        const char* name;
        // Runs after the default r1 is in place and changes just what the case is about. It takes
        // the fixture as an argument, so the lambdas need no captures.
        std::function<void(ChatDraftRouteTest&)> arrange;
        std::optional<std::string> refusal; // none: may be edited
        // The two counts show how far the check got: 0 and 0 means the device copy settled it, 0
        // and 1 that it stopped at sending the accept. Their types differ because std::vector
        // sizes are unsigned and QStringList sizes are signed.
        std::size_t refreshes;
        int flushes;
    };
    const Case cases[] = {
        {"on the server", [](ChatDraftRouteTest&) {}, std::nullopt, 1, 0},
        {"missing here", [](ChatDraftRouteTest& t) { t.stored.clear(); }, gone, 1, 0},
        {"declined, the reject still held",
         [](ChatDraftRouteTest& t) { t.holdDecision(collection::PendingReview::reject); },
         gone, 0, 0},
        {"deleted",
         [](ChatDraftRouteTest& t) {
             // The server set still holds r1 here, yet the case expects no refresh: a deletion
             // known on the device is enough to refuse.
             Record::Make make = t.stored.at("r1").data();
             make.deletedOn = utils::Instant(std::chrono::milliseconds(1767603600000));
             t.stored.insert_or_assign("r1", Record::make(make));
         },
         gone, 0, 0},
        {"accepted a moment ago, the accept cannot be sent",
         [](ChatDraftRouteTest& t) {
             // The accept has to reach the server before the record may be edited. When sending
             // fails the check stops there, with one flush and no refresh; when it succeeds, as in
             // the next case, a refresh follows and the edit is allowed.
             t.holdDecision(collection::PendingReview::accept);
             t.flushFails = true;
         },
         notSaved, 0, 1},
        {"accepted a moment ago, the accept is sent first",
         [](ChatDraftRouteTest& t) { t.holdDecision(collection::PendingReview::accept); },
         std::nullopt, 1, 1},
        {"accepted, but the server says it was deleted",
         [](ChatDraftRouteTest& t) {
             // The flush itself goes through, but its outcome says the record is gone, so there is
             // nothing left to refresh.
             t.holdDecision(collection::PendingReview::accept);
             t.flushAnswer = collection::RecordReviewOutcome::deleted;
         },
         gone, 0, 1},
        {"server unreachable, numbered copy here", [](ChatDraftRouteTest& t) { t.serverHas.reset(); }, std::nullopt, 1, 0},
        {"server unreachable, never reached it",
         [](ChatDraftRouteTest& t) {
             // Differs from the case above by the missing number. Offline, #7 proves that r1
             // reached the server once and may be edited, while a copy without a number gets the
             // "not reached the server yet" refusal.
             t.serverHas.reset();
             t.storedLead("r1", "Anna", 500, std::nullopt, false);
         },
         notYet, 1, 0},
        {"another member's draft",
         [](ChatDraftRouteTest& t) {
             // storedLead makes the current user the author, so the author is changed afterwards
             // and the record stored again. An unreviewed record of someone else is refused even
             // though the server has it.
             Record::Make make = t.storedLead("r1", "Anna", 500, 7, false).data();
             make.createdByUid = QStringLiteral("user-2");
             t.stored.insert_or_assign("r1", Record::make(make));
         },
         gone, 1, 0},
        {"no longer on the server", [](ChatDraftRouteTest& t) { t.serverHas = QSet<QString>{}; }, gone, 1, 0},
    };
    for (const Case& c : cases) {
        // Everything a case may have changed or recorded is put back, otherwise a held decision or
        // a counted refresh would leak into the next case.
        stored.clear();
        refreshed.clear();
        flushed.clear();
        flushFails = false;
        flushAnswer = collection::RecordReviewOutcome::accepted;
        serverHas = QSet<QString>{QStringLiteral("r1")};
        // Has to come before arrange, since several cases start from the stored r1 and at() would
        // throw without it.
        storedLead("r1", "Anna", 500, 7);
        c.arrange(*this);
        const ChatDraftCheck check = ::pellum::test::await(route().checkTarget(QStringLiteral("r1")));
        EXPECT_EQ(check.refusal, c.refusal) << c.name;
        // A check gives either a record or a refusal, never both and never neither.
        EXPECT_EQ(check.record.has_value(), !c.refusal.has_value()) << c.name;
        EXPECT_EQ(refreshed.size(), c.refreshes) << c.name;
        EXPECT_EQ(flushed.size(), c.flushes) << c.name;
    }
}

TEST_F(ChatDraftRouteTest, EditsThatChangeNothingAreAnsweredWithoutACommit)
{
    const Record anna = storedLead("r1", "Anna", 500, 7);
    // Amount is absent from this edit and the answer is still "nothing changed", so a field left
    // out is not compared. Note the two numbers: "#1" is the entry's index in the call, while the
    // result carries the record's own number, 7.
    const auto same = commit({editOf(1, anna, {dtest::textValue(leads.fields()[0], "r1", "Anna")})});
    EXPECT_EQ(same.first, "#1: nothing changed, the record already says that.");
    ASSERT_EQ(same.second.size(), 1u);
    EXPECT_EQ(same.second[0], (ChatDraftResult{ChatDraftOutcome::unchanged, "r1", QStringLiteral("leads"), std::nullopt, 7}));

    const auto team = std::make_shared<collection::TeamMemberValue>(
        collection::FieldValue::fresh(leads.fields()[2], QStringLiteral("r1")), QStringLiteral("user-2"));
    // Team is a person field, which the chat may not change. The value is dropped, nothing else
    // remains in the edit, and the answer explains the dropped field by its name.
    const auto person = commit({editOf(2, anna, {team})});
    EXPECT_EQ(person.first, "#2: nothing changed.\n\nLeft unchanged: Team. You cannot change a record's Team Members, "
                            "even when the user asks: tell them they can change it themselves on the record.");
    EXPECT_TRUE(sent.empty()) << "nothing to send, nothing sent";
}

TEST_F(ChatDraftRouteTest, CommittedEntriesAnswerOneLineEachAndTheToCheckNoteOnce)
{
    const Record anna = storedLead("r1", "Anna", 500, 7);
    AiCommitResult result = created({{"n1", 41}, {"n2", 42}});
    // The first row is the saved record, still numbered 7; the second is the proposed change,
    // whose uid ends up as the change id in the result below.
    result.updates.push_back({QStringLiteral("r1"), extraction::AiUpdateOutcome::changePending, rowOf("r1", 7),
                              std::make_shared<const Json>(Json{{"uid", "change-1"}})});
    answers.push_back(result);
    // Entries 3 and 4 both aim at r1, so four entries give three lines and three results. The
    // merged update is answered under the index of the first of them, #3, and there is no line for
    // #4.
    const auto answer = commit({newLead(1, "n1", "Ben"), newLead(2, "n2", "Cem"),
                                editOf(3, anna, {dtest::numberValue(leads.fields()[1], "r1", 650)}),
                                editOf(4, anna, {dtest::numberValue(leads.fields()[1], "r1", 700)})});

    EXPECT_EQ(answer.first,
              "#1: drafted as #41 in Leads.\n"
              "#2: drafted as #42 in Leads.\n"
              "#3: proposed a change to #7. The saved record stays as it is until the user accepts the change, on the "
              "card in this chat or on the record.\n\n"
              "New records wait \"to check\": only the user sees them until they accept or decline them.");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].records().size(), 2u);
    EXPECT_EQ(sent[0].updates().size(), 1u) << "two edits of one record make one update";
    EXPECT_EQ(sentConversations, QStringList{QStringLiteral("conv-1")});
    EXPECT_EQ(applied, 1);
    // Results follow the order of the lines, new records first here. Created ones have no change
    // id; the pending change carries the number of the record it belongs to.
    EXPECT_EQ(answer.second,
              (std::vector<ChatDraftResult>{
                  {ChatDraftOutcome::created, "n1", QStringLiteral("leads"), std::nullopt, 41},
                  {ChatDraftOutcome::created, "n2", QStringLiteral("leads"), std::nullopt, 42},
                  {ChatDraftOutcome::changePending, "r1", QStringLiteral("leads"), QStringLiteral("change-1"), 7}}));
}

TEST_F(ChatDraftRouteTest, FailedSendsAreAnsweredByWhatTheFailureTells)
{
    struct Case
    {
        const char* name;
        std::vector<std::variant<AiCommitResult, std::exception_ptr>> answers;
        bool writeFails;
        std::string text;
        // Number of commit attempts, counting a retry: 2 in the lock conflict cases, 1 in the
        // others.
        std::size_t sends;
        std::size_t written;
    };
    // Has no "#1:" in front because a refusal concerns the whole batch, which is saved or refused
    // as one.
    const std::string refused = "Not saved: the server refused them (value too long). Tell the user they could not "
                                "be saved.";
    const std::string onDevice = "#1: drafted on this device: the server could not be reached, so it gets its number "
                                 "once the app syncs.";
    // Three ways out are covered. A refusal is final at once. A lock conflict is sent a second
    // time, and a second conflict is answered like a refusal. With no connection or a server
    // error, new records are kept on the device, but edits are not, and the failed edit's line
    // comes before the lines of the new records.
    const Case cases[] = {
        {"refused", {backendError("23514", 400, "value too long")}, false, refused, 1, 0},
        {"lock conflict, then committed", {backendError("40001", 409), created({{"n1", 9}})}, false,
         "#1: drafted as #9 in Leads.\n\nNew records wait \"to check\": only the user sees them until they accept or "
         "decline them.",
         2, 0},
        {"lock conflict twice",
         {backendError("40P01", 409, "value too long"), backendError("40001", 409, "value too long")}, false, refused, 2, 0},
        {"no connection", {std::make_exception_ptr(StateError("no connection"))}, false,
         "#2: Could not save, try again. Nothing was changed.\n" + onDevice, 1, 1},
        {"server error", {backendError("503", 503)}, false, "#2: Could not save, try again. Nothing was changed.\n" + onDevice,
         1, 1},
        {"no connection, the device write fails", {std::make_exception_ptr(StateError("no connection"))}, true,
         "#2: Could not save, try again. Nothing was changed.\n#1: Could not save, try again. Nothing was changed.", 1, 0},
    };
    for (const Case& c : cases) {
        sent.clear();
        written.clear();
        // assign also drops answers an earlier case left unused, so each case starts with exactly
        // its own.
        answers.assign(c.answers.begin(), c.answers.end());
        writeFails = c.writeFails;
        const Record anna = storedLead("r1", "Anna", 500, 7);
        std::vector<DraftOutcome> entries{newLead(1, "n1", "Ben")};
        // The edit joins only where the server cannot be reached, to show that it is turned away
        // while the new record is kept. The last case expects no written record, so writeFails is
        // tested as well; the refused and lock conflict cases stay with one entry.
        if (c.written || c.writeFails)
            entries.push_back(editOf(2, anna, {dtest::numberValue(leads.fields()[1], "r1", 650)}));
        const auto answer = commit(std::move(entries));
        EXPECT_EQ(answer.first, c.text) << c.name;
        EXPECT_EQ(sent.size(), c.sends) << c.name;
        // ASSERT rather than EXPECT, because written[0] is read right after and the count has to
        // be right first.
        ASSERT_EQ(written.size(), c.written) << c.name;
        if (!written.empty()) {
            EXPECT_EQ(written[0].uid(), "n1");
            EXPECT_FALSE(written[0].data().reviewed);
            // Stamped from the conversation passed to commitBatch, so a draft kept on the device
            // still belongs to its chat when it syncs later.
            EXPECT_EQ(written[0].data().conversation, std::optional<QString>("conv-1"));
            EXPECT_FALSE(written[0].isOnServer());
            // Two entries went in and one result comes out: the edit that could not be saved has a
            // line in the text but no result.
            ASSERT_EQ(answer.second.size(), 1u) << c.name;
            EXPECT_EQ(answer.second[0],
                      (ChatDraftResult{ChatDraftOutcome::savedLocally, "n1", QStringLiteral("leads"), std::nullopt,
                                       std::nullopt}));
        }
    }
}

TEST_F(ChatDraftRouteTest, ANewRecordOfADeletedCollectionIsNotDrafted)
{
    AiCommitResult result;
    // There is no row to hand back when the collection is gone, hence the null pointer. The entry
    // then gets its line, no result, and no "to check" note, since nothing was drafted.
    result.records.push_back({QStringLiteral("n1"), QStringLiteral("leads"), extraction::AiRecordOutcome::collectionGone, nullptr});
    answers.push_back(result);
    const auto answer = commit({newLead(1, "n1", "Ben")});
    EXPECT_EQ(answer.first, "#1: not drafted, the Leads collection no longer exists.");
    EXPECT_TRUE(answer.second.empty());
}

TEST(ChatDraftTexts, NumbersLabelsAndTextForms)
{
    // A sequence number may arrive as a JSON number or as a string of digits. Text that is not a
    // number and a missing row both give no number instead of throwing, and label then falls back
    // to "a record".
    EXPECT_EQ(ChatDraftRoute::numberOf(std::make_shared<const Json>(Json{{"seq_no", 12}})), 12);
    EXPECT_EQ(ChatDraftRoute::numberOf(std::make_shared<const Json>(Json{{"seq_no", "13"}})), 13);
    EXPECT_EQ(ChatDraftRoute::numberOf(std::make_shared<const Json>(Json{{"seq_no", "x"}})), std::nullopt);
    EXPECT_EQ(ChatDraftRoute::numberOf(nullptr), std::nullopt);
    EXPECT_EQ(ChatDraftRoute::label(5), "#5");
    EXPECT_EQ(ChatDraftRoute::label(std::nullopt), "a record");
    // Parts are trimmed, empty ones are dropped, and the rest are joined by a blank line, so
    // callers can pass optional notes without checking them first.
    EXPECT_EQ(ChatDraftRoute::text({"  a ", "", "b"}), "a\n\nb");
    EXPECT_EQ(ChatDraftRoute::filesNote({QStringLiteral("a.jpg"), QStringLiteral("b.pdf")}),
              "2 attachment(s) could not be uploaded, so they were left off the record: a.jpg, b.pdf. Tell the user, "
              "and that they can add them to the record by hand.");
    // With two fields the closing words say "these"; the single field in the Team test above gets
    // "it" instead.
    EXPECT_EQ(ChatDraftRoute::unchangedNote({QStringLiteral("Team"), QStringLiteral("Agent")}),
              "Left unchanged: Team, Agent. You cannot change a record's Team Members, even when the user asks: tell "
              "them they can change these themselves on the record.");
    const ChatDraftBatchResult batch{{{ChatDraftOutcome::changePending, "r1", QStringLiteral("leads"),
                                       QStringLiteral("c1"), 7},
                                      {ChatDraftOutcome::savedLocally, "n1", QStringLiteral("leads"), std::nullopt,
                                       std::nullopt}}};
    // Missing values are printed as the word null, and the quotes around strings are left out.
    EXPECT_EQ(batch.toString(),
              QStringLiteral("ChatDraftBatchResult([ChatDraftResult(changePending, record: r1, collection: leads, "
                             "change: c1, number: 7), ChatDraftResult(savedLocally, record: n1, collection: leads, "
                             "change: null, number: null)])"));
    // A draft kept on the device counts as work left behind although the server does not have it
    // yet; an edit that changed nothing or a record that is gone does not.
    EXPECT_TRUE(leftWork(ChatDraftOutcome::savedLocally));
    EXPECT_FALSE(leftWork(ChatDraftOutcome::unchanged));
    EXPECT_FALSE(leftWork(ChatDraftOutcome::gone));
}

} // namespace
} // namespace pellum::dorvik::varnel
