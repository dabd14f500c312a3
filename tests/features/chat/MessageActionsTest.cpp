// The message menu's rows, where it opens and what each row does, against a scripted chat
// backend, media store and save dialog; no screen is needed.
#include "features/chat/message_actions/MessageActionsController.h"
#include "features/chat/message_actions/MessageMenuEntries.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/MessageActions.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/features/chat/FakeSaveDialogs.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using chatui::MessageMenuAction;
namespace menu_entries = chatui::MessageMenuEntries;

namespace {

using MenuAct = MessageMenuAction;

// One group room is enough for all tests here: the cases differ in the message and its sender, not
// in the room.
chat::ChatRoom menuTestRoom()
{
    chat::ChatRoom::Fields f;
    f.type = QStringLiteral("group");
    return chat::ChatRoom(kRoom, std::move(f));
}

//! A message of \a type sent just now, with media for the media kinds.
chat::ChatEvent menuEvent(const QString& id, chat::ChatContentType type, const QString& sender,
                          chat::ChatSendStatus status = chat::ChatSendStatus::delivered, const QString& content = {},
                          std::optional<QString> fileName = std::nullopt)
{
    auto f = message(id, 0, sender, status).fields();
    // The age matters to the delete test, where an own message deleted 30 s after sending is also
    // counted as "quickDelete".
    f.serverTs = QDateTime::currentDateTimeUtc().addSecs(-30);
    f.contentType = type;
    // Tells null from empty. The default argument is null and keeps the text that message() gives,
    // whereas an empty but non-null string replaces it; that is how a test makes a message without
    // text.
    if (!content.isNull())
        f.content = content;
    if (type == chat::ChatContentType::image || type == chat::ChatContentType::video
        || type == chat::ChatContentType::file) {
        // Only these three kinds get a media address and info; text and encrypted events stay
        // without. The id loses its "$" to form the last part of the address.
        f.mediaUrl = QStringLiteral("mxc://x.org/") + id.mid(1);
        chat::ChatMediaInfo::Base base;
        // Without a name the info still exists but carries none, the case in which the save name
        // has to come from the body.
        base.fileName = std::move(fileName);
        if (type == chat::ChatContentType::image)
            f.mediaInfo = std::make_shared<chat::ChatImageInfo>(chat::ChatImageInfo::Fields{base, {}, {}, {}, {}});
        else if (type == chat::ChatContentType::video)
            f.mediaInfo = std::make_shared<chat::ChatVideoInfo>(chat::ChatVideoInfo::Fields{base, {}, {}, {}, {}, {}});
        else
            f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
    }
    return chat::ChatEvent(std::move(f));
}

// Keeps the rows' order, so comparing the result checks the sequence of the menu as well as its
// contents.
std::vector<MenuAct> menuActionsOf(const std::vector<chatui::MenuEntry>& rows)
{
    std::vector<MenuAct> out;
    for (const auto& r : rows)
        out.push_back(r.action);
    return out;
}

} // namespace

