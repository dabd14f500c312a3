/*
 * Drives a RecordViewController through in-memory ports and a fake clock, then checks what it
 * saved, deleted, accepted, declined, counted and reported. A test makes edits or decisions on the
 * view, moves the clock so that the save timer can fire, drains the scheduler so that finished
 * futures carry on, and only then reads the vectors of the fake world. That order matters: moving
 * the clock alone leaves queued continuations unrun, and draining alone leaves time where it was.
 * The ports point back into the fake world, so the world has to outlive the controller and its
 * queued work. The last two tests need no controller and check the review modes and the field rows
 * directly.
 */
#include "core/async/Clock.h"
#include "core/async/Scheduler.h"
#include "core/errors/Errors.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/views/RecordFieldRow.h"
#include "features/collection/views/RecordReviewMode.h"
#include "features/collection/views/RecordViewController.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "tests/services/collection/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {
namespace record_view_controller_test {

using namespace collection;
using namespace std::chrono_literals;

// The uid doubles as the name, and the collection is fixed to c1, the same one the test records
// use.
SchemaFieldPtr textField(const QString& uid)
{
    SchemaField::Common common;
    common.uid = uid;
    common.collection = QStringLiteral("c1");
    common.name = uid;
    return std::make_shared<TextSchemaField>(common, TextSchemaField::Settings{});
}

//! Storage, review controls and message bars as plain values the test scripts and reads.
struct FakeRecordWorld
{
    // One call of the save port: the record as handed over, with the uids of the fields the
    // controller named as edited. The record carries its untouched values too, so only the set
    // tells which fields the write is about.
    struct Save
    {
        Record record;
        QSet<QString> fields;
    };
    // In call order, with failed and still unanswered attempts included, because the port notes
    // the call before it asks onSave.
    std::vector<Save> saves;
    //! Answers each save; stored at once by default.
    std::function<Future<Record>(Record)> onSave = [](Record r) { return Future<Record>::ready(std::move(r)); };
    // Answer to stateOf. The default equals the "stored and reviewed" case further down, which
    // lets edits be written; nullopt stands for a record that storage does not hold.
    std::optional<RecordReviewState> state = RecordReviewState{QStringLiteral("c1"), {}, false, true, false};
    // Answer when the controller reads the record again. It is empty by default, so a test that
    // fires a listener sets it first unless it wants the record to count as gone.
    std::optional<Record> visible;
    std::vector<Record> deleted;
    std::function<Future<void>()> onDelete = [] { return Future<void>::ready(); };
    // Callbacks by the key the controller chose. A test fires one by hand to play a change in the
    // collection, and an empty map after dispose shows that the view unsubscribed.
    std::map<std::string, std::function<void()>> listeners;
    std::vector<ReviewRequest> accepts;
    std::vector<ReviewRequest> declines;
    std::vector<QString> editsSaved;
    // In these three answers true means the action went through and false means it was cancelled
    // or stored nothing. A failed future is the separate case of an error.
    std::function<Future<bool>()> acceptAnswer = [] { return Future<bool>::ready(true); };
    std::function<Future<bool>()> declineAnswer = [] { return Future<bool>::ready(true); };
    std::function<Future<bool>()> saveEditsAnswer = [] { return Future<bool>::ready(true); };
    std::vector<QString> errors;
    // Names of the save, delete, accept, decline and save-edits calls in one list, so that the
    // order across different ports can be compared. Reads and reports are not entered.
    std::vector<QString> calls;
    // Shared with the controller through the ports, so the lines stay readable after the view is
    // disposed.
    std::shared_ptr<RecordingRecordViewUsage> usage = std::make_shared<RecordingRecordViewUsage>();
    //! What the reports were told: "edits <opened uid>", "saved <uid> <field count>",
    //! "change <proposed uid> as <accepted uid>".
    std::vector<QString> reported;

