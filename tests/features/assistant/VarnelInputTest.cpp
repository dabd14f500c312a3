// The assistant's input over its host: the keys (Enter sends, Shift+Enter breaks the line,
// the keypad's Enter and an input method's Enter do not send), the send/stop button's four
// states, the draft kept by the controller and cleared only once it has taken the text, and
// the chat picker's search, pages, stale answers and ticks over a fake chat service.
#include "features/assistant/state/VarnelInputKeys.h"
#include "features/assistant/state/VarnelRoomPickerState.h"
#include "services/chat/models/ChatEvent.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace pellum::assistant::test {
namespace varnel_input_test {

using namespace assistant_host_fixture;
using Action = VarnelKeyOutcome::Action;

// Runs a table of key presses through varnelInputKey, which takes a draft and returns an action
// with the draft to keep. In the send and pass rows the draft must come back exactly as given, so
// a caller can store the returned draft without looking at the action first.
TEST(VarnelInputKeys, EnterSendsAndShiftEnterPutsOneLineBreakInPlaceOfTheSelection)
{
    struct Case
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        // Set while an input method still has unfinished text. Enter then belongs to the input
        // method, so the row expects pass although no modifier is held.
        bool composing;
        VarnelDraft draft;
        Action action;
        VarnelDraft after;
    };
    // The selection runs from position 1 up to, but not including, 4, which is "bcd". Shift+Enter
    // cuts those three characters and puts one line break at 1, giving "a\nef". Both ends then
    // stand at 2, just behind the break.
    const VarnelDraft abcdef{QStringLiteral("abcdef"), 1, 4};
    // Qt reports the main Enter as Key_Return and the keypad's as Key_Enter, and the rows rely on
    // that difference. A selection of -1, -1 gives no place for a break: the key still counts as
    // handled, but the text and both positions stay as they were.
    const std::vector<Case> cases{
        {"Enter", Qt::Key_Return, Qt::NoModifier, false, false, abcdef, Action::send, abcdef},
        {"Enter with Control", Qt::Key_Return, Qt::ControlModifier, false, false, abcdef, Action::send, abcdef},
        {"Shift+Enter over three characters", Qt::Key_Return, Qt::ShiftModifier, false, false, abcdef, Action::handled,
         {QStringLiteral("a\nef"), 2, 2}},
        {"Shift+Enter at a caret", Qt::Key_Return, Qt::ShiftModifier, false, false, {QStringLiteral("ab"), 2, 2},
         Action::handled, {QStringLiteral("ab\n"), 3, 3}},
        {"Shift+Enter without a selection", Qt::Key_Return, Qt::ShiftModifier, false, false, {QStringLiteral("ab"), -1, -1},
         Action::handled, {QStringLiteral("ab"), -1, -1}},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, false, false, abcdef, Action::pass, abcdef},
        {"Enter while an input method composes", Qt::Key_Return, Qt::NoModifier, false, true, abcdef, Action::pass, abcdef},
        {"a repeated Enter", Qt::Key_Return, Qt::NoModifier, true, false, abcdef, Action::pass, abcdef},
        {"another key", Qt::Key_A, Qt::NoModifier, false, false, abcdef, Action::pass, abcdef},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the expectations below are the same lines for
        // the whole table.
        SCOPED_TRACE(c.what);
        const VarnelKeyOutcome outcome = varnelInputKey(c.key, c.modifiers, c.autoRepeat, c.composing, c.draft);
        EXPECT_EQ(outcome.action, c.action);
        EXPECT_EQ(outcome.draft, c.after);
    }
}

// Builds an event for attaching to the conversation. Room, sender and text are fixed, so the
// content type is what decides how the attachment is treated.
chat::ChatEvent attachedOf(const char* id, chat::ChatContentType type)
{
    chat::ChatEvent::Fields f;
    f.id = QString::fromLatin1(id);
    f.roomId = QStringLiteral("!r:x");
    f.senderId = QStringLiteral("@ann:x");
    f.content = QStringLiteral("hello");
    f.contentType = type;
    return chat::ChatEvent(std::move(f));
}