TEST(MessageMenuEntries, FollowTheMessagesActionsInTheMenusOrder)
{
    using T = chat::ChatContentType;
    const auto text = T::text;
    struct Case
    {
        const char* what;
        chat::ChatEvent event;
        bool phone;
        std::vector<MenuAct> rows;
        QString saveLabel;
    };
    // Each case gives the message, the layout and the exact rows expected. saveLabel stays empty
    // where there is no save row and is not looked at then. The pairs of wide and phone cases
    // differ only in the react row.
    const Case cases[] = {
        {"own text, wide", menuEvent("$t", text, kMe), false,
         {MenuAct::askAi, MenuAct::reply, MenuAct::react, MenuAct::copy, MenuAct::edit, MenuAct::forward, MenuAct::info, MenuAct::select, MenuAct::deleteMessage}, {}},
        {"own text, phone: no react row", menuEvent("$t", text, kMe), true,
         {MenuAct::askAi, MenuAct::reply, MenuAct::copy, MenuAct::edit, MenuAct::forward, MenuAct::info, MenuAct::select, MenuAct::deleteMessage}, {}},
        {"pending own text: copy only", menuEvent("$p", text, kMe, chat::ChatSendStatus::pending), false, {MenuAct::copy}, {}},
        {"failed own text: copy only", menuEvent("$f", text, kMe, chat::ChatSendStatus::failed), false, {MenuAct::copy}, {}},
        {"pending without text: nothing", menuEvent("$e", text, kMe, chat::ChatSendStatus::pending, QStringLiteral(" ")),
         false, {}, {}},
        {"undecryptable from another user: select", menuEvent("$x", T::encrypted, kAnn), false, {MenuAct::select}, {}},
        {"own undecryptable: select and delete", menuEvent("$y", T::encrypted, kMe), false, {MenuAct::select, MenuAct::deleteMessage}, {}},
        {"another user's image", menuEvent("$i", T::image, kAnn, chat::ChatSendStatus::delivered, QStringLiteral("cat.jpg")),
         false, {MenuAct::askAi, MenuAct::save, MenuAct::reply, MenuAct::react, MenuAct::copy, MenuAct::forward, MenuAct::select}, QStringLiteral("chat.save_image")},
        {"another user's image, phone",
         menuEvent("$i", T::image, kAnn, chat::ChatSendStatus::delivered, QStringLiteral("cat.jpg")), true,
         {MenuAct::askAi, MenuAct::save, MenuAct::reply, MenuAct::copy, MenuAct::forward, MenuAct::select}, QStringLiteral("chat.save_image")},
        {"video", menuEvent("$v", T::video, kAnn, chat::ChatSendStatus::delivered, QStringLiteral("clip.mp4")), false,
         {MenuAct::askAi, MenuAct::save, MenuAct::reply, MenuAct::react, MenuAct::copy, MenuAct::forward, MenuAct::select}, QStringLiteral("chat.save_video")},
        {"file", menuEvent("$d", T::file, kAnn, chat::ChatSendStatus::delivered, QStringLiteral("notes.pdf")), false,
         {MenuAct::askAi, MenuAct::save, MenuAct::reply, MenuAct::react, MenuAct::copy, MenuAct::forward, MenuAct::select}, QStringLiteral("chat.save_document")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows come about in two steps: MessageActions decides from the event, the room and
        // the user what is allowed, then entriesFor() orders it and drops what the layout does not
        // show.
        const auto actions = chat::MessageActions::of(c.event, menuTestRoom(), kMe);
        const auto rows = menu_entries::entriesFor(actions, c.event.contentType(), c.phone);
        EXPECT_EQ(menuActionsOf(rows), c.rows);
        // On a phone an allowed reaction has no row of its own but still counts as something the
        // menu can do. So allowsAny() may be true even where the list of rows is empty.
        EXPECT_EQ(menu_entries::allowsAny(actions), !c.rows.empty() || (c.phone && actions.canReact));
        for (const auto& r : rows) {
            EXPECT_EQ(r.destructive, r.action == MenuAct::deleteMessage);
            if (r.action == MenuAct::save) {
                EXPECT_EQ(r.labelKey, c.saveLabel);
            }
        }
    }
    // The labels and glyphs of the rows that have no per-message choice.
    chat::MessageActions all;
    // Every permission is set by hand, which no single message here gives, so that one call
    // produces all ten rows.
    all.canAskAi = all.canSave = all.canReply = all.canReact = all.canCopy = all.canEdit = all.canForward =
        all.canShowInfo = all.canSelect = all.canDelete = true;
    QStringList keys;
    // A sticker is neither image nor video, so its save row falls back to the document label.
    for (const auto& r : menu_entries::entriesFor(all, T::sticker, false))
        keys << r.labelKey;
    EXPECT_EQ(keys, (QStringList{"chat.ask_ai", "chat.save_document", "chat.reply", "chat.react", "chat.copy", "common.edit",
                                 "chat.media_viewer.forward", "chat.message_info", "chat.select_message", "common.delete"}));
    // perform() receives an action as text, so turning an action into its name and back must give
    // the same action; otherwise a row would do something else or nothing.
    for (const auto& r : menu_entries::entriesFor(all, T::text, false))
        EXPECT_EQ(menu_entries::actionNamed(menu_entries::actionName(r.action)), r.action);
}

TEST(MessageMenuEntries, SuggestSafeSaveNamesFromTheFileNameOrTheBody)
{
    using T = chat::ChatContentType;
    // Together with ".jpeg" this makes a name of 305 characters. The limit is 120 and the ending
    // is kept, so the stem is cut to 120 - 5 = 115.
    const QString longStem(300, u'a');
    struct Case
    {
        QString body;
        std::optional<QString> fileName;
        QString saved;
    };
    // What the cases show: only the part after the last slash or backslash is used, leading dots
    // go, and control, line break and text direction characters are removed. If nothing is left,
    // as with "/" or with no name and an empty body, the name is "File".
    const Case cases[] = {
        {"caption", QStringLiteral("holiday.jpg"), "holiday.jpg"},
        {"body.png", std::nullopt, "body.png"},
        {"body.png", QStringLiteral("  "), "body.png"}, // a blank file name falls back to the body
        {"x", QStringLiteral("../../etc/passwd"), "passwd"},
        {"x", QStringLiteral("C:\\Users\\me\\evil.exe"), "evil.exe"},
        {"x", QStringLiteral("...hidden.txt"), "hidden.txt"},
        {"x", QStringLiteral("bad\u0001na\nme\u202E.pdf"), "badname.pdf"},
        {"x", QStringLiteral("/"), "File"},
        {"", std::nullopt, "File"},
        {"x", longStem + QStringLiteral(".jpeg"), QString(115, u'a') + QStringLiteral(".jpeg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.value_or(c.body).toStdString());
        // The body is passed even when it is empty. Being non-null, it replaces the default text,
        // so the "File" case really has nothing to take a name from.
        const auto e = menuEvent("$s", T::image, kAnn, chat::ChatSendStatus::delivered, c.body, c.fileName);
        const QString name = menu_entries::suggestedSaveName(e);
        EXPECT_EQ(name, c.saved);
        EXPECT_LE(name.size(), 120);
    }
}

TEST(MessageMenuEntries, AnchorAtThePointerElseUnderTheCallerWithFallbacks)
{
    const QSizeF overlay(1000, 800), screen(1400, 900);
    const QRectF caller(100, 200, 80, 26);
    // The pointer wins over the caller's rectangle and gives an anchor without size at its
    // position.
    EXPECT_EQ(menu_entries::anchorFor(QPointF(40, 50), caller, overlay, screen), QRectF(40, 50, 0, 0));
    // Without a pointer the menu hangs from the caller's lower left corner: x 100, y 200 + 26 =
    // 226.
    EXPECT_EQ(menu_entries::anchorFor(std::nullopt, caller, overlay, screen), QRectF(100, 226, 0, 0));
    EXPECT_EQ(menu_entries::anchorFor(std::nullopt, std::nullopt, overlay, screen), QRectF(QPointF(0, 0), overlay));
    // An empty rectangle is treated like no caller at all, so the anchor is the whole overlay and
    // not its corner.
    EXPECT_EQ(menu_entries::anchorFor(std::nullopt, QRectF(), overlay, screen), QRectF(QPointF(0, 0), overlay));
    // Without the overlay's size neither the pointer nor the caller is used, and the screen's
    // rectangle takes their place.
    EXPECT_EQ(menu_entries::anchorFor(QPointF(40, 50), caller, std::nullopt, screen), QRectF(QPointF(0, 0), screen));

    // As the popover takes it: distances from the overlay's edges.
    const QVariantMap d = chatui::MessageActionsController::anchorDistances(QVariant(), caller, overlay, screen);
    EXPECT_EQ(d.value("left").toDouble(), 100);
    EXPECT_EQ(d.value("top").toDouble(), 226);
    // Right and bottom are measured from the far edges: 1000 - 100 = 900 and 800 - 226 = 574. The
    // invalid QVariant passed above stands for no pointer.
    EXPECT_EQ(d.value("right").toDouble(), 900);
    EXPECT_EQ(d.value("bottom").toDouble(), 574);
}

namespace {

//! Stands for the app shell's assistant panel.
class FakeShell : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool aiVisible MEMBER aiVisible)

public:
    // Exposed as a property and not only as a member, so that code holding a plain QObject can
    // read it by name.
    bool aiVisible = false;
    QStringList toggles;
    // Flips the visibility as a real toggle would. A second call would close the panel again,
    // which is why the controller has to look at aiVisible first.
    Q_INVOKABLE void toggleAi(const QString& from)
    {
        toggles << from;
        aiVisible = !aiVisible;
    }
};

// Runs the controller against fakes: open() hands it a message along with the composer, shell and
// calling view, perform() chooses a row by name, and the results are read from backend, the string
// lists and the snackbar spy. Most results arrive asynchronously, so tests wait with spinUntil()
// for something to happen and use settle() before checking that nothing did.
class MessageActionsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    //! The menu's media: mediaPath, saved through dialogs.
    chatui::MessageMediaAccess mediaAccess()
    {
        chatui::MessageMediaAccess access;
        // Reads mediaPath when the media is asked for and not when the menu is built, so a test
        // can change the answer between two choices.
        access.resolve = [this](const chat::ChatEvent&) {
            return Future<std::optional<QString>>::ready(mediaPath);
        };
        access.dialogs = &dialogs;
        return access;
    }

    //! Opens the menu of \a event (with \a events for forward and the assistant).
    bool open(const chat::ChatEvent& event, std::vector<chat::ChatEvent> events = {}, bool withComposer = true)
    {
        // The controller gets the caller as a bare pointer, while the fixture keeps ownership.
        // Resetting caller therefore plays the view going away while its menu is open.
        chatui::MessageActionsController::Opening o{backend, menuTestRoom(), event, std::move(events), caller.get(), {},
                                                    &shell, false,
                                                    [this](const std::vector<chat::ChatEvent>& attaching) {
                                                        for (const auto& e : attaching)
                                                            attached << e.id();
                                                    }};
        // An empty list means the message stands alone. Forward and the assistant work on events,
        // so it must hold at least the message itself.
        if (o.events.empty())
            o.events.push_back(event);
        // Without a composer both functions stay empty, and the controller has to cope with that
        // when reply or edit is chosen.
        if (withComposer) {
            o.composer.setReply = [this](chat::ChatEventPtr e) { replies << e->id(); };
            o.composer.startEdit = [this](chat::ChatEventPtr e) { edits << e->id(); };
        }
        return menu.open(std::move(o));
    }
    // The second argument of snackbarWanted tells an error from a success, so this and
    // successBars() split the same spy into two lists in the order of arrival.
    QStringList errorBars() const
    {
        QStringList out;
        for (const auto& args : snackbars)
            if (args.at(1).toBool())
                out << args.at(0).toString();
        return out;
    }
    QStringList successBars() const
    {
        QStringList out;
        for (const auto& args : snackbars)
            if (!args.at(1).toBool())
                out << args.at(0).toString();
        return out;
    }

    QTemporaryDir dir;
    std::optional<QString> mediaPath;
    FakeSaveDialogs dialogs;
    QStringList attached, replies, edits;
    // Shared with the controller through each Opening, so the fixture can still read what was
    // recorded after the menu is done.
    std::shared_ptr<FakeWindowBackend> backend = std::make_shared<FakeWindowBackend>();
    std::unique_ptr<QObject> caller = std::make_unique<QObject>();
    FakeShell shell;
    chat::EnglishChatTexts texts;
    // Declared after dialogs and texts because it is built from both: mediaAccess() hands over the
    // address of dialogs, and reverse destruction ends the controller first.
    chatui::MessageActionsController menu{mediaAccess(), texts};
    QSignalSpy snackbars{&menu, &chatui::MessageActionsController::snackbarWanted};
};

} // namespace