    // The lambdas capture this as a bare pointer, so the world must neither be copied or moved
    // into place afterwards nor end before the controller. They look at the members when called,
    // which lets a test swap onSave, state or visible while a view is open.
    RecordViewPorts ports()
    {
        RecordViewPorts p;
        p.visible = [this](QString) { return Future<std::optional<Record>>::ready(visible); };
        p.stateOf = [this](QString) { return Future<std::optional<RecordReviewState>>::ready(state); };
        // Notes the attempt before answering it. A write that fails twice therefore shows as two
        // saves, and one held open by a Completer already counts as one.
        p.save = [this](Record record, QSet<QString> fields) {
            calls.push_back(QStringLiteral("save"));
            saves.push_back({record, fields});
            return onSave(record);
        };
        p.deleteRecord = [this](Record record) {
            calls.push_back(QStringLiteral("delete"));
            deleted.push_back(record);
            return onDelete();
        };
        // An empty callback takes the listener away, so a single port serves both subscribing and
        // unsubscribing.
        p.setCollectionListener = [this](const std::string& key, std::function<void()> callback) {
            if (callback)
                listeners[key] = callback;
            else
                listeners.erase(key);
        };
        p.review.acceptAll = [this](ReviewRequest request) {
            calls.push_back(QStringLiteral("acceptAll"));
            accepts.push_back(request);
            return acceptAnswer();
        };
        p.review.decline = [this](ReviewRequest request) {
            calls.push_back(QStringLiteral("decline"));
            declines.push_back(request);
            return declineAnswer();
        };
        // Keeps only the uid; the content of the edited change is not recorded here.
        p.review.saveEdits = [this](QString uid, extraction::AiRecordChange) {
            calls.push_back(QStringLiteral("saveEdits"));
            editsSaved.push_back(uid);
            return saveEditsAnswer();
        };
        p.showError = [this](QString text) { errors.push_back(text); };
        p.usage = usage;
        // The figure is fixed at 1 and not worked out from the two records. The accept test looks
        // for this 1 in the request, which shows that the map was passed on.
        p.reports.draftEdits = [this](const Record& opened, const Record&) {
            reported.push_back(QStringLiteral("edits ") + opened.uid());
            return QVariantMap{{QStringLiteral("fields_edited"), 1}};
        };
        // One edited field on r1 gives "saved r1 1", the line the accept test searches for.
        p.reports.recordSaved = [this](const Record& record, const QSet<QString>& fields) {
            reported.push_back(QStringLiteral("saved %1 %2").arg(record.uid()).arg(fields.size()));
        };
        // Both uids go into one arg call, which fills the two places in a single pass, so a uid
        // that contained a percent sign and digit would not be taken for a place.
        p.reports.changeAccepted = [this](const extraction::AiRecordChange& proposed,
                                          const extraction::AiRecordChange& accepted) {
            reported.push_back(QStringLiteral("change %1 as %2").arg(proposed.uid(), accepted.uid()));
        };
        return p;
    }
};

// Common ground for the controller tests: one clock, one world and at most one view opened through
// open(). Table tests build a world and a view for each case instead, and share only the clock and
// the helpers.
class RecordViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_a = textField(QStringLiteral("fa"));
        m_b = textField(QStringLiteral("fb"));
    }
    // Disposing may start a last save, so the clock is moved past the 300 ms delay and the queue
    // drained while m_world still exists. The view is null where a test released it or built its
    // own. Some tests have disposed it already, so dispose() has to bear a second call.
    void TearDown() override
    {
        if (m_view)
            m_view->dispose();
        m_clock.advance(1000ms);
        async::Scheduler::drain();
    }

    // Record r1 in c1 with "old a" and "old b". Passing false makes it a draft, which is what the
    // accept and decline tests open.
    Record record(bool reviewed = true) const
    {
        Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"),
                                       {text(m_a, QStringLiteral("old a")), text(m_b, QStringLiteral("old b"))});
        make.reviewed = reviewed;
        return Record::make(std::move(make));
    }
    // Builds the starting values as well as the edits, tied to record r1 in both uses. An edit is
    // thus a whole new value for the field, not a change to the old one.
    FieldValuePtr text(const SchemaFieldPtr& field, const QString& value) const
    {
        return std::make_shared<TextFieldValue>(FieldValue::fresh(field, QStringLiteral("r1")), value);
    }
    // Sets onClose itself, so one supplied by the caller is replaced; tests that need their own
    // callback create the controller directly. The returned reference is good only as long as
    // m_view holds the controller.
    RecordViewController& open(Record shown, RecordViewController::Options options = {})
    {
        options.onClose = [this] { ++m_closed; };
        m_view = RecordViewController::create(m_world.ports(), std::move(shown), std::move(options));
        m_view->start();
        return *m_view;
    }
    // Runs what is queued without moving time, so a save still waiting for its delay stays
    // waiting.
    void settle() { async::Scheduler::drain(); }
    // The cast is unchecked and holds because the records here get their values from text(). A
    // field that is absent gives a null string, so a comparison with expected text fails instead
    // of crashing.
    static QString textOf(const Record& r, const QString& field)
    {
        for (const FieldValuePtr& v : r.values())
            if (v->fieldUid() == field)
                return static_cast<const TextFieldValue&>(*v).text();
        return {};
    }

    // Members are destroyed in reverse order, so m_view goes before m_world and m_clock. Keep the
    // view below them, since its ports point into the world.
    async::FakeClock m_clock;
    FakeRecordWorld m_world;
    SchemaFieldPtr m_a;
    SchemaFieldPtr m_b;
    std::shared_ptr<RecordViewController> m_view;
    int m_closed = 0;
};