// Follows one turn from the draft to its end. A call recorded in h.calls stays open until the test
// answers it, so the test decides how long the turn runs.
TEST_F(AssistantHostTest, EnterSendsTheDraftAndTheDraftIsClearedOnceTaken)
{
    host->setDraft(QStringLiteral("  What is the rent?  "), 20, 20);
    EXPECT_EQ(host->sendButton(), QStringLiteral("send"));
    EXPECT_FALSE(host->showSuggestions()) << "a draft hides the suggestions";
    // True means that the host has taken the key, not that something was sent: it is also expected
    // below while a turn runs, and in another test for a draft of spaces.
    EXPECT_TRUE(host->handleKey(Qt::Key_Return, Qt::NoModifier, false, false));
    // The call is made some time after the key, so the event loop has to run until it appears.
    // This is an ASSERT because h.calls[0] is read next and must exist.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    // Looks for the text inside the last message instead of comparing the whole, so neither the
    // spaces around the draft nor other content in that message matters here.
    EXPECT_NE(dorvik::varnel::test::textOf(h.calls[0]->conversation->messages.back()).find("What is the rent?"),
              std::string::npos);
    EXPECT_TRUE(host->draftText().isEmpty());
    EXPECT_EQ(host->sendButton(), QStringLiteral("stop"));

    // While the turn runs Enter sends nothing and the draft stays.
    host->setDraft(QStringLiteral("And the deposit?"), 3, 3);
    EXPECT_TRUE(host->handleKey(Qt::Key_Return, Qt::NoModifier, false, false));
    // Gives a wrongly started second call time to show up before the calls are counted. Without it
    // the count would still be 1 even if Enter had sent.
    settle();
    EXPECT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(host->draftText(), QStringLiteral("And the deposit?"));

    // Stop: a disabled stop until the turn has ended, then send.
    host->pressSendButton();
    EXPECT_EQ(host->sendButton(), QStringLiteral("stopping"));
    // Pressing again while the turn is stopping must have no effect. In particular it must not
    // send the draft that is still waiting in the field.
    host->pressSendButton();
    // The turn ends once the open call has been answered. The button then goes back to send rather
    // than sendDisabled, because "And the deposit?" is still in the draft.
    h.calls[0]->answer("stopped");
    settle();
    host->refresh();
    EXPECT_EQ(host->sendButton(), QStringLiteral("send"));
}

TEST_F(AssistantHostTest, ARefusedConsentLeavesTheDraftAsTyped)
{
    // With the terms not accepted, sending first asks for consent, and termsAnswer is the reply
    // the fixture gives. Here the reply is no, so the send ends before a call is made.
    h.termsAccepted = false;
    h.termsAnswer = false;
    host->setDraft(QStringLiteral("Who is Maria?"), 13, 13);
    host->sendDraft();
    settle();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(host->draftText(), QStringLiteral("Who is Maria?"));
    // The text has 13 characters, so the caret stood at its end. The refusal has to keep the caret
    // as well as the text.
    EXPECT_EQ(controller->inputSelection(), std::make_pair(13, 13));

    // The same draft is sent again without being set anew, so this also proves that the refusal
    // left it ready to send.
    h.termsAnswer = true;
    host->sendDraft();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    EXPECT_TRUE(host->draftText().isEmpty()) << "taken, so cleared";
}

TEST_F(AssistantHostTest, TheSendButtonFollowsTheDraftAndTheAttachedMessages)
{
    // Only spaces, nothing attached: nothing to send, and the chips stay hidden.
    host->setDraft(QStringLiteral("   "), 3, 3);
    EXPECT_EQ(host->sendButton(), QStringLiteral("sendDisabled"));
    EXPECT_FALSE(host->showSuggestions());
    // The key is taken although there is nothing to send. A line break added to the spaces would
    // show in the draft check below.
    EXPECT_TRUE(host->handleKey(Qt::Key_Return, Qt::NoModifier, false, false));
    settle();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(host->draftText(), QStringLiteral("   "));

    host->setDraft(QString(), 0, 0);
    EXPECT_TRUE(host->showSuggestions()) << "a fresh conversation with an empty draft";

    // A sticker has no card, yet it enables the button; the send hands over an empty text.
    controller->reactions().attachEvents({attachedOf("$s", chat::ChatContentType::sticker)});
    // The event was attached through the controller and not through the host, so the host is told
    // to read the controller's state again before its button and cards are checked.
    host->refresh();
    EXPECT_TRUE(host->attachedCards().isEmpty());
    EXPECT_EQ(host->sendButton(), QStringLiteral("send"));
    EXPECT_FALSE(host->showSuggestions()) << "something is attached";
    host->pressSendButton();
    // A call appears although the draft is empty: the attached sticker alone is enough to start a
    // turn.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
}