TEST_F(MessageActionsControllerTest, AMessageAllowingNothingOpensNothing)
{
    EXPECT_FALSE(open(menuEvent("$e", chat::ChatContentType::text, kMe, chat::ChatSendStatus::pending, QStringLiteral(""))));
    EXPECT_TRUE(menu.entries().empty());
    EXPECT_TRUE(menu.entriesList().isEmpty());
    // After a refused opening there is no message to act on, so a choice must be ignored and must
    // not reach the clipboard.
    menu.perform(QStringLiteral("copy"));
    EXPECT_TRUE(backend->clipboard.empty());

    // A pending message with text has the single row copy.
    ASSERT_TRUE(open(menuEvent("$p", chat::ChatContentType::text, kMe, chat::ChatSendStatus::pending)));
    ASSERT_EQ(menu.entriesList().size(), 1);
    const QVariantMap row = menu.entriesList().front().toMap();
    EXPECT_EQ(row.value("action").toString(), QStringLiteral("copy"));
    // The label arrives already translated, whereas MessageMenuEntries deals in keys only.
    EXPECT_EQ(row.value("label").toString(), QStringLiteral("Copy"));
    EXPECT_EQ(row.value("icon").toString(), QStringLiteral("content_copy"));
}

TEST_F(MessageActionsControllerTest, CopyPutsTheTextOnTheClipboardCountsAndSaysSo)
{
    ASSERT_TRUE(open(menuEvent("$t", chat::ChatContentType::text, kAnn, chat::ChatSendStatus::delivered,
                               QStringLiteral("hello there"))));
    menu.perform(QStringLiteral("copy"));
    ASSERT_TRUE(spinUntil([&] { return snackbars.count() == 1; }));
    EXPECT_EQ(backend->clipboard, std::vector<QString>{QStringLiteral("hello there")});
    EXPECT_EQ(backend->counted.count(QStringLiteral("copy")), 1);
    EXPECT_EQ(successBars(), QStringList{QStringLiteral("Message copied")});

    // A clipboard that refuses is not reported as copied.
    backend->failClipboard = true;
    LogCapture log;
    menu.perform(QStringLiteral("copy"));
    ASSERT_TRUE(spinUntil([&] { return backend->counted.contains(QStringLiteral("actionFailed")); }));
    // Still the one message of the first copy: a refused clipboard is counted as "actionFailed"
    // but shows no snackbar, and "copy" is not counted again.
    EXPECT_EQ(snackbars.count(), 1);
    EXPECT_EQ(backend->counted.count(QStringLiteral("copy")), 1);
}