// The edits come at 0 and 100 ms. The second restarts the 300 ms wait, so the save is due at 400
// ms, not 300: nothing has been written at 399, and one write with both fields follows at 400.
TEST_F(RecordViewControllerTest, EditsWithinTheDelayBecomeOneSaveNamingOnlyTheEditedFields)
{
    RecordViewController& view = open(record());
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    m_clock.advance(100ms);
    view.handleFieldSaved(text(m_b, QStringLiteral("new b")));
    m_clock.advance(299ms);
    EXPECT_TRUE(m_world.saves.empty()) << "each edit restarts the wait";
    m_clock.advance(1ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    EXPECT_EQ(m_world.saves[0].fields, (QSet<QString>{QStringLiteral("fa"), QStringLiteral("fb")}));
    EXPECT_EQ(textOf(m_world.saves[0].record, QStringLiteral("fa")), QStringLiteral("new a"));
    EXPECT_EQ(textOf(m_world.saves[0].record, QStringLiteral("fb")), QStringLiteral("new b"));
    // Usage counts edits, not writes: two edits that share one save still give two lines.
    EXPECT_EQ(m_world.usage->lines().count(QStringLiteral("recordEdit")), 2);
}

// Holds the first write open while a second edit runs through its whole delay. Writes must not
// overlap, and the later one must not name fa again, since that field left with the first.
TEST_F(RecordViewControllerTest, AnEditDuringARunningWriteIsWrittenAfterItWithItsOwnFieldOnly)
{
    Completer<Record> held;
    int answered = 0;
    // Only the first call gets the held future; later ones are answered at once, so the second
    // write can end within the test.
    m_world.onSave = [&](Record r) { return answered++ == 0 ? held.future() : Future<Record>::ready(r); };
    RecordViewController& view = open(record());
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    view.handleFieldSaved(text(m_b, QStringLiteral("new b")));
    m_clock.advance(300ms);
    settle();
    EXPECT_EQ(m_world.saves.size(), 1u) << "the second write waits for the first";
    // The clock is not moved after this. The second edit's delay has already passed, so the end of
    // the first write alone must set off the next one.
    held.complete(record());
    settle();
    ASSERT_EQ(m_world.saves.size(), 2u);
    EXPECT_EQ(m_world.saves[1].fields, QSet<QString>{QStringLiteral("fb")});
    EXPECT_FALSE(view.saveRunning());
}

// Disposes 100 ms into the 300 ms delay and does not move the clock again, so the save has to come
// from dispose() and not from the timer.
TEST_F(RecordViewControllerTest, ClosingRightAfterAnEditStillWritesIt)
{
    RecordViewController& view = open(record());
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    m_clock.advance(100ms);
    view.dispose();
    // Taken before the reset so that the lifetime can be checked afterwards. From the reset on,
    // the reference view must not be used, as the controller may be gone once its last save ends.
    std::weak_ptr<RecordViewController> weak = m_view;
    m_view.reset();
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    EXPECT_EQ(m_world.saves[0].fields, QSet<QString>{QStringLiteral("fa")});
    EXPECT_TRUE(m_world.listeners.empty());
    EXPECT_TRUE(weak.expired()) << "nothing keeps the controller once its save ended";
}

// An edit is checked against the stored state before it is written. A pending decline, a soft
// delete or a missing record blocks it, except that a new record is expected to be missing.
TEST_F(RecordViewControllerTest, WritesOnlyWhatTheStoredStateAllows)
{
    struct Case
    {
        const char* name;
        std::optional<RecordReviewState> state;
        // Tells the two nullopt cases apart: a record opened as stored has vanished, while a new
        // one has simply not been written yet.
        bool isNew;
        bool written;
    };
    const RecordReviewState reviewed{QStringLiteral("c1"), {}, false, true, false};
    RecordReviewState declining = reviewed;
    declining.declining = true;
    RecordReviewState softDeleted = reviewed;
    softDeleted.softDeleted = true;
    const std::vector<Case> cases = {
        {"stored and reviewed", reviewed, false, true},
        {"decline pending", declining, false, false},
        {"soft-deleted", softDeleted, false, false},
        {"stored, then vanished", std::nullopt, false, false},
        {"new and never stored", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        // A world for each case keeps its saves from adding up with those of the case before.
        FakeRecordWorld world;
        world.state = c.state;
        RecordViewController::Options options;
        options.isNew = c.isNew;
        auto view = RecordViewController::create(world.ports(), record(), options);
        view->start();
        view->handleFieldSaved(text(m_a, QStringLiteral("x")));
        m_clock.advance(300ms);
        settle();
        EXPECT_EQ(world.saves.size(), c.written ? 1u : 0u) << c.name;
        // An edit that was not written may still be held at this point. Disposing and draining
        // here lets leftover work end before this case's world goes out of scope.
        view->dispose();
        settle();
    }
}

// The state stays nullopt throughout, so the two edits differ only in what the controller
// remembers. The first is written because the record is new; after that persisted() is true, and
// the same nullopt now means the record is gone.
TEST_F(RecordViewControllerTest, ANewRecordOnceStoredIsNotWrittenAgainAfterItVanished)
{
    m_world.state = std::nullopt;
    RecordViewController::Options options;
    options.isNew = true;
    RecordViewController& view = open(record(), options);
    view.handleFieldSaved(text(m_a, QStringLiteral("x")));
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    EXPECT_TRUE(view.persisted());
    view.handleFieldSaved(text(m_a, QStringLiteral("y")));
    m_clock.advance(300ms);
    settle();
    EXPECT_EQ(m_world.saves.size(), 1u);
    // Creation is counted with the first successful write and not again for the second edit.
    EXPECT_EQ(m_world.usage->lines().count(QStringLiteral("recordCreated")), 1);
    EXPECT_TRUE(m_world.usage->lines().contains(QStringLiteral("recordSaved manual")));
}

// The first attempt at 300 ms fails without a message, and the retry at 600 ms fails and shows
// one. Another second brings no attempt. Only a new edit starts the third write, which must still
// carry fa, or the user's first change would be lost.
TEST_F(RecordViewControllerTest, AFailedWriteKeepsItsFieldsRetriesOnceAndThenTellsTheUser)
{
    int failures = 2;
    m_world.onSave = [&](Record r) {
        // Counts down from 2, so attempts one and two fail and the third and later ones succeed.
        if (failures-- > 0)
            return Future<Record>::failed(std::make_exception_ptr(RecoverableError("disk full")));
        return Future<Record>::ready(r);
    };
    RecordViewController& view = open(record());
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    // The set is what the next write will name, so a field may leave it only when its write has
    // succeeded.
    EXPECT_EQ(view.editedFields(), QSet<QString>{QStringLiteral("fa")}) << "the failed field is kept";
    EXPECT_TRUE(m_world.errors.empty());
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 2u) << "retried once on the timer";
    EXPECT_EQ(m_world.errors, std::vector<QString>{QStringLiteral("common.error_occurred")});
    m_clock.advance(1000ms);
    settle();
    EXPECT_EQ(m_world.saves.size(), 2u) << "no further retry without an edit";
    view.handleFieldSaved(text(m_b, QStringLiteral("new b")));
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 3u);
    EXPECT_EQ(m_world.saves[2].fields, (QSet<QString>{QStringLiteral("fa"), QStringLiteral("fb")}))
        << "the next edit carries the field that failed";
    EXPECT_TRUE(view.editedFields().isEmpty());
}