TEST_F(AssistantHostTest, TheDraftOutlivesTheViewAndANewChat)
{
    // Uses a range, 4 to 9, instead of a caret, so that a mix-up or loss of either end would show
    // after the view has gone and a new chat has begun.
    host->setDraft(QStringLiteral("half a thought"), 4, 9);
    host->viewMounted(true);
    host->viewMounted(false);
    // A new chat starts another conversation, but the draft belongs to the controller and is
    // carried over with its selection.
    host->newChat();
    EXPECT_EQ(host->draftText(), QStringLiteral("half a thought"));
    EXPECT_EQ(host->draftSelectionStart(), 4);
    EXPECT_EQ(host->draftSelectionEnd(), 9);

    host->fillDraft(QStringLiteral("Organise my chats"));
    EXPECT_EQ(host->draftText(), QStringLiteral("Organise my chats"));
    // "Organise my chats" has 17 characters, so 17 is the position behind the last one. The old
    // range 4 to 9 must not survive the new text.
    EXPECT_EQ(host->draftSelectionStart(), 17) << "the caret at the end";
}

TEST_F(AssistantHostTest, TheInputViewSendsWithEnterAndBreaksTheLineWithShiftEnter)
{
    ::pellum::test::ScopedTheme theme;
    // Locals are destroyed in reverse order, so the root object goes first, then the component,
    // the engine and the theme. Keep the declarations in this order, or QML objects could outlive
    // what they use.
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to be set before the component is created, because the binding "host: testHost" is
    // evaluated during creation.
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 300
    visible: true
    color: Theme.colors.pageBackground
    VarnelInputField {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        host: testHost
    }
}
)",
                      QUrl(QStringLiteral("qrc:/input-field-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    QQuickItem* input = ::pellum::test::findItem(content, QStringLiteral("assistantInput"));
    ASSERT_TRUE(input);
    // Looks the button up anew at each use. The send button is not visible while a turn runs and
    // the stop button stands in its place, so a pointer kept from the start could be out of date.
    const auto button = [&] { return ::pellum::test::findVisibleItem(content, QStringLiteral("assistantSend")); };
    ASSERT_TRUE(button());
    EXPECT_TRUE(button()->property("disabled").toBool()) << "nothing to send";
    EXPECT_TRUE(::pellum::test::findVisibleItem(content, QStringLiteral("varnelSuggestionChips")) == nullptr)
        << "no suggestion source given";

    // Key clicks go to the window and from there to the item with active focus. Both calls must
    // come before the first click, or the letters would not reach the field.
    window->requestActivate();
    input->forceActiveFocus();
    for (const char c : {'a', 'b', 'c'})
        QTest::keyClick(window, c);
    settle();
    EXPECT_EQ(host->draftText(), QStringLiteral("abc"));
    EXPECT_FALSE(button()->property("disabled").toBool());

    QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
    // The letter after the break shows where the caret ended up: "abc\nd" comes out only if it
    // moved behind the new line break.
    QTest::keyClick(window, 'd');
    settle();
    EXPECT_EQ(host->draftText(), QStringLiteral("abc\nd"));
    // The controller's draft and the field's text are two copies of the same text, and the edit
    // made by the host has to arrive in both.
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("abc\nd"));

    // The keypad's Enter breaks the line as ordinary editing does; it does not send.
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_TRUE(h.calls.empty());

    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    settle();
    EXPECT_TRUE(input->property("text").toString().isEmpty()) << "the field shows the cleared draft";
    EXPECT_TRUE(::pellum::test::findVisibleItem(content, QStringLiteral("assistantStop")));
    // Answering the call ends the turn, and with that the send button becomes visible again.
    h.calls[0]->answer("Noted.");
    settle();
    EXPECT_TRUE(spinUntil([&] { return button() != nullptr; }));
}