TEST_F(MessageActionsControllerTest, ReplyAndEditGoToTheComposerAndDoNothingWithoutOne)
{
    const auto own = menuEvent("$o", chat::ChatContentType::text, kMe);
    ASSERT_TRUE(open(own));
    menu.perform(QStringLiteral("reply"));
    menu.perform(QStringLiteral("edit"));
    EXPECT_EQ(replies, QStringList{QStringLiteral("$o")});
    EXPECT_EQ(edits, QStringList{QStringLiteral("$o")});

    ASSERT_TRUE(open(own, {}, false));
    menu.perform(QStringLiteral("reply"));
    menu.perform(QStringLiteral("edit"));
    // Gives anything started by mistake the time to show up before the unchanged sizes are
    // checked.
    settle();
    EXPECT_EQ(replies.size(), 1);
    EXPECT_EQ(edits.size(), 1);
    EXPECT_EQ(snackbars.count(), 0);
}

TEST_F(MessageActionsControllerTest, TheViewsOwnRowsAreAskedOfItWithTheMessagesEvents)
{
    const auto first = menuEvent("$a1", chat::ChatContentType::image, kAnn);
    ASSERT_TRUE(open(first, {first, menuEvent("$a2", chat::ChatContentType::image, kAnn),
                             menuEvent("$a3", chat::ChatContentType::image, kAnn)}));
    // These rows belong to the view, so the controller only emits a signal for them. The spies are
    // connected before the choices because a signal emitted earlier would be lost.
    QSignalSpy forward(&menu, &chatui::MessageActionsController::forwardWanted);
    QSignalSpy select(&menu, &chatui::MessageActionsController::selectWanted);
    QSignalSpy react(&menu, &chatui::MessageActionsController::reactionPopoverWanted);
    QSignalSpy info(&menu, &chatui::MessageActionsController::infoWanted);
    menu.perform(QStringLiteral("forward"));
    menu.perform(QStringLiteral("select"));
    menu.perform(QStringLiteral("react"));
    menu.perform(QStringLiteral("info"));
    ASSERT_EQ(forward.count(), 1);
    // Forward passes on every event of the opening, in order, while select names only the message
    // the menu was opened on.
    EXPECT_EQ(forward.at(0).at(0).toStringList(), (QStringList{"$a1", "$a2", "$a3"}));
    ASSERT_EQ(select.count(), 1);
    EXPECT_EQ(select.at(0).at(0).toString(), QStringLiteral("$a1"));
    EXPECT_EQ(react.count(), 1);
    EXPECT_EQ(info.count(), 1);

    // The reaction chosen in the popover toggles through the chat service; a failure says so.
    menu.react(QStringLiteral("👍"));
    ASSERT_TRUE(spinUntil([&] { return backend->reactionsSent.size() == 1; }));
    EXPECT_EQ(backend->reactionsSent.front(), std::make_pair(QStringLiteral("$a1"), QStringLiteral("👍")));
    // Makes the backend refuse this one key, so the first reaction succeeds and the second fails
    // within the same opening.
    backend->failReactionKeys << QStringLiteral("🎉");
    LogCapture log;
    menu.react(QStringLiteral("🎉"));
    ASSERT_TRUE(spinUntil([&] { return snackbars.count() == 1; }));
    EXPECT_EQ(errorBars(), QStringList{QStringLiteral("Couldn't update the reaction. Please try again.")});
    EXPECT_TRUE(log.contains("MESSAGE ACTIONS: reaction failed - reaction refused")) << log.lines().join(u'\n').toStdString();
    // A failed reaction is logged and shown but, unlike a failed copy, delete or save, not counted
    // as "actionFailed".
    EXPECT_FALSE(backend->counted.contains(QStringLiteral("actionFailed")));
}