// Accepting writes waiting edits first, without waiting for the timer: the clock is not moved
// here. If that write fails the acceptance is dropped, busy() is cleared and the view stays open,
// so that a second try can work.
TEST_F(RecordViewControllerTest, AnAcceptStopsWhenItsSaveFailedAndTheBannerWorksAgain)
{
    m_world.onSave = [](Record) { return Future<Record>::failed(std::make_exception_ptr(RecoverableError("offline"))); };
    RecordViewController& view = open(record(false));
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    async::detach(view.accept());
    settle();
    EXPECT_TRUE(m_world.accepts.empty()) << "not accepted without the edits on screen";
    EXPECT_FALSE(view.busy());
    EXPECT_FALSE(m_world.errors.empty());
    EXPECT_EQ(m_closed, 0);
    // Storage works from here on. No new edit is made, so the fa in the next save can only be the
    // one kept from the failed attempt.
    m_world.onSave = [](Record r) { return Future<Record>::ready(r); };
    async::detach(view.accept());
    settle();
    ASSERT_EQ(m_world.accepts.size(), 1u);
    EXPECT_EQ(m_world.saves.back().fields, QSet<QString>{QStringLiteral("fa")});
    EXPECT_EQ(m_world.accepts[0].source, QStringLiteral("single"));
    EXPECT_EQ(m_world.accepts[0].recordUids, QStringList{QStringLiteral("r1")});
    EXPECT_EQ(m_world.accepts[0].properties.value(QStringLiteral("fields_edited")).toInt(), 1)
        << "the draft's edit figures join the acceptance";
    EXPECT_NE(std::find(m_world.reported.begin(), m_world.reported.end(), QStringLiteral("saved r1 1")),
              m_world.reported.end())
        << "the stored edit is reported";
    // Only the presence of the key is checked, not its value.
    EXPECT_TRUE(m_world.accepts[0].properties.contains(QStringLiteral("review_ms")));
    EXPECT_EQ(m_closed, 1);
}

// One write is running and a second edit is waiting when the delete is confirmed. The delete must
// come after the running write, and the waiting edit must be dropped, because a later save would
// write a deleted record again.
TEST_F(RecordViewControllerTest, DeleteWaitsForTheRunningWriteAndNothingIsWrittenAfterIt)
{
    Completer<Record> held;
    m_world.onSave = [&](Record) { return held.future(); };
    RecordViewController& view = open(record());
    view.handleFieldSaved(text(m_a, QStringLiteral("new a")));
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    view.handleFieldSaved(text(m_b, QStringLiteral("dropped")));
    async::detach(view.deleteAnswered(true));
    settle();
    EXPECT_TRUE(m_world.deleted.empty()) << "the running write ends first";
    held.complete(record());
    settle();
    // Well past the delay of the fb edit, so a timer left running would show up as a second "save"
    // in the calls.
    m_clock.advance(1000ms);
    settle();
    EXPECT_EQ(m_world.calls, (std::vector<QString>{QStringLiteral("save"), QStringLiteral("delete")}));
    EXPECT_EQ(m_closed, 1);
    EXPECT_TRUE(m_world.usage->lines().contains(QStringLiteral("recordDeleted")));
}