//! The chat service's room search, rooms and counts, answered when the test says.
struct FakeRooms
{
    // Searches answer in this order. The picker starts its first search by itself, so the tests
    // fill the list before they build a picker.
    std::vector<chat::ChatRoom> rooms;
    // The query and the open answer of each search, in the order asked. Index 0 is the picker's
    // own first search, and later ones can be answered in whatever order a test needs.
    std::vector<std::pair<QString, Completer<std::vector<QString>>>> searches;
    // The ids of each page read, which lets a test check both how many reads were made and how
    // large they were.
    std::vector<QSet<QString>> pages;
    QHash<QString, std::int64_t> counts;
    // Read at the moment of a search, so a test can switch it off after the picker has loaded its
    // first rows.
    bool answerSearchesAtOnce = true;

    // The functions keep a pointer to this object, so it has to stay in place and outlive the
    // picker. The tests declare it before the picker for that reason.
    VarnelRoomPickerState::Ports ports()
    {
        VarnelRoomPickerState::Ports p;
        p.searchRoomIds = [this](QString query) {
            searches.emplace_back(query, Completer<std::vector<QString>>());
            // The entry is stored first because answer finds the query and the completer by index.
            // Nobody holds the future yet, so answering cannot set off another search and back()
            // below is still this one.
            if (answerSearchesAtOnce)
                answer(searches.size() - 1);
            return searches.back().second.future();
        };
        p.fetchRoomsByIds = [this](QSet<QString> ids) {
            pages.push_back(ids);
            // A map sorted by id, in which "!r10:x" comes before "!r2:x". The picker therefore has
            // to take the order of its rows from the search and not from this result.
            std::map<QString, chat::ChatRoom> out;
            for (const chat::ChatRoom& room : rooms)
                if (ids.contains(room.id()))
                    out.emplace(room.id(), room);
            return Future<std::map<QString, chat::ChatRoom>>::ready(std::move(out));
        };
        p.fetchMessageCounts = [this](QSet<QString>) { return Future<QHash<QString, std::int64_t>>::ready(counts); };
        // The texts give back their key, with "#" and the count or "=" and the arguments behind
        // it, so an expectation shows which text was chosen and with what values.
        p.texts.text = [](const QString& key) { return key; };
        p.texts.plural = [](const QString& key, qint64 count) { return key + QLatin1Char('#') + QString::number(count); };
        p.texts.pluralWith = [](const QString& key, qint64, const QStringList& args) { return key + QLatin1Char('=') + args.join(','); };
        // German groups thousands with a point, so 1234 has to appear as 1.234. That proves the
        // number was formatted with this locale.
        p.locale = QLocale(QLocale::German);
        return p;
    }
    //! Answers search \a index with the rooms whose name holds its text.
    void answer(std::size_t index)
    {
        std::vector<QString> ids;
        for (const chat::ChatRoom& room : rooms)
            if (room.displayName().contains(searches[index].first, Qt::CaseInsensitive))
                ids.push_back(room.id());
        searches[index].second.complete(std::move(ids));
    }
};

std::vector<chat::ChatRoom> numberedRooms(int count)
{
    std::vector<chat::ChatRoom> out;
    for (int i = 0; i < count; ++i) {
        // The id and name are kept in locals because roomNamed receives pointers into them, which
        // have to stay valid during the call.
        const QByteArray id = "!r" + QByteArray::number(i) + ":x";
        const QByteArray name = "Chat " + QByteArray::number(i);
        out.push_back(roomNamed(id.constData(), name.constData()));
    }
    return out;
}

QStringList idsOf(const QList<VarnelPickerRow>& rows)
{
    QStringList out;
    for (const VarnelPickerRow& row : rows)
        out << row.roomId;
    return out;
}

// With 45 rooms the pages are 20, 20 and 5. The first comes without being asked for, the second by
// scrolling and the third by a direct call.
TEST(VarnelRoomPicker, LoadsPagesOfTwentyAsTheListNearsItsEnd)
{
    FakeRooms fake;
    fake.rooms = numberedRooms(45);
    VarnelRoomPickerState picker(fake.ports(), {}, [](auto) {});
    settle();
    EXPECT_EQ(picker.rows().size(), 20);
    EXPECT_TRUE(picker.hasMore());
    picker.scrolled(100, 1000);
    settle();
    EXPECT_EQ(picker.rows().size(), 20) << "far from the end: nothing more";
    picker.scrolled(950, 1000);
    settle();
    EXPECT_EQ(picker.rows().size(), 40);
    picker.loadMore();
    settle();
    EXPECT_EQ(picker.rows().size(), 45);
    EXPECT_FALSE(picker.hasMore());
    // Nothing is left to load, so this call must not read a page. The count of three below would
    // be four otherwise.
    picker.loadMore();
    settle();
    ASSERT_EQ(fake.pages.size(), 3u);
    EXPECT_EQ(fake.pages[0].size(), 20);
    EXPECT_EQ(fake.pages[2].size(), 5);
}