TEST_F(MessageActionsControllerTest, AskingTheAssistantAttachesCountsAndOpensOnlyAHiddenPanel)
{
    const auto first = menuEvent("$q1", chat::ChatContentType::text, kAnn);
    ASSERT_TRUE(open(first, {first, menuEvent("$q2", chat::ChatContentType::text, kAnn)}));
    menu.perform(QStringLiteral("askAi"));
    EXPECT_EQ(attached, (QStringList{"$q1", "$q2"}));
    EXPECT_EQ(backend->counted.count(QStringLiteral("askAi")), 1);
    // The panel was hidden, so it is toggled once, with the name of the place that asked.
    EXPECT_EQ(shell.toggles, QStringList{QStringLiteral("ask_ai_message")});

    // Already visible: attached and counted, the panel stays open.
    menu.perform(QStringLiteral("askAi"));
    // Two events attached twice make four, while the number of toggles stays at one: a second
    // toggle would have closed the visible panel.
    EXPECT_EQ(attached.size(), 4);
    EXPECT_EQ(backend->counted.count(QStringLiteral("askAi")), 2);
    EXPECT_EQ(shell.toggles.size(), 1);
    EXPECT_TRUE(shell.aiVisible);
}

TEST_F(MessageActionsControllerTest, DeleteRedactsAfterTheConfirmationAndCountsTheDeletion)
{
    ASSERT_TRUE(open(menuEvent("$own", chat::ChatContentType::text, kMe)));
    QSignalSpy asked(&menu, &chatui::MessageActionsController::deleteConfirmationWanted);
    QSignalSpy finished(&menu, &chatui::MessageActionsController::deleteFinished);
    menu.perform(QStringLiteral("delete"));
    // Choosing the row only asks for the confirmation. The deletion starts with confirmDelete(),
    // which the dialog's own button stands behind.
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(backend->redactions.empty()); // nothing before the confirmation
    menu.confirmDelete();
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(backend->redactions, std::vector<QString>{QStringLiteral("$own")});
    EXPECT_EQ(backend->counted.count(QStringLiteral("delete")), 1);
    EXPECT_EQ(backend->counted.count(QStringLiteral("quickDelete")), 1); // own and 30 s old
    // Closing the dialog is the moment at which a held-back failure would be shown. After a
    // success there is none, so it stays quiet.
    menu.deleteDialogClosed();
    EXPECT_EQ(snackbars.count(), 0);
}