// Answering no is counted as its own usage line, and the view stays open with the record
// untouched.
TEST_F(RecordViewControllerTest, ACancelledDeleteCountsAndLeavesTheRecord)
{
    RecordViewController& view = open(record());
    async::detach(view.deleteAnswered(false));
    settle();
    EXPECT_TRUE(m_world.deleted.empty());
    EXPECT_TRUE(m_world.usage->lines().contains(QStringLiteral("recordDeleteCancelled")));
    EXPECT_EQ(m_closed, 0);
}

// Unlike accepting, declining does not write waiting edits first, as the record may be about to
// go. Edits made before and during the question are both held, and a cancelled decline must let
// them out together in one save.
TEST_F(RecordViewControllerTest, EditsMadeWhileADeclineIsAskedAreWrittenOnceItIsCancelled)
{
    Completer<bool> reason;
    m_world.declineAnswer = [&] { return reason.future(); };
    RecordViewController& view = open(record(false));
    view.handleFieldSaved(text(m_a, QStringLiteral("before")));
    async::detach(view.decline());
    settle();
    ASSERT_EQ(m_world.declines.size(), 1u);
    view.handleFieldSaved(text(m_b, QStringLiteral("during")));
    // Lets the save delay run out while the decline is still open, to show that the timer alone
    // does not get the write through.
    m_clock.advance(300ms);
    settle();
    EXPECT_TRUE(m_world.saves.empty()) << "no write while the decline runs";
    reason.complete(false);
    settle();
    EXPECT_FALSE(view.busy());
    EXPECT_FALSE(view.declining());
    // Gives the held edits a further full delay after the cancel before the save is expected.
    m_clock.advance(300ms);
    settle();
    ASSERT_EQ(m_world.saves.size(), 1u);
    EXPECT_EQ(m_world.saves[0].fields, (QSet<QString>{QStringLiteral("fa"), QStringLiteral("fb")}));
    EXPECT_EQ(m_closed, 0);
}

// The second call comes before the queue is drained, so it meets a decision in progress and must
// neither reach the port nor close the view twice.
TEST_F(RecordViewControllerTest, ADeclinedDraftClosesTheView)
{
    RecordViewController& view = open(record(false));
    async::detach(view.decline());
    async::detach(view.decline());
    settle();
    EXPECT_EQ(m_world.declines.size(), 1u) << "a second decision while one runs is ignored";
    EXPECT_EQ(m_closed, 1);
    // Undecided drafts are counted when the view ends, so the missing line means something only
    // after dispose().
    view.dispose();
    EXPECT_FALSE(m_world.usage->lines().contains(QStringLiteral("draftLeftUndecided")));
}

// With a next draft the host continues to it, without one the view closes, and when nothing was
// accepted neither happens. The next draft has to be asked first, since accepting can change which
// drafts are left.
TEST_F(RecordViewControllerTest, AcceptingADraftContinuesToTheNextOrCloses)
{
    struct Case
    {
        const char* name;
        bool hasNext;
        bool accepted;
        int closed;
        int continued;
        // Stays true after a close or a continue, because this view is finished and must take no
        // further decision. Only the case in which nothing was accepted frees it.
        bool busyAfter;
    };
    const std::vector<Case> cases = {
        {"first of three", true, true, 0, 1, true},
        {"the last", false, true, 1, 0, true},
        {"nothing accepted", true, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        FakeRecordWorld world;
        world.acceptAnswer = [&] { return Future<bool>::ready(c.accepted); };
        int closed = 0;
        std::vector<QString> order;
        std::vector<QString> continued;
        RecordViewController::Options options;
        options.onClose = [&] { ++closed; };
        options.nextDraft = [&]() -> std::optional<Record> {
            order.push_back(QStringLiteral("nextDraft"));
            // Notes how many acceptances had been made when the question came. The expected "0"
            // proves the order, and the list's length of two proves that it was asked once.
            order.push_back(QString::number(world.accepts.size()));
            if (!c.hasNext)
                return std::nullopt;
            Record::Make next = recordData(QStringLiteral("r2"), QStringLiteral("c1"), QStringLiteral("org-1"));
            next.reviewed = false;
            return Record::make(next);
        };
        options.onContinue = [&](Record r) { continued.push_back(r.uid()); };
        auto view = RecordViewController::create(world.ports(), record(false), options);
        view->start();
        async::detach(view->accept());
        settle();
        EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("nextDraft"), QStringLiteral("0")}))
            << c.name << ": the next draft is asked before anything is accepted";
        EXPECT_EQ(closed, c.closed) << c.name;
        EXPECT_EQ(int(continued.size()), c.continued) << c.name;
        EXPECT_EQ(view->busy(), c.busyAfter) << c.name;
        view->dispose();
    }
}