TEST(VarnelRoomPicker, OnlyTheLatestSearchIsShown)
{
    FakeRooms fake;
    fake.rooms = {roomNamed("!a:x", "Anna"), roomNamed("!b:x", "Andrew"), roomNamed("!c:x", "Carl")};
    VarnelRoomPickerState picker(fake.ports(), {}, [](auto) {});
    settle();
    ASSERT_EQ(picker.rows().size(), 3);
    // Switched off only after the first load, so search 0 is already answered and the three
    // queries below stay open as searches 1 to 3.
    fake.answerSearchesAtOnce = false;
    picker.setQuery(QStringLiteral("a"));
    picker.setQuery(QStringLiteral("an"));
    picker.setQuery(QStringLiteral("ann"));
    ASSERT_EQ(fake.searches.size(), 4u) << "one search per change";
    fake.answer(3);
    settle();
    EXPECT_EQ(idsOf(picker.rows()), QStringList{QStringLiteral("!a:x")});
    // The older answers come late and change nothing.
    fake.answer(1);
    fake.answer(2);
    // Lets the late answers arrive before the rows are checked. If they were accepted, "a" would
    // bring back three rooms and "an" both Anna and Andrew, so a mistake would show as extra rows.
    settle();
    EXPECT_EQ(idsOf(picker.rows()), QStringList{QStringLiteral("!a:x")});

    // No match: the searching state, then the empty list.
    picker.setQuery(QStringLiteral("zed"));
    EXPECT_TRUE(picker.searching());
    EXPECT_EQ(picker.rows().size(), 1) << "the previous rows stay until the answer";
    fake.answer(4);
    settle();
    EXPECT_FALSE(picker.searching());
    EXPECT_TRUE(picker.rows().isEmpty());
}

TEST(VarnelRoomPicker, ListsTheGivenChatsFirstAndConfirmsInTickOrder)
{
    FakeRooms fake;
    fake.rooms = numberedRooms(5);
    fake.counts.insert(QStringLiteral("!r0:x"), 1234);
    std::optional<std::vector<chat::ChatRoom>> result;
    VarnelRoomPickerState::Options options;
    // Given as 3 then 1. The rows follow the search's order and show 1 before 3, while the
    // selection keeps the given order, which matters for the confirmed result below.
    options.initial = {fake.rooms[3], fake.rooms[1]};
    VarnelRoomPickerState picker(fake.ports(), options, [&](auto chosen) { result = std::move(chosen); });
    settle();
    EXPECT_EQ(idsOf(picker.rows()).mid(0, 3), (QStringList{"!r1:x", "!r3:x", "!r0:x"}))
        << "the given chats first, in the answer's order";
    EXPECT_TRUE(picker.rows()[0].chosen);
    EXPECT_EQ(picker.rows()[2].secondLine, QStringLiteral("varnel.chat_scope.message_count=1.234"));
    EXPECT_EQ(picker.confirmLabel(), QStringLiteral("varnel.chat_scope.picker_confirm#2"));

    // Tick, untick and tick again: to the end.
    picker.toggle(QStringLiteral("!r0:x"));
    picker.toggle(QStringLiteral("!r3:x"));
    picker.toggle(QStringLiteral("!r3:x"));
    // A chat ticked now is not moved up by a later search.
    picker.setQuery(QStringLiteral("Chat"));
    settle();
    // In the search's order !r0:x comes first, so it would head the list if a tick moved it up.
    // !r3:x keeps its place although it was unticked in between: being given at the start decides,
    // not the present tick.
    EXPECT_EQ(idsOf(picker.rows()).mid(0, 2), (QStringList{"!r1:x", "!r3:x"}));
    picker.confirm();
    ASSERT_TRUE(result);
    QStringList chosen;
    for (const chat::ChatRoom& room : *result)
        chosen << room.id();
    // The selection starts as 3, 1. Ticking 0 gives 3, 1, 0; unticking 3 leaves 1, 0; ticking it
    // again puts it last, so 1, 0, 3 is confirmed.
    EXPECT_EQ(chosen, (QStringList{"!r1:x", "!r0:x", "!r3:x"}));
}