TEST_F(MessageActionsControllerTest, AFailedDeleteIsLoggedCountedAndShownOnlyOnceTheDialogClosed)
{
    backend->failRedactions << QStringLiteral("$own");
    ASSERT_TRUE(open(menuEvent("$own", chat::ChatContentType::text, kMe)));
    QSignalSpy finished(&menu, &chatui::MessageActionsController::deleteFinished);
    LogCapture log;
    menu.perform(QStringLiteral("delete"));
    menu.confirmDelete();
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(log.contains("MESSAGE ACTIONS: delete failed - refused")) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(backend->counted.count(QStringLiteral("actionFailed")), 1);
    EXPECT_FALSE(backend->counted.contains(QStringLiteral("delete")));
    // The failure is known by now. Waiting here shows that it is held back and not merely late.
    settle();
    EXPECT_EQ(snackbars.count(), 0); // the dialog is still up
    menu.deleteDialogClosed();
    EXPECT_EQ(errorBars(), QStringList{QStringLiteral("Couldn't delete that message. Please try again.")});
    // The first closing used up the held failure, so closing again must not show it a second time.
    menu.deleteDialogClosed();
    EXPECT_EQ(snackbars.count(), 1);

    // A dialog closed before the answer came: the failure shows when it comes.
    open(menuEvent("$own", chat::ChatContentType::text, kMe));
    menu.perform(QStringLiteral("delete"));
    menu.confirmDelete();
    // The reverse order: with the dialog already gone there is nothing to wait for, and the
    // snackbar appears as soon as the refusal arrives, raising the count from 1 to 2.
    menu.deleteDialogClosed();
    ASSERT_TRUE(spinUntil([&] { return snackbars.count() == 2; }));

    // And nothing shows once the calling view went.
    open(menuEvent("$own", chat::ChatContentType::text, kMe));
    menu.perform(QStringLiteral("delete"));
    menu.confirmDelete();
    // The view goes after the confirmation, so the deletion still runs to its end and finished
    // reaches 3, but its failure has nowhere to be shown and the count stays at 2.
    caller.reset();
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 3; }));
    menu.deleteDialogClosed();
    EXPECT_EQ(snackbars.count(), 2);
}