// Types an edit while a decision is open and lets the decision end before the save delay has
// passed. Closing must still write it after an acceptance, but not after a decline, where the
// record went away.
TEST_F(RecordViewControllerTest, AnEditTypedWhileADecisionRunsIsWrittenWhenTheViewClosesUnlessTheRecordWentAway)
{
    struct Case
    {
        const char* name;
        // Accepting a change is tried on a reviewed record, the other two decisions on a draft.
        bool reviewed;
        //! The decision: accept the draft, accept a change, or decline the draft.
        const char* decision;
        bool written;
    };
    const std::vector<Case> cases = {
        {"accepted draft", false, "accept", true},
        {"accepted change, closing after review", true, "acceptChange", true},
        {"declined draft", false, "decline", false},
    };
    for (const Case& c : cases) {
        FakeRecordWorld world;
        // One Completer can serve both ports because each case makes a single decision.
        Completer<bool> answer;
        world.acceptAnswer = [&] { return answer.future(); };
        world.declineAnswer = [&] { return answer.future(); };
        int closed = 0;
        RecordViewController::Options options;
        options.onClose = [&] { ++closed; };
        // Accepting a change leaves the view open unless the host asks for this, and the test
        // needs each case to close.
        options.closeAfterReview = true;
        auto view = RecordViewController::create(world.ports(), record(c.reviewed), options);
        view->start();
        if (QLatin1String(c.decision) == QLatin1String("accept"))
            async::detach(view->accept());
        else if (QLatin1String(c.decision) == QLatin1String("acceptChange"))
            async::detach(view->acceptChange(QStringLiteral("ch1"), std::nullopt, false));
        else
            async::detach(view->decline());
        // Lets the decision reach its port before the edit is typed; otherwise the edit could
        // count as one made beforehand.
        settle();
        // Typed while the decision is asked, less than the save delay before it ends.
        view->handleFieldSaved(text(m_a, QStringLiteral("typed late")));
        answer.complete(true);
        settle();
        EXPECT_EQ(closed, 1) << c.name;
        view->dispose();
        m_clock.advance(1000ms);
        settle();
        // Looks for the typed text as well as the field, so a save of fa with its old value would
        // not pass.
        const bool written = std::any_of(world.saves.begin(), world.saves.end(), [&](const FakeRecordWorld::Save& s) {
            return s.fields.contains(QStringLiteral("fa")) && textOf(s.record, QStringLiteral("fa")) == "typed late";
        });
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// Edits to a proposed change must be stored before it is accepted. When storing them answers false
// the acceptance is not made at all, so the change cannot go through without the user's version.
TEST_F(RecordViewControllerTest, AcceptingAChangeSavesTheUsersEditsFirstOnlyWhenThereAreAny)
{
    struct Case
    {
        const char* name;
        bool edited;
        bool editsStored;
        std::vector<QString> calls;
        // Whether the changeAccepted report is expected. It needs edits that were stored and then
        // accepted, so plain acceptance and failed storing both give no report.
        bool rejectedReported;
    };
    const std::vector<Case> cases = {
        {"without edits", false, true, {QStringLiteral("acceptAll")}, false},
        {"with edits", true, true, {QStringLiteral("saveEdits"), QStringLiteral("acceptAll")}, true},
        {"edits not stored", true, false, {QStringLiteral("saveEdits")}, false},
    };
    for (const Case& c : cases) {
        FakeRecordWorld world;
        world.saveEditsAnswer = [&] { return Future<bool>::ready(c.editsStored); };
        world.visible = record();
        auto view = RecordViewController::create(world.ports(), record(), {});
        view->start();
        std::optional<extraction::AiRecordChange> edits;
        if (c.edited) {
            extraction::AiRecordChange::Make change;
            change.uid = QStringLiteral("ch1");
            change.recordUid = record().uid();
            edits = extraction::AiRecordChange(std::move(change));
        }
        // The change as it was proposed. It has the same uid as the edited one, which is why the
        // expected report reads "change ch1 as ch1".
        extraction::AiRecordChange::Make drafted;
        drafted.uid = QStringLiteral("ch1");
        drafted.recordUid = record().uid();
        async::detach(view->acceptChange(QStringLiteral("ch1"), edits, true,
                                         std::make_shared<const extraction::AiRecordChange>(std::move(drafted))));
        settle();
        EXPECT_EQ(world.calls, c.calls) << c.name;
        EXPECT_EQ(std::count(world.reported.begin(), world.reported.end(), QStringLiteral("change ch1 as ch1")),
                  c.rejectedReported ? 1 : 0)
            << c.name;
        // Passes over the case where the edits were not stored, in which the list is empty and its
        // first entry may not be read.
        if (!world.accepts.empty()) {
            EXPECT_EQ(world.accepts[0].changeUids, QStringList{QStringLiteral("ch1")});
            EXPECT_TRUE(world.accepts[0].recordUids.isEmpty());
            // The true given as third argument of acceptChange comes back out as this property.
            EXPECT_TRUE(world.accepts[0].properties.value(QStringLiteral("stale")).toBool());
        }
        EXPECT_FALSE(view->busy()) << c.name << ": cleared on every way out";
        view->dispose();
    }
}

// Runs the same decline with the option off and on. The request names the change in both, and only
// the option decides whether the view closes.
TEST_F(RecordViewControllerTest, ADeclinedChangeClosesOnlyWhenTheHostAskedForIt)
{
    for (const bool closeAfterReview : {false, true}) {
        FakeRecordWorld world;
        int closed = 0;
        RecordViewController::Options options;
        options.closeAfterReview = closeAfterReview;
        options.onClose = [&] { ++closed; };
        auto view = RecordViewController::create(world.ports(), record(), options);
        view->start();
        async::detach(view->declineChange(QStringLiteral("ch1")));
        settle();
        ASSERT_EQ(world.declines.size(), 1u);
        EXPECT_EQ(world.declines[0].changeUids, QStringList{QStringLiteral("ch1")});
        EXPECT_EQ(closed, closeAfterReview ? 1 : 0);
        view->dispose();
    }
}

// A failed future from the review ports must end in one shown error, with busy() cleared, and not
// escape or lock the view. The four actions give exactly four errors, although the last two are
// started without a drain between them.
TEST_F(RecordViewControllerTest, AFailingReviewActionIsCaughtShownAndLeavesTheBannerUsable)
{
    const auto throwing = [] { return Future<bool>::failed(std::make_exception_ptr(StateError("review down"))); };
    m_world.acceptAnswer = throwing;
    m_world.declineAnswer = throwing;
    RecordViewController& view = open(record(false));
    async::detach(view.accept());
    settle();
    EXPECT_FALSE(view.busy());
    async::detach(view.decline());
    settle();
    EXPECT_FALSE(view.busy());
    EXPECT_FALSE(view.declining());
    async::detach(view.acceptChange(QStringLiteral("ch1"), std::nullopt, false));
    async::detach(view.declineChange(QStringLiteral("ch1")));
    settle();
    EXPECT_EQ(m_world.errors.size(), 4u);
    EXPECT_EQ(m_closed, 0);
    // Saving has to work too: a leftover busy or declining flag would hold this edit back as it
    // does while a decline runs.
    view.handleFieldSaved(text(m_a, QStringLiteral("still editable")));
    m_clock.advance(300ms);
    settle();
    EXPECT_EQ(m_world.saves.size(), 1u);
}

// The clock is not moved, so in the edited case the record is first written when dispose() lets
// the waiting edit out. That write makes the difference between recordCreated and
// recordAddAbandoned.
TEST_F(RecordViewControllerTest, TheEndOfTheViewCountsWhatWasLeft)
{
    struct Case
    {
        const char* name;
        bool isNew;
        bool reviewed;
        bool edit;
        bool accept;
        QStringList expected;
        // Lines that must not appear. They matter as much as the expected ones, since an abandoned
        // or undecided line beside a finished action would count the same view twice.
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"new and unedited", true, true, false, false, {QStringLiteral("recordAddAbandoned")}, {}},
        {"new and edited", true, true, true, false, {QStringLiteral("recordCreated")},
         {QStringLiteral("recordAddAbandoned")}},
        {"undecided draft", false, false, false, false,
         {QStringLiteral("draftOpened"), QStringLiteral("draftLeftUndecided")}, {}},
        {"accepted draft", false, false, false, true, {QStringLiteral("draftOpened")},
         {QStringLiteral("draftLeftUndecided")}},
        {"reviewed record", false, true, false, false,
         {QStringLiteral("recordOpen"), QStringLiteral("recordOpenedDistinct r1")},
         {QStringLiteral("draftLeftUndecided")}},
    };
    for (const Case& c : cases) {
        FakeRecordWorld world;
        world.state = std::nullopt;
        RecordViewController::Options options;
        options.isNew = c.isNew;
        auto view = RecordViewController::create(world.ports(), record(c.reviewed), options);
        view->start();
        if (c.edit)
            view->handleFieldSaved(text(m_a, QStringLiteral("x")));
        if (c.accept)
            async::detach(view->accept());
        settle();
        // The drain after this is needed before reading the usage, because the save started by
        // closing ends only there.
        view->dispose();
        settle();
        for (const QString& line : c.expected)
            EXPECT_TRUE(world.usage->lines().contains(line)) << c.name << ": " << line.toStdString();
        for (const QString& line : c.absent)
            EXPECT_FALSE(world.usage->lines().contains(line)) << c.name << ": " << line.toStdString();
    }
}

// Taking over a newer copy while an edit waits would wipe what the user typed. The first change is
// therefore passed over, the one after the save replaces the record, and the last one finds
// nothing visible and closes the view.
TEST_F(RecordViewControllerTest, ANewerStoredCopyReplacesTheRecordOnlyWhileNoEditWaits)
{
    RecordViewController& view = open(record());
    Record::Make newer = record().data();
    // Holds fa only, so a wrong early replacement would show at once: fb would then read as empty
    // instead of "mine".
    newer.values = {text(m_a, QStringLiteral("attached elsewhere"))};
    m_world.visible = Record::make(newer);
    view.handleFieldSaved(text(m_b, QStringLiteral("mine")));
    // Rests on open() having registered a listener; with an empty map begin() could not be
    // followed.
    m_world.listeners.begin()->second();
    settle();
    EXPECT_EQ(textOf(view.record(), QStringLiteral("fb")), QStringLiteral("mine")) << "an edit waits";
    m_clock.advance(300ms);
    settle();
    m_world.listeners.begin()->second();
    settle();
    EXPECT_EQ(textOf(view.record(), QStringLiteral("fa")), QStringLiteral("attached elsewhere"));
    m_world.visible = std::nullopt;
    m_world.listeners.begin()->second();
    settle();
    EXPECT_EQ(m_closed, 1) << "a stored record that can no longer be seen closes the view";
}

// Compares the whole printed form, so a flag that is added, renamed or moved breaks this test
// along with any changed value.
TEST(RecordReviewModeTest, TwoValuesByReviewState)
{
    EXPECT_EQ(RecordReviewMode::reviewed.toString(),
              QStringLiteral("RecordReviewMode(showBanner: false, showShare: true, showDelete: true, countAsDraft: "
                             "false, showSourceChats: false)"));
    EXPECT_EQ(RecordReviewMode::draft.toString(),
              QStringLiteral("RecordReviewMode(showBanner: true, showShare: false, showDelete: false, countAsDraft: "
                             "true, showSourceChats: true)"));
    EXPECT_FALSE(RecordReviewMode::draft == RecordReviewMode::reviewed);
}

// Checks that the record id comes first and the chats second, and that counts of rooms and
// messages follow different rules. The size is compared with buildList() because moving the chats
// up must not lose an entry.
TEST(RecordFieldRowTest, TheChatsStandSecondAndTheirPillsCountRoomsAndMessages)
{
    const Collection collection = makeCollection(QStringLiteral("c1"), QStringLiteral("org-1"),
                                                 {textField(QStringLiteral("fa")), textField(QStringLiteral("fb"))});
    const std::vector<CollectionFieldItem> order = RecordFieldRow::fieldOrder(collection);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0].systemField(), std::optional(SystemField::recordId));
    EXPECT_EQ(order[1].systemField(), std::optional(SystemField::chats));
    EXPECT_EQ(order.size(), CollectionFieldItem::buildList(collection).size()) << "no field is hidden";

    // Stands in for translation: it gives the key, then a space and the arguments if there are
    // any. The chosen plural key and its number can so be read from one string.
    const RecordFieldRow::Text text = [](const QString& key, const QStringList& args) {
        return args.isEmpty() ? key : key + QLatin1Char(' ') + args.join(QLatin1Char(','));
    };
    // Makes one chat entry for each name given, and a name may come twice. The running number
    // keeps the event ids apart, so two entries in one room are still two messages.
    const auto withChats = [](std::vector<QString> rooms) {
        Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
        int event = 0;
        for (const QString& room : rooms)
            make.chats.push_back({room, QStringLiteral("$e") + QString::number(event++), QStringLiteral("u1"), {}, {}});
        return Record::make(make);
    };
    // Rooms !a, !b and !a again: two different rooms but three messages, so counting entries for
    // the rooms would give 3 and fail.
    const Record three = withChats({QStringLiteral("!a"), QStringLiteral("!b"), QStringLiteral("!a")});
    EXPECT_EQ(RecordFieldRow::roomsCount(three, text), QStringLiteral("collections.record_chats.rooms_count_multiple 2"));
    EXPECT_EQ(RecordFieldRow::messagesCount(three, text),
              QStringLiteral("collections.record_chats.messages_count_multiple 3"));
    // A count of one picks the single key, which gets no argument, so the expected text ends
    // without a number.
    const Record one = withChats({QStringLiteral("!a")});
    EXPECT_EQ(RecordFieldRow::roomsCount(one, text), QStringLiteral("collections.record_chats.rooms_count_single"));
    EXPECT_EQ(RecordFieldRow::messagesCount(one, text), QStringLiteral("collections.record_chats.messages_count_single"));
}

} // namespace record_view_controller_test
} // namespace pellum::test