TEST(VarnelRoomPicker, CannotBeConfirmedEmptyAndDismissingGivesNothing)
{
    FakeRooms fake;
    fake.rooms = numberedRooms(2);
    int calls = 0;
    // Starts with an empty list instead of no value, so the check after dismissing can tell that
    // nullopt really was handed over.
    std::optional<std::vector<chat::ChatRoom>> result = std::vector<chat::ChatRoom>{};
    VarnelRoomPickerState picker(fake.ports(), {}, [&](auto chosen) {
        ++calls;
        result = std::move(chosen);
    });
    settle();
    EXPECT_FALSE(picker.canConfirm());
    picker.confirm();
    EXPECT_EQ(calls, 0);
    picker.dismiss();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    picker.dismiss();
    EXPECT_EQ(calls, 1) << "it answers once";
}

// The numbers fit a popover 340 wide. From left to right it starts at the anchor's left, but no
// further right than 1000 - 8 - 340 = 652. From right to left it ends at the anchor's right, 632 -
// 340 = 292. The lower bound of 8 is applied last: in an overlay of 350 the right limit would be
// 2, and 8 wins.
TEST(VarnelRoomPicker, ThePopoverStaysEightInsideTheOverlay)
{
    EXPECT_EQ(VarnelRoomPickerState::leftFor(900, 932, 1000, false), 652);
    EXPECT_EQ(VarnelRoomPickerState::leftFor(100, 132, 1000, false), 100);
    EXPECT_EQ(VarnelRoomPickerState::leftFor(100, 132, 350, false), 8);
    EXPECT_EQ(VarnelRoomPickerState::leftFor(600, 632, 1000, true), 292) << "right to left: under the anchor's end";
    EXPECT_EQ(VarnelRoomPickerState::leftFor(0, 32, 1000, true), 8);
}

TEST_F(AssistantHostTest, TheContextPickerReplacesTheContextChatsWhenConfirmed)
{
    FakeRooms fake;
    fake.rooms = numberedRooms(4);
    AssistantHost::Ports ports;
    ports.controller = [this]() -> VarnelController& { return *controller; };
    ports.text = [](const QString& key) { return QStringLiteral("T:") + key; };
    ports.rooms = fake.ports();
    // A second host over the fixture's controller, this one with chat ports. What its picker
    // confirms is therefore read back from the shared controller.
    AssistantHost withRooms(ports);
    controller->reactions().setContextRooms({fake.rooms[2]});

    VarnelRoomPickerState* picker = withRooms.openContextPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(withRooms.contextPicker(), picker);
    settle();
    EXPECT_EQ(picker->confirmLabel(), QStringLiteral("T:common.add"));
    // The context chat !r2:x is ticked from the start and heads the list, although !r0:x comes
    // first in the search's answer.
    EXPECT_TRUE(picker->rows()[0].chosen);
    EXPECT_TRUE(picker->rows()[0].secondLine.isEmpty()) << "no counts";
    picker->toggle(QStringLiteral("!r0:x"));
    picker->confirm();
    ASSERT_EQ(controller->reactions().contextRooms().size(), 2u);
    EXPECT_EQ(controller->reactions().contextRooms()[0].id(), QStringLiteral("!r2:x"));
    EXPECT_EQ(controller->reactions().contextRooms()[1].id(), QStringLiteral("!r0:x"));
    // Confirming closes the picker and the host no longer gives it out, so the pointer taken above
    // is not used after this.
    EXPECT_EQ(withRooms.contextPicker(), nullptr);

    // Dismissed: the context chats stay.
    withRooms.openContextPicker()->dismiss();
    // Dismissing also calls back, but without a list. The host must not treat that as an empty
    // choice, which would clear both context chats.
    EXPECT_EQ(controller->reactions().contextRooms().size(), 2u);
}

} // namespace varnel_input_test
} // namespace pellum::assistant::test