TEST_F(MessageActionsControllerTest, SaveWritesTheMediaWhereTheDialogSaysAndCountsOnlyASave)
{
    const QString source = dir.filePath(QStringLiteral("cache.bin"));
    {
        // The inner block closes the file before the save reads it; until then the bytes might
        // still sit in the buffer.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture bytes");
    }
    mediaPath = source;
    dialogs.answer = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(open(menuEvent("$img", chat::ChatContentType::image, kAnn, chat::ChatSendStatus::delivered,
                               QStringLiteral("caption"), QStringLiteral("../cat.jpg"))));
    menu.perform(QStringLiteral("save"));
    ASSERT_TRUE(spinUntil([&] { return backend->counted.contains(QStringLiteral("save")); }));
    // The dialog is offered the cleaned name: the file name "../cat.jpg" is used before the body
    // "caption" and loses its folder part.
    EXPECT_EQ(dialogs.suggested, QStringList{QStringLiteral("cat.jpg")});
    QFile saved(*dialogs.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("picture bytes"));
    // A finished save is counted but not announced.
    EXPECT_EQ(snackbars.count(), 0);

    // Cancelled: nothing counted, nothing shown.
    dialogs.answer.reset();
    menu.perform(QStringLiteral("save"));
    // A cancelled save leaves no other trace, so the test waits for the dialog's second question
    // and then settles to let the rest of the save run.
    ASSERT_TRUE(spinUntil([&] { return dialogs.suggested.size() == 2; }));
    settle();
    EXPECT_EQ(backend->counted.count(QStringLiteral("save")), 1);
    EXPECT_FALSE(backend->counted.contains(QStringLiteral("actionFailed")));
    EXPECT_EQ(snackbars.count(), 0);
}

TEST_F(MessageActionsControllerTest, ASaveWithoutTheMediaFailsLoudly)
{
    dialogs.answer = dir.filePath(QStringLiteral("never.jpg"));
    ASSERT_TRUE(open(menuEvent("$img", chat::ChatContentType::image, kAnn)));
    LogCapture log;
    // Two ways of lacking the media: the lookup gives no path, or it gives a path where no file
    // exists. Both must end in the same message and the same log line.
    for (const std::optional<QString>& path : {std::optional<QString>(), std::optional<QString>(dir.filePath("gone"))}) {
        mediaPath = path;
        // Waiting for one more than before ties each failure to its own round, so the first one
        // cannot satisfy the second wait.
        const auto before = snackbars.count();
        menu.perform(QStringLiteral("save"));
        ASSERT_TRUE(spinUntil([&] { return snackbars.count() == before + 1; }));
    }
    EXPECT_EQ(errorBars(), (QStringList{"Failed to download file", "Failed to download file"}));
    EXPECT_EQ(backend->counted.count(QStringLiteral("actionFailed")), 2);
    EXPECT_EQ(log.count("MESSAGE ACTIONS: save failed - media could not be fetched"), 2) << log.lines().join(u'\n').toStdString();
    // The media is checked before the dialog opens, so the user is not asked for a place for a
    // file that cannot be written.
    EXPECT_TRUE(dialogs.suggested.isEmpty());
    EXPECT_FALSE(QFile::exists(*dialogs.answer));
}

TEST_F(MessageActionsControllerTest, AChoiceAfterTheCallingViewWentDoesNothing)
{
    const auto own = menuEvent("$gone", chat::ChatContentType::text, kMe);
    ASSERT_TRUE(open(own));
    // The menu was opened properly and still has its message; only the view that opened it is
    // gone, and that alone has to stop each choice.
    caller.reset();
    QSignalSpy wanted(&menu, &chatui::MessageActionsController::deleteConfirmationWanted);
    // Goes through all ten action names, including save, which this text message has no row for.
    // Below, every place where an effect could show must be untouched.
    for (const char* action : {"reply", "edit", "copy", "delete", "askAi", "save", "forward", "select", "info", "react"})
        menu.perform(QString::fromLatin1(action));
    menu.react(QStringLiteral("👍"));
    settle();
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(backend->clipboard.empty());
    EXPECT_TRUE(backend->reactionsSent.empty());
    EXPECT_TRUE(attached.isEmpty());
    EXPECT_TRUE(backend->counted.isEmpty());
    EXPECT_EQ(wanted.count(), 0);
    EXPECT_EQ(snackbars.count(), 0);
}

#include "MessageActionsTest.moc"
