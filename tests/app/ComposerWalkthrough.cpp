// The composer through the real program against the local stand-ins: in a group room with
// a second account (Carol) the user types a message, mentions Carol (picked as the mention
// list picks), replies to her message and sends; edits it (Escape cancels, then save);
// attaches an image with a caption and a PDF; records and sends a voice note with a
// scripted recorder (there is no microphone). Carol reads the events back from the
// homeserver: the mention, the reply relation, the replacement and the caption. A room
// whose message level is above the user's shows the read-only line. Screenshots light and
// dark of the composer empty, replying, editing, with a link card (a canned page: there is
// no web here), with a refused file and in the voice row. A draft is proofread through the
// pen's menu with scripted drafting: screenshots of the menu, the shimmering draft, the
// result and the accepted text in the field. Then the program's own drafting through the
// AI service, the backend's routing proxy and the demo model: "i will send the invoce
// tomorow" proofread to "I will send the invoice tomorrow." and accepted; the default
// platform moved to Anthropic and then Gemini by the backend's test endpoint between
// rewrites (the client's cached routing is then outdated, so each rewrite reaches the new
// platform only through the proxy's 412 and one reload), the second at a phone's width;
// and a 400 scripted on the model, which closes the row and keeps the draft. Then, in a group room
// of 40 members: the mention pop-up near the right edge, its second page and Enter; files
// dropped on the window (veil and tiles); the mention list of a phone-sized window.
// Usage: composer_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/AiWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/FileWiring.h"
#include "app/startup/Program.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/composer/ChatComposerHost.h"
#include "features/chat/composer/ComposerAiRewrite.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "features/chat/composer/ScriptedComposerDrafting.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "features/chat/share/ShareToChatDevelopment.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/supabase/SupabaseService.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

//! Stands for the microphone: "records" by handing over an Ogg file made beforehand, and
//! publishes a rising level while it runs.
class WalkthroughRecorder : public chatui::ComposerRecorder
{
public:
    // Only the path is kept here. The file is first looked at when a recording stops, so it has to
    // exist by then; walk makes it with sox before it creates the recorder.
    explicit WalkthroughRecorder(QString noteFile) : m_noteFile(std::move(noteFile)) {}
    const files::RecordingState& state() const override { return m_state; }
    // There is no device to open, so the future is ready at once and the composer goes straight on
    // to recording.
    Future<void> init() override { return Future<void>::ready(); }
    // The state is filled in before stateChanged goes out, because a listener that reads state()
    // in its handler must already see the new values. Duration and amplitude are fixed (2400 ms
    // and 64), which makes the voice row look the same in each run's screenshots.
    Future<void> startRecording() override
    {
        m_state.isRecording = true;
        m_state.duration = std::chrono::milliseconds(2400);
        m_state.currentAmplitude = 64;
        emit stateChanged();
        return Future<void>::ready();
    }
    // Clears the running state first, so listeners see the recording end before the note is handed
    // over. The note carries a new id per call, so two recordings of the same file stay distinct.
    // The size is read from disk, while the 2000 ms repeat the two seconds that walk asks sox for.
    Future<files::RecordedVoiceNote> stopRecording() override
    {
        m_state = {};
        emit stateChanged();
        files::RecordedVoiceNote note;
        note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The path points to the shared file itself, not to a copy. It lies in walk's temporary
        // directory, so a note can be read or uploaded only until walk returns.
        note.path = m_noteFile;
        note.fileName = QStringLiteral("voice.ogg");
        note.duration = std::chrono::milliseconds(2000);
        note.size = QFileInfo(m_noteFile).size();
        note.mimeType = QStringLiteral("audio/ogg; codecs=opus");
        note.waveform = {3, 20, 45, 60, 30, 12, 5};
        return Future<files::RecordedVoiceNote>::ready(note);
    }
    // Cancelling resets the state and leaves the prepared file on disk, so a later recording can
    // still hand it over.
    Future<void> cancelRecording() override
    {
        m_state = {};
        emit stateChanged();
        return Future<void>::ready();
    }

private:
    // Borrowed: the recorder never writes or deletes this file.
    QString m_noteFile;
    // Returned by reference from state(), so a change here is visible to holders of that reference
    // even before stateChanged is emitted.
    files::RecordingState m_state;
};

// Goes from the composer item through its host to the controller and gives null as soon as one
// link is missing, so callers can poll it while a page is being built. The pointer belongs to the
// composer on screen now: after a resize that may swap the layout it must be fetched again, as the
// narrow-window steps do.
chatui::ChatComposerController* composerOf(QQuickWindow* window)
{
    QQuickItem* composer = find(window, QStringLiteral("composer"));
    auto* host = composer ? composer->property("host").value<QObject*>() : nullptr;
    return host ? qobject_cast<chatui::ChatComposerController*>(host->property("controller").value<QObject*>()) : nullptr;
}

//! Carol's view of the room's newest events, newest first.
QJsonArray carolsEvents(const QString& hs, const QString& token, const QString& roomId)
{
    // dir=b walks back from the newest event, which is where the newest-first order comes from,
    // and the limit means that an event with 30 newer ones after it is no longer seen. The room id
    // is percent-encoded because it contains characters such as "!" and ":". A reply without
    // "chunk" gives an empty array.
    const QJsonObject page = homeserver(hs, "GET",
                                        QStringLiteral("/_matrix/client/v3/rooms/%1/messages?dir=b&limit=30")
                                            .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId))),
                                        {}, token);
    return page.value(QStringLiteral("chunk")).toArray();
}

//! The first of Carol's events whose content satisfies \a test, waited for.
QJsonObject carolReceives(const QString& hs, const QString& token, const QString& roomId,
                          const std::function<bool(const QJsonObject& content)>& test)
{
    // Stays empty when the wait runs out, which is how callers recognise a failure: the result of
    // spin is not used. Since the page is newest first, the latest match wins if several events
    // satisfy the test. The test sees the content alone, so a caller that cares about sender or
    // event type has to look at the returned event.
    QJsonObject found;
    spin(
        [&] {
            for (const auto& e : carolsEvents(hs, token, roomId))
                if (test(e.toObject().value(QStringLiteral("content")).toObject())) {
                    // The whole event is kept, not just its content, because the edit step needs
                    // the event_id that stands beside it.
                    found = e.toObject();
                    return true;
                }
            return false;
        },
        30000);
    return found;
}

void shootBoth(QQuickWindow* window, const QDir& out, const QString& name)
{
    // Puts the common prefix before the name, so "empty" becomes "composer-empty" for both the
    // light and the dark picture.
    shotsBothThemes(window, out, QStringLiteral("composer-") + name);
}

//! The rewrite rows' ports the program gives: drafting through its AI services.
chatui::ComposerAiRewrite::Ports programRewritePorts(app::Program& program)
{
    // The lambda holds a pointer into the program's composition root and asks for the service on
    // each call rather than once here. Ports made this way must therefore not be used after the
    // program is gone.
    return chatui::ComposerAiRewrite::Ports::program(
        [services = &program.root().ai().services()] { return &services->service(); }, programChats().track());
}

//! Gives the window's engine the rewrite rows' \a ports; the rows made after take them.

void giveRewritePorts(QQuickWindow* window, chatui::ComposerAiRewrite::Ports ports)
{
    // The ports are kept per engine, so what is given here stays in force for later rows until the
    // next call. A step that installs scripted ports has to put the program's own back when it
    // ends, as walkRewrite does.
    ui::QmlProgramObjects::providePorts<chatui::ComposerAiRewrite>(*qmlEngine(window), std::move(ports));
}

// Works in three steps: wait until at least \a events timeline events are in the local store,
// navigate, then wait for a composer. Waiting for the store first means that a room which has not
// synced yet is reported as such and not as a missing composer.
bool openRoom(QQuickWindow* window, app::Program& program, const QString& roomId, int events)
{
    // Starts a new query on every poll and waits for it in a nested loop. A query that fails or
    // does not finish counts as 0 events, so the outer wait simply tries again.
    const auto stored = [&] {
        auto page = programChat().queries().fetchTimeline(roomId, 50, chat::TimelineOptions{});
        spin([&] { return page.isReady(); });
        return page.isReady() && !page.hasError() ? int(page.result().events.size()) : 0;
    };
    if (!spin([&] { return stored() >= events; }, 60000))
        return fail("the room's events did not arrive");
    // The id becomes one segment of the route, so it is encoded: "!abc:host" turns into
    // "%21abc%3Ahost".
    program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(roomId)));
    return spin([&] { return composerOf(window) != nullptr; }, 30000) || fail("the room's composer did not come");
}

//! The text field of the composer, focused.
bool focusField(QQuickWindow* window)
{
    QQuickItem* field = find(window, QStringLiteral("composerTextField"));
    if (!field)
        return fail("no composer text field");
    // Simulated keys are sent to the window, which passes them to the item with active focus.
    // Without this step, and the idle that lets it settle, typed text could land elsewhere.
    field->forceActiveFocus();
    idle(window);
    return true;
}

//! The visible menu entry labelled \a label at or under \a root.
QQuickItem* rewriteMenuEntry(QQuickItem* root, const QString& label)
{
    // The label alone is not enough, since a text item inside the entry can carry the same text;
    // asking for the triggered() signal picks the entry itself. isVisible() is the effective
    // visibility in Qt Quick, so entries under a hidden menu do not match either.
    if (root->isVisible() && root->property("text").toString() == label
        && root->metaObject()->indexOfSignal("triggered()") >= 0)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = rewriteMenuEntry(child, label))
            return found;
    return nullptr;
}

// QTest wants window coordinates, so the item's centre is mapped to the scene: an item of 40 x 40
// at (600, 700) is clicked at (620, 720). The item is dereferenced at once, so callers first wait
// until it can be found.
void clickRewriteItem(QQuickWindow* window, QQuickItem* item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

//! A draft proofread through the pen's menu with the scripted drafting: the draft shimmers
//! while it waits, the result shows, and accept puts it into the field.
bool walkRewrite(QQuickWindow* window, app::Program& program, chatui::ChatComposerController* composer, const QDir& out)
{
    const QString draft = QStringLiteral("i has sent the minutes yesterday, they is attached");
    const QString proofread = QStringLiteral("I sent the minutes yesterday; they are attached.");
    // Shared between this function, which reads running() and calls(), and the port below, which
    // hands it to the rewrite rows. Whichever lets go last frees it.
    auto drafting = std::make_shared<chatui::ScriptedComposerDrafting>();
    // Long enough for the shimmer's screenshots; the walkthrough then waits for the result.
    drafting->script(chatui::ScriptedComposerDrafting::Reply::answer(proofread, std::chrono::seconds(8)));
    // Starts from the program's ports and swaps the drafting alone, so the rest of the rewrite
    // runs as it does in the program.
    auto ports = programRewritePorts(program);
    ports.drafting = [drafting]() -> std::shared_ptr<chatui::ComposerDrafting> { return drafting; };
    giveRewritePorts(window, std::move(ports));

    if (!focusField(window))
        return false;
    // Blanks are no draft: the pen stays away.
    typeText(window, QStringLiteral("   "));
    // Waiting for the blanks to reach the controller gives the next check its meaning: a pen that
    // is absent because nothing has been typed yet would prove nothing.
    if (!spin([&] { return composer->text() == QLatin1String("   "); }))
        return fail("the blanks did not reach the composer");
    idle(window);
    // Both a missing pen and a hidden one count as away.
    if (QQuickItem* pen = find(window, QStringLiteral("composerAiPen")); pen && pen->isVisible())
        return fail("the pen showed for blanks");
    // The blanks have to go before the draft is typed, because the wait below compares the whole
    // text and would never match with three blanks in front.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    typeText(window, draft);
    if (!spin([&] {
            QQuickItem* pen = find(window, QStringLiteral("composerAiPen"));
            return composer->text() == draft && pen && pen->isVisible();
        }))
        return fail("typing a draft did not bring the pen");
    clickRewriteItem(window, find(window, QStringLiteral("composerAiPen")));
    // The menu is searched from the window's content item and not from under the pen, so the
    // search does not depend on where the menu is parented.
    QQuickItem* entry = nullptr;
    if (!spin([&] { return (entry = rewriteMenuEntry(window->contentItem(), QStringLiteral("Proofread"))) != nullptr; }))
        return fail("the pen's menu did not open");
    idle(window);
    shootBoth(window, out, QStringLiteral("ai-menu"));
    // Looked up again instead of reusing the entry found above, because two theme changes and
    // their screenshots lie between.
    clickRewriteItem(window, rewriteMenuEntry(window->contentItem(), QStringLiteral("Proofread")));
    QQuickItem* row = nullptr;
    // The loading phase shows that the row has started, and running() == 1 shows that exactly one
    // request is now with the scripted drafting. That also guarantees an entry in calls() for the
    // line printed further down.
    if (!spin([&] {
            row = find(window, QStringLiteral("composerAiRow"));
            return row && row->property("phase").toString() == QLatin1String("loading") && drafting->running() == 1;
        }))
        return fail("Proofread did not start the rewrite");
    // The band sweeps across in under a second: each shot waits for it to cross the text.
    QQuickItem* shimmer = find(window, QStringLiteral("aiPreviewText"));
    themes::Theme* theme = windowTheme(window);
    // shootBoth is not used here because each picture has to be timed by itself: switch the theme,
    // let it settle, then wait until the band is in place again.
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window);
        // The picture is taken while the band's centre lies strictly between -0.6 and 0.2: at -0.3
        // the wait ends, at 0.5 it goes on until the next sweep. A missing preview text fails in
        // the first round, before its property is read.
        if (!shimmer || !spin([&] {
                const double centre = shimmer->property("bandCentre").toDouble();
                return centre > -0.6 && centre < 0.2;
            }))
            return fail("the draft did not shimmer");
        const QString path = out.filePath(QStringLiteral("composer-ai-shimmer-%1.png").arg(dark ? "dark" : "light"));
        if (!window->grabWindow().save(path))
            return fail("the shimmer's screenshot could not be written");
        std::printf("%s\n", qPrintable(path));
    }
    // Back to the light theme, in which the rest of the steps start.
    theme->setDark(false);
    idle(window);
    // Guards the pictures just taken: if the scripted eight seconds ran out meanwhile, the dark
    // one may show the result instead of the shimmer.
    if (row->property("phase").toString() != QLatin1String("loading"))
        return fail("the result came before the shimmer was shot");
    std::printf("walkthrough: the rewrite asked for \"%s\"\n", qPrintable(drafting->calls().back().prompt));
    // The 60 seconds leave ample room for the eight that the scripted answer takes.
    if (!spin([&] { return row->property("phase").toString() == QLatin1String("reviewing"); }, 60000))
        return fail("the rewritten draft did not come");
    QQuickItem* accept = nullptr;
    // The button can exist while its slot is still moving. Waiting for the slot to stand still
    // keeps half-finished motion out of the screenshots and makes the click land on the button's
    // final place.
    if (!spin([&] {
            accept = find(window, QStringLiteral("aiAcceptButton"));
            QQuickItem* slot = find(window, QStringLiteral("aiActionSlot"));
            return accept && slot && !slot->property("animating").toBool();
        }))
        return fail("the result showed no accept button");
    shootBoth(window, out, QStringLiteral("ai-result"));
    clickRewriteItem(window, find(window, QStringLiteral("aiAcceptButton")));
    // Accepting has three effects, and all are required: the field holds the new text, the caret
    // stands behind its last character (position 48 for this sentence) and the row is gone.
    if (!spin([&] {
            return composer->text() == proofread && composer->caret() == proofread.size()
                && find(window, QStringLiteral("composerAiRow")) == nullptr;
        }))
        return fail("accepting did not put the result into the field");
    shootBoth(window, out, QStringLiteral("ai-accepted"));
    std::printf("walkthrough: the accepted draft \"%s\" is in the field\n", qPrintable(composer->text()));
    // Printed for the reader of the log; an empty record does not fail the walkthrough.
    for (const auto& sent : program.root().analytics().record().named(QStringLiteral("chat_draft_rewritten")))
        std::printf("walkthrough: reported chat_draft_rewritten %s\n", sent.toJson().constData());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    // Puts the program's own drafting back, so that no later row is answered by the script.
    giveRewritePorts(window, programRewritePorts(program));
    return spin([&] { return composer->text().isEmpty(); }) || fail("the accepted draft could not be cleared");
}

//! \a draft typed into the empty field and rewritten by the pen's \a label entry with the
//! program's own drafting; the row's state once the wait ended: "reviewing" with its text,
//! or "closed" when the rewrite failed. Shoots the row as it stands under \a name.
std::optional<QString> aiRewrite(QQuickWindow* window, chatui::ChatComposerController* composer, const QString& draft,
                                 const QString& label, const QDir& out, const QString& name)
{
    // nullopt means that the walkthrough itself failed and the reason has been printed; the comma
    // expressions below call fail for its message and then return it. A rewrite that the model
    // refuses is a proper result, "closed". The field must be empty on entry, because the typed
    // draft is compared with the whole text.
    if (!focusField(window))
        return std::nullopt;
    typeText(window, draft);
    if (!spin([&] {
            QQuickItem* pen = find(window, QStringLiteral("composerAiPen"));
            return composer->text() == draft && pen && pen->isVisible();
        }))
        return fail("typing the draft did not bring the pen"), std::nullopt;
    clickRewriteItem(window, find(window, QStringLiteral("composerAiPen")));
    QQuickItem* entry = nullptr;
    if (!spin([&] { return (entry = rewriteMenuEntry(window->contentItem(), label)) != nullptr; }))
        return fail("the pen's menu did not open"), std::nullopt;
    idle(window);
    clickRewriteItem(window, entry);
    QQuickItem* row = nullptr;
    // Waits for the row alone and not for its loading phase, since a quick answer could already
    // have moved it on.
    if (!spin([&] { return (row = find(window, QStringLiteral("composerAiRow"))) != nullptr; }))
        return fail("the rewrite row did not open"), std::nullopt;
    // The row is destroyed when the rewrite fails. The QPointer then turns null, whereas the raw
    // pointer would dangle in the polls below.
    const QPointer<QQuickItem> watched(row);
    // A picture for the case that the model is still working; when the answer is already there, it
    // is left out without an error.
    if (watched && watched->property("phase").toString() == QLatin1String("loading"))
        shot(window, out, QStringLiteral("composer-%1-loading").arg(name));
    // Two endings are accepted: the row has vanished or it has reached "reviewing". What is left
    // to time out is a row that hangs in another phase.
    if (!spin([&] { return !watched || watched->property("phase").toString() == QLatin1String("reviewing"); }, 120000))
        return fail("the model's draft did not come"), std::nullopt;
    if (!watched) {
        idle(window);
        shootBoth(window, out, name);
        return QStringLiteral("closed");
    }
    // The result is ignored on purpose of the order of steps: this wait only lets the buttons
    // settle before the screenshots and decides nothing about the rewrite.
    spin([&] {
        QQuickItem* slot = find(window, QStringLiteral("aiActionSlot"));
        return slot && !slot->property("animating").toBool();
    });
    shootBoth(window, out, name);
    // The text comes from the row's own rewrite object because the composer still holds the typed
    // draft until the result is accepted.
    auto* rewrite = watched->property("rewrite").value<chatui::ComposerAiRewrite*>();
    return rewrite ? rewrite->text() : QString();
}

//! The path of the model request the proxy passed on last.
QString lastModelPath(const QString& model)
{
    // The last entry of the model's request log is the latest request. With no requests the path
    // is empty, and an empty path contains none of the fragments that the caller looks for.
    const QJsonArray requests = modelRequests(model);
    return requests.isEmpty() ? QString() : requests.last().toObject().value(QStringLiteral("path")).toString();
}

//! Rewrites through the AI service against the stand-ins: the program's drafting, the
//! backend's routing proxy and the demo model. Proofread mends the draft and accept puts it
//! into the field; the default platform then moves to Anthropic and to Gemini by the
//! backend's test endpoint (each move answered by the proxy's 412 and one reload of the
//! routing), one rewrite at a phone's width, and a scripted 400 ends in the error state.
bool walkAiRewrites(QQuickWindow* window, app::Program& program, chatui::ChatComposerController* composer,
                    const QString& base, const QDir& out)
{
    // The address comes from the environment of the run. It is needed for two things: reading
    // which path the proxy called, and scripting the refusal at the end.
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    if (model.isEmpty())
        return fail("the walkthrough was not told the model stand-in's address");
    giveRewritePorts(window, programRewritePorts(program));
    // Captures by reference, and that includes the composer parameter, which is assigned anew
    // whenever the window changes size. The lambda therefore always checks the composer now on
    // screen.
    const auto clear = [&] {
        if (!focusField(window))
            return false;
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        return spin([&] { return composer->text().isEmpty(); }) || fail("the field did not clear");
    };

    const QString expected = QStringLiteral("I will send the invoice tomorrow.");
    const std::optional<QString> proofread =
        aiRewrite(window, composer, QStringLiteral("i will send the invoce tomorow"), QStringLiteral("Proofread"), out,
                  QStringLiteral("ai-model-result"));
    if (!proofread)
        return false;
    std::printf("walkthrough: the model proofread the draft to \"%s\" (%s)\n", qPrintable(*proofread),
                qPrintable(lastModelPath(model)));
    // Compared as a whole sentence, so a rewrite that mends one typing error and leaves the other
    // fails here.
    if (*proofread != expected)
        return fail("the proofread draft is not the mended sentence");
    // aiRewrite has already waited for the button's slot to come to rest, so the click can follow
    // at once.
    clickRewriteItem(window, find(window, QStringLiteral("aiAcceptButton")));
    if (!spin([&] { return composer->text() == expected && find(window, QStringLiteral("composerAiRow")) == nullptr; }))
        return fail("accepting did not put the model's draft into the field");
    shootBoth(window, out, QStringLiteral("ai-model-accepted"));
    if (!clear())
        return false;

    // One row per move of the default platform. The path is a fragment that tells the platforms
    // apart in the model's log: "/messages" for the first, ":streamGenerateContent" for the
    // second. The platform is also the switch for the narrow window below, so renaming "vertex"
    // here means changing that comparison too.
    const struct
    {
        const char* platform;
        const char* path;
        const char* draft;
        const char* label;
    } moves[] = {
        {"anthropic", "/messages", "hey, teh minutes are ready", "Professional"},
        {"vertex", ":streamGenerateContent", "i recieved the adress", "Proofread"},
    };
    for (const auto& move : moves) {
        // The homeserver helper serves here as a plain JSON request, sent to the backend's
        // address. An empty reply object is taken as failure; going on would test the old platform
        // again.
        const QJsonObject moved = homeserver(base, "POST", QStringLiteral("/__test/ai-routing"),
                                             {{QStringLiteral("platform"), QString::fromLatin1(move.platform)}});
        if (moved.isEmpty())
            return fail("the backend did not move the default platform");
        // Just the second move runs narrow, so the first one shows that switching platforms works
        // without a change of layout.
        const bool narrow = QLatin1String(move.platform) == QLatin1String("vertex");
        if (narrow) {
            window->resize(480, 800);
            idle(window);
            if (!spin([&] { return composerOf(window) != nullptr && find(window, QStringLiteral("composerTextField")); }, 30000))
                return fail("the narrow window lost the composer");
            // The resize may have replaced the composer, so the old pointer must not be used past
            // this point. The rewrite that follows gets the new one.
            composer = composerOf(window);
        }
        // Gives the picture names "ai-model-anthropic" and "ai-model-vertex-xs", so the two moves
        // do not overwrite each other's files.
        const std::optional<QString> result =
            aiRewrite(window, composer, QString::fromLatin1(move.draft), QString::fromLatin1(move.label), out,
                      QStringLiteral("ai-model-%1%2").arg(QString::fromLatin1(move.platform), narrow ? "-xs" : ""));
        if (!result)
            return false;
        const QString path = lastModelPath(model);
        // Printed before the check, so a failed run still shows the answer and the path that was
        // called.
        std::printf("walkthrough: on %s the model answered \"%s\" (%s)\n", move.platform, qPrintable(*result), qPrintable(path));
        // Both parts are needed: a row that stayed open shows that an answer came, and the path
        // shows which platform gave it.
        if (*result == QLatin1String("closed") || !path.contains(QLatin1String(move.path)))
            return fail("the rewrite did not go to the moved platform");
        // The result is dropped here, not accepted, so the field still holds the typed draft and
        // has to be cleared as well. If the button is missing, nothing is clicked and the wait
        // below reports the open row.
        QQuickItem* cancel = find(window, QStringLiteral("aiCancelButton"));
        if (cancel)
            clickRewriteItem(window, cancel);
        if (!spin([&] { return find(window, QStringLiteral("composerAiRow")) == nullptr; }) || !clear())
            return fail("the rewrite row did not close");
        // Back to the wide layout before the next round or the refusal, again with a fresh
        // composer pointer.
        if (narrow) {
            window->resize(1280, 800);
            idle(window);
            if (!spin([&] { return composerOf(window) != nullptr; }, 30000))
                return fail("the wide window lost the composer");
            composer = composerOf(window);
        }
    }

    // The model refuses the next request outright.
    const QJsonObject scripted = homeserver(
        model, "POST", QStringLiteral("/_test/scripts"),
        {{QStringLiteral("format"), QStringLiteral("gemini")},
         {QStringLiteral("error"), QJsonObject{{QStringLiteral("status"), 400}, {QStringLiteral("message"), QStringLiteral("Request contains an invalid argument.")}}}});
    // The reply needs no check, because the outcome below covers it: had the script not been
    // taken, the model would answer, the row would end in "reviewing" and the comparison with
    // "closed" would fail. The script is in the gemini format because the default platform still
    // stands where the last move left it.
    Q_UNUSED(scripted);
    const QString kept = QStringLiteral("please confirm the delivery");
    const std::optional<QString> failed =
        aiRewrite(window, composer, kept, QStringLiteral("Proofread"), out, QStringLiteral("ai-model-error"));
    if (!failed)
        return false;
    // A closed row is not enough; the field must also hold the draft unchanged, so that a refusal
    // costs the user no text.
    if (*failed != QLatin1String("closed") || composer->text() != kept)
        return fail("the refused rewrite did not close the row with the draft kept");
    std::printf("walkthrough: the refused rewrite closed the row and kept \"%s\"\n", qPrintable(composer->text()));
    for (const auto& sent : program.root().analytics().record().named(QStringLiteral("chat_draft_rewritten")))
        std::printf("walkthrough: reported chat_draft_rewritten %s\n", sent.toJson().constData());
    return clear();
}

//! A 320 x 240 test picture at \a path, made with ffmpeg.
void makePicture(const QString& path)
{
    // The picture comes from ffmpeg's built-in test source, so no input file is needed, and -y
    // replaces an older file at the same path. The image format follows from the path's extension.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:rate=1"), QStringLiteral("-frames:v"),
                                            QStringLiteral("1"), path});
    ffmpeg.waitForFinished(60000);
}

//! The composer's mention list and drop target in a group room of 40 members: "@" typed
//! near the right edge opens the pop-up above it, shifted to fit; scrolling loads the
//! second page; Enter inserts the highlighted member. Files dragged onto the window show
//! the veil and arrive as tiles. At a phone width the list stands in the composer.
bool walkMentionsAndDrops(QQuickWindow* window, app::Program& program, const QString& hs, const QDir& out)
{
    // There are 39 names for the users team00 to team38. With the signed-in user they make the
    // room's 40 members, so this list, the loop's bound and the row count awaited after scrolling
    // have to change together.
    static const char* const names[] = {"Ada", "Bram", "Cleo", "Dev", "Edda", "Finn", "Gale", "Hugo", "Ines", "Jora",
                                        "Kai", "Lena", "Milo", "Nora", "Otto", "Pia", "Quin", "Rhea", "Sami", "Tove",
                                        "Uma", "Vito", "Wren", "Xena", "Yuri", "Zoe", "Abel", "Bea", "Cyd", "Dora",
                                        "Emil", "Fay", "Gus", "Hedy", "Ivo", "Jade", "Kit", "Lars", "Maud"};
    const QString me = programChat().userId().value_or(QString());
    // Cuts the user part out of the full id: "@ann:host" loses its "@" and keeps what stands
    // before the first colon, "ann".
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);
    QJsonArray members{localpart};
    for (int i = 0; i < 39; ++i) {
        // Pads the number to two digits, so 0 gives "team00" and 12 gives "team12".
        const QString user = QStringLiteral("team%1").arg(i, 2, 10, QLatin1Char('0'));
        homeserver(hs, "POST", QStringLiteral("/_test/users"),
                   {{QStringLiteral("username"), user},
                    {QStringLiteral("password"), QStringLiteral("team-pw")},
                    {QStringLiteral("displayname"), QString::fromLatin1(names[i]) + QStringLiteral(" Team")}});
        // team00 creates the room and is in it already, so it is left out of the member list; the
        // other 38 and the signed-in user are the ones to add.
        if (i > 0)
            members.append(user);
    }
    const QJsonObject seeded = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        QJsonObject{{QStringLiteral("creator"), QStringLiteral("team00")},
                    {QStringLiteral("name"), QStringLiteral("Whole team")},
                    {QStringLiteral("members"), members},
                    {QStringLiteral("events"),
                     QJsonArray{QJsonObject{{QStringLiteral("sender"), QStringLiteral("team00")},
                                            {QStringLiteral("body"), QStringLiteral("Who takes the Friday slot?")}}}}});
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    if (roomId.isEmpty())
        return fail("the team room could not be seeded");
    if (!openRoom(window, program, roomId, 1))
        return false;
    // The members must be stored here before the list can offer them.
    if (!spin([&] {
            // An empty search text asks for members without a filter. The query is repeated until
            // enough of them are stored, as they arrive with the sync after the room itself.
            auto page = programChat().queries().searchMembers(QString(), roomId, 30);
            spin([&] { return page.isReady(); });
            return page.isReady() && !page.hasError() && page.result().members.size() >= 10;
        }, 60000))
        return fail("the team room's 40 members were not stored");
    // Fetched after the room was opened, because the composer of the room shown before is not the
    // one to test.
    auto* composer = composerOf(window);
    QQuickItem* field = find(window, QStringLiteral("composerTextField"));
    if (!focusField(window) || !field)
        return false;

    // Words up to near the right edge of the field, then the "@". The rewrite pen comes
    // beside the field with the first word and narrows it, so the room is measured after.
    const QString first = QStringLiteral("later ");
    typeText(window, first);
    if (!spin([&] {
            QQuickItem* pen = find(window, QStringLiteral("composerAiPenMenu"));
            return composer->text() == first && pen && pen->isVisible();
        }))
        return fail("the first word brought no rewrite pen");
    idle(window);
    // Measured with the field's own font, so the loop stops near the right edge whatever font the
    // machine provides.
    const QFontMetricsF metrics(field->property("font").value<QFont>());
    // Leaves 68 units of the field free. Take a width of 500 and 36 per "later ": the room is 432,
    // words are added up to 396, and there the loop stops because 396 + 36 is not less than 432.
    const qreal room = field->width() - 28 - 40;
    QString words = first;
    while (metrics.horizontalAdvance(words + QStringLiteral("later ")) < room)
        words += QStringLiteral("later ");
    // The first word is in the field already, so just the remainder is typed. The words end in a
    // blank, which lets the "@" begin a new word.
    typeText(window, words.mid(first.size()) + QStringLiteral("@"));
    QQuickItem* popup = nullptr;
    QQuickItem* rows = nullptr;
    // Visible is not enough: the rows arrive after the pop-up, and its place and height are judged
    // below, so the first page must be in.
    if (!spin([&] {
            popup = find(window, QStringLiteral("mentionList"));
            rows = find(window, QStringLiteral("mentionRows"));
            return popup && rows && popup->isVisible() && rows->property("count").toInt() >= 29;
        }, 30000)) {
        // Tells the possible causes apart: no mention query, a query whose list is not shown, or a
        // list with too few rows. -1 stands for a list that was not found at all.
        std::fprintf(stderr, "walkthrough: text \"%s\", query %d, list shown %d, rows %d\n", qPrintable(composer->text()),
                     composer->hasMentionQuery(), composer->mentionListShown(),
                     rows ? rows->property("count").toInt() : -1);
        return fail("typing @ near the right edge opened no member pop-up");
    }
    std::printf("walkthrough: the first page offers %d members\n", rows->property("count").toInt());
    idle(window);
    // Both corners are taken in scene coordinates, so the pop-up can be compared with the window
    // and the field, whichever parents they have.
    const QRectF box(popup->mapToScene({0, 0}), QSizeF(popup->width(), popup->height()));
    const QPointF fieldTop = field->mapToScene({0, 0});
    std::printf("walkthrough: the mention pop-up stands at x %.0f..%.0f (window %d wide), lower edge %.0f, field top %.0f\n",
                box.left(), box.right(), window->width(), box.bottom(), fieldTop.y());
    // The pop-up must keep a margin of 8 on either side, with half a unit allowed for rounding: in
    // a window 1280 wide it may reach from 7.5 to 1272.5.
    if (box.right() > window->width() - 8 + 0.5 || box.left() < 8 - 0.5)
        return fail("the mention pop-up was not kept inside the window");
    // The lower edge may reach at most 8 below the field's top. With the field at 700, an edge at
    // 708 passes and one at 709 means that the pop-up covers the line being typed.
    if (box.bottom() > fieldTop.y() + 8)
        return fail("the mention pop-up did not stand above the line of the @");
    shootBoth(window, out, QStringLiteral("mention-popup"));

    // Scrolling to the end loads the second page.
    rows->setProperty("contentY", rows->property("contentHeight").toDouble());
    // The content grows when rows arrive, so each poll scrolls to the end as it is then. The lower
    // bound of 0 covers content shorter than the view. 39 rows are the room's 40 members less one.
    if (!spin([&] {
            rows->setProperty("contentY", std::max(0.0, rows->property("contentHeight").toDouble() - rows->height()));
            return rows->property("count").toInt() == 39;
        }, 30000))
        return fail("scrolling the member list did not load the second page");
    std::printf("walkthrough: the member list holds %d members after scrolling\n", rows->property("count").toInt());

    // Down, then Enter inserts the highlighted member.
    QTest::keyClick(window, Qt::Key_Down);
    // While the list is open, Return has to pick a member and not send the message. The checks
    // below show that: the query is closed and the composer knows a mention.
    QTest::keyClick(window, Qt::Key_Return);
    if (!spin([&] { return !composer->hasMentionQuery() && !composer->mentions().empty(); }))
        return fail("Enter did not insert the highlighted member");
    const auto& mention = composer->mentions().back();
    std::printf("walkthrough: Enter inserted \"@%s\" (%s)\n", qPrintable(mention.displayName), qPrintable(mention.userId));
    // The name is followed by a blank, so the user can type on: the text ends like "later @Bram
    // Team ".
    if (!composer->text().endsWith(QStringLiteral("@") + mention.displayName + QLatin1Char(' ')))
        return fail("the inserted member is not in the text");
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    if (!spin([&] { return composer->text().isEmpty(); }))
        return fail("the field did not clear");

    // Two files dragged from the desktop and dropped on the window.
    QTemporaryDir scratch;
    const QString png = scratch.filePath(QStringLiteral("rota.png"));
    makePicture(png);
    const QString notes = scratch.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and with that writes out its content, before its
        // address is given to the drag.
        QFile file(notes);
        file.open(QIODevice::WriteOnly);
        file.write("Friday: Ada, Bram\n");
    }
    // The drag events below keep a pointer to this object and do not own it, so it has to outlive
    // both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(notes)});
    // Three quarters across and half way down, (960, 400) in a window of 1280 x 800.
    const QPoint centre(window->width() * 3 / 4, window->height() / 2);
    // No system drag is running, so the events are made by hand and sent to the window. The enter
    // has to come first, since Qt Quick delivers the drop to the items that took part in the drag.
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!spin([&] {
            QQuickItem* veil = find(window, QStringLiteral("dropOverlay"));
            return veil && veil->isVisible();
        }))
        return fail("dragging files over the window showed no veil");
    idle(window);
    // The blur needs shaders and may be absent, so it is reported and not required; the veil
    // itself is required.
    QQuickItem* blur = find(window, QStringLiteral("dropBlur"));
    std::printf("walkthrough: the veil %s\n", blur && blur->isVisible() ? "blurs and tints what lies behind it"
                                                                         : "tints what lies behind it (no shaders here)");
    shootBoth(window, out, QStringLiteral("drop-veil"));
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Two tiles are not enough: canSendNow() also has to hold, so that the tiles are shot when
    // they are ready to go.
    if (!spin([&] { return composer->attachments().size() == 2 && composer->canSendNow(); }, 30000))
        return fail("the dropped files did not arrive as tiles");
    if (find(window, QStringLiteral("dropOverlay")))
        return fail("the veil stayed after the drop");
    std::printf("walkthrough: dropped %s and %s arrived as tiles\n",
                qPrintable(composer->attachments()[0].file->name()), qPrintable(composer->attachments()[1].file->name()));
    idle(window);
    shootBoth(window, out, QStringLiteral("dropped-tiles"));
    // Takes the first tile and reads the list anew each round, since a removal changes the list.
    // The loop relies on removeAttachment shrinking it before it returns.
    while (!composer->attachments().empty())
        composer->removeAttachment(composer->attachments().front().id);

    // A phone-sized window lists the members in the composer itself.
    window->resize(480, 800);
    idle(window);
    if (!spin([&] { return composerOf(window) != nullptr && find(window, QStringLiteral("composerTextField")); }, 30000))
        return fail("the narrow window lost the composer");
    // The resize may have built another composer, so the pointer from the wide window is replaced
    // before anything is typed.
    composer = composerOf(window);
    if (!focusField(window))
        return false;
    typeText(window, QStringLiteral("@"));
    // The floating pop-up names its list "mentionRows" too, so the search is limited to the row
    // inside the composer. A row of height 0 counts as closed.
    if (!spin([&] {
            QQuickItem* row = find(window, QStringLiteral("mobileMentionRow"));
            QQuickItem* list = row ? test::findItem(row, QStringLiteral("mentionRows")) : nullptr;
            return row && row->isVisible() && row->height() > 0 && list && list->property("count").toInt() > 0;
        }, 30000))
        return fail("the narrow window showed no mention list in the composer");
    // The two forms of the list exclude each other: a pop-up that exists but stays hidden is
    // accepted, a visible one is not.
    if (QQuickItem* floating = find(window, QStringLiteral("mentionPopover")); floating && floating->isVisible())
        return fail("the narrow window opened the pop-up as well");
    idle(window);
    shootBoth(window, out, QStringLiteral("mention-mobile"));
    // Enter picks from the list in the composer too, which then goes.
    QTest::keyClick(window, Qt::Key_Return);
    // The row may stay in the tree once the list closes, so a height of 0 is as good as its
    // absence. The field was empty before, so the text has to begin with the inserted "@".
    if (!spin([&] {
            QQuickItem* row = find(window, QStringLiteral("mobileMentionRow"));
            return !composer->hasMentionQuery() && composer->text().startsWith(QLatin1Char('@'))
                && (!row || row->height() == 0);
        }))
        return fail("Enter did not pick from the narrow window's mention list");
    std::printf("walkthrough: the narrow window's list inserted \"%s\"\n", qPrintable(composer->text().trimmed()));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    // The next steps expect the wide layout, so the field is emptied and the size restored before
    // returning.
    window->resize(1280, 800);
    idle(window);
    return true;
}

//! The share sheet through its gallery entry: two files in the backend's storage and a
//! text go to two chats with Carol; both rows read sent, and Carol receives the two files
//! and then the text in each. At a phone width the sheet opens from the bottom.
bool shareToChats(QQuickWindow* window, const QString& hs, const QString& token, const QString& firstRoomId,
                  const QDir& out)
{
    const QString secondRoomId = roomFromCarol(hs, QStringLiteral("Planning"), QStringLiteral("Planning starts here"));
    if (secondRoomId.isEmpty())
        return false;

    // The two sample files, stored in the user's folder of the backend's storage.
    QTemporaryDir scratch;
    const QString picture = scratch.filePath(QStringLiteral("sample.png"));
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(0x3b, 0x7d, 0xd8));
        image.save(picture);
    }
    const QString document = scratch.filePath(QStringLiteral("sample.pdf"));
    {
        // As above, the block's end closes the file, so the upload below reads it complete. The
        // content is a single blank page.
        QFile file(document);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                   "endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    }
    // The gallery entry itself tells under which paths it will look for its files, so the upload
    // and the sheet cannot disagree. The size is checked before the two entries are used by index:
    // the first is paired with the picture, the second with the PDF.
    const QVariantList samples = chatui::ShareToChatDevelopment([] { return programBackend().currentUserId(); }).storedSamples();
    if (samples.size() != 2)
        return fail("the gallery entry knows no sample files");
    for (const auto& [sample, local] : {std::pair{samples[0].toMap(), picture}, std::pair{samples[1].toMap(), document}}) {
        auto stored = files::RemoteFileRepository::uploadThrough(
            programBackend(), QStringLiteral("users"), local, sample.value(QStringLiteral("path")).toString(),
            sample.value(QStringLiteral("mimeType")).toString());
        // isReady() has to be true before hasError() says anything, hence this order. Each upload
        // is finished before the next one starts.
        if (!spin([&] { return stored.isReady(); }, 30000) || stored.hasError())
            return fail("a sample file could not be stored");
    }

    // The gallery, over the program's window, with the share sheet's development entry.
    QQmlComponent galleryComponent(qmlEngine(window->contentItem()));
    // The page fills whatever parent it gets, and the high z puts it above the program's own
    // pages.
    galleryComponent.setData("import Pellum.Ui\nGalleryPage { anchors.fill: parent; z: 1000 }\n", QUrl());
    // The unique_ptr owns the gallery. setParentItem below makes the window its visual parent
    // only, so the page leaves the window when this function ends, on the failure paths too.
    std::unique_ptr<QObject> gallery(galleryComponent.create(qmlContext(window->contentItem())));
    if (!gallery)
        return fail(qPrintable(galleryComponent.errorString()));
    qobject_cast<QQuickItem*>(gallery.get())->setParentItem(window->contentItem());
    // Used twice, in the wide window and at a phone's width, so the entry is looked up on each
    // call and its position is read after the layout has settled.
    const auto openEntry = [&]() -> bool {
        idle(window);
        QQuickItem* entry = find(window, QStringLiteral("galleryEntry:Share to chat"));
        if (!entry)
            return fail("the gallery has no share entry");
        QTest::mouseClick(window, Qt::LeftButton, {}, entry->mapToScene({entry->width() / 2, entry->height() / 2}).toPoint());
        return true;
    };
    const auto rowOf = [&](const QString& roomId) { return shareSheetRow(window, roomId); };
    const auto shown = shownUnder;
    // The veil must exist and be hidden: a missing veil means that the sheet is not open yet, a
    // visible one that it is still loading. Both chats must have a row as well.
    const auto ready = [&] {
        QQuickItem* veil = find(window, QStringLiteral("shareVeil"));
        return veil && !veil->isVisible() && rowOf(firstRoomId) && rowOf(secondRoomId);
    };
    if (!openEntry())
        return false;
    if (!spin(ready, 60000))
        return fail("the share sheet did not download its files and list both chats");
    // One chat after the other: the second send is clicked when the first row already reads sent.
    for (const QString& roomId : {firstRoomId, secondRoomId}) {
        QQuickItem* send = nullptr;
        // The row and its button are looked up on every poll, because the list may rebuild its
        // rows while it waits. The button counts once it is allowed, as a click before that would
        // do nothing.
        if (!spin([&] {
                QQuickItem* row = rowOf(roomId);
                send = row ? shown(row, "shareSend") : nullptr;
                return send && send->property("allowed").toBool();
            }, 30000))
            return fail("a chat row offered no send");
        QTest::mouseClick(window, Qt::LeftButton, {}, send->mapToScene({send->width() / 2, send->height() / 2}).toPoint());
        if (!spin([&] { QQuickItem* row = rowOf(roomId); return row && shown(row, "shareSent"); }, 90000))
            return fail("a chat row did not read sent");
    }
    idle(window);
    shootBoth(window, out, QStringLiteral("share-sent"));

    // Carol gets both files, then the text, in each chat.
    for (const QString& roomId : {firstRoomId, secondRoomId}) {
        // Positions in the newest-first list, with -1 for not seen. A smaller number is a newer
        // event, so text 0, pdf 1 and picture 2 is the right order, while text 2 and pdf 0 means
        // that the text went out before a file.
        int picture = -1;
        int pdf = -1;
        int text = -1;
        spin(
            [&] {
                const QJsonArray events = carolsEvents(hs, token, roomId);
                // Reset on every poll, because new events shift the positions and a number from an
                // older page would spoil the comparison of order.
                picture = pdf = text = -1;
                for (int i = 0; i < events.size(); ++i) {
                    const QJsonObject c = events[i].toObject().value(QStringLiteral("content")).toObject();
                    const QString type = c.value(QStringLiteral("msgtype")).toString();
                    const QString body = c.value(QStringLiteral("body")).toString();
                    // The room's rules decide whether the picture goes as an image or a file.
                    if (type != QLatin1String("m.text") && body.startsWith(QLatin1String("share-sample"))
                        && !body.endsWith(QLatin1String(".pdf")))
                        picture = i;
                    else if (type == QLatin1String("m.file") && body == QLatin1String("share-sample.pdf"))
                        pdf = i;
                    else if (type == QLatin1String("m.text") && body == QLatin1String("Notes from the gallery"))
                        text = i;
                }
                return picture >= 0 && pdf >= 0 && text >= 0;
            },
            30000);
        if (picture < 0 || pdf < 0 || text < 0) {
            std::fprintf(stderr, "walkthrough: Carol's events: %s\n",
                         QJsonDocument(carolsEvents(hs, token, roomId)).toJson(QJsonDocument::Compact).constData());
            return fail("Carol did not receive the two files and the text");
        }
        // Newest first: the text is newer than both files.
        if (text > picture || text > pdf)
            return fail("the text arrived before the files");
        std::printf("walkthrough: Carol received share-sample.png, share-sample.pdf, then the text in %s\n",
                    qPrintable(roomId));
    }
    // The sheet has to be gone from the tree, not just hidden, since the phone part below waits
    // for a newly opened one.
    QTest::keyClick(window, Qt::Key_Escape);
    if (!spin([&] { QQuickItem* popover = find(window, QStringLiteral("shareVeil")); return popover == nullptr; }, 10000))
        return fail("the share popover did not close");

    // A phone-sized window: the sheet.
    const QSize wide = window->size();
    window->resize(400, 800);
    // The gallery still lies over the window, so its entry opens the sheet a second time. This
    // round is for the layout: nothing is sent.
    if (!openEntry())
        return false;
    if (!spin(ready, 60000))
        return fail("the share sheet did not open at a phone width");
    idle(window);
    shootBoth(window, out, QStringLiteral("share-xs"));
    QTest::keyClick(window, Qt::Key_Escape);
    idle(window);
    window->resize(wide);
    idle(window);
    return true;
}

// Runs the steps in a fixed order on one account, one room and, up to the read-only room, one
// composer. Each step has to leave the field without text or attachments, as the next one compares
// the whole text or sends what is there. The first failure ends the walk.
bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    // Holds the voice note, the pictures and the PDF. The recorder and the preview port read from
    // it long after the files were made, so it has to live as long as the walk.
    QTemporaryDir scratch;
    const QString noteFile = scratch.filePath(QStringLiteral("voice.ogg"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), noteFile,
                                      QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                                      QStringLiteral("330")});
    // Two checks, because sox can end in time and still have written nothing.
    if (!sox.waitForFinished(30000) || !QFile::exists(noteFile))
        return fail("sox could not make the voice note");
    auto recorder = std::make_shared<WalkthroughRecorder>(noteFile);
    app::FileWiring& fileWiring = program.root().files();
    auto env = chatui::ChatComposerHost::Ports::program([]() -> chat::ChatService& { return programChat(); },
                                                        fileWiring.recording(), fileWiring.playback(),
                                                        fileWiring.serviceAccess(), program.root().mediaLibrary());
    // A copy of the program's function, taken before env.ports is replaced. The new function calls
    // this copy; calling env.ports from inside would call itself.
    const auto programPorts = env.ports;
    // No web here: the link-preview site is a canned page with the whiteboard as its image.
    const QString previewImage = scratch.filePath(QStringLiteral("preview.png"));
    env.ports = [programPorts, recorder, previewImage] {
        auto ports = programPorts();
        // The port hands out a plain pointer. The shared pointer captured by the lambda keeps the
        // recorder alive for as long as the ports exist.
        ports.recorder = [recorder]() -> chatui::ComposerRecorder* { return recorder.get(); };
        ports.fetchPreview = [previewImage](QString url) {
            net::LinkPreview preview;
            preview.url = url;
            preview.title = QStringLiteral("Friday minutes");
            // Opened when a preview is asked for, not when the ports are set up. The image is
            // copied to this path just before the link is typed; until then the card would have a
            // title and no image.
            QFile image(previewImage);
            if (image.open(QIODevice::ReadOnly)) {
                preview.imageBytes = image.readAll();
                preview.imageMimeType = QStringLiteral("image/png");
            }
            return Future<std::optional<net::LinkPreview>>::ready(preview);
        };
        return ports;
    };
    // The composers the window makes from here on take these.
    ui::QmlProgramObjects::providePorts<chatui::ChatComposerHost>(*qmlEngine(window), std::move(env));

    if (!newUserToChatHome(window, program, base, QStringLiteral("frank.composer@example.com"),
                           QStringLiteral("frank composer"), QStringLiteral("frank_composer")))
        return false;
    // Has to come before the user id is read: the id names the account in both rooms, and its
    // server part is used to build Carol's id.
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);

    homeserver(hs, "POST", QStringLiteral("/_test/users"),
               {{QStringLiteral("username"), QStringLiteral("carol")},
                {QStringLiteral("password"), QStringLiteral("carol-pw")},
                {QStringLiteral("displayname"), QStringLiteral("Carol")}});
    // Carol has no client here, so her token is fetched with a plain login and used to read the
    // rooms from the server. A refused login has no access_token, which leaves this string empty.
    const QString token =
        homeserver(hs, "POST", QStringLiteral("/_matrix/client/v3/login"),
                   {{QStringLiteral("type"), QStringLiteral("m.login.password")},
                    {QStringLiteral("identifier"), QJsonObject{{QStringLiteral("type"), QStringLiteral("m.id.user")},
                                                               {QStringLiteral("user"), QStringLiteral("carol")}}},
                    {QStringLiteral("password"), QStringLiteral("carol-pw")}})
            .value(QStringLiteral("access_token"))
            .toString();
    if (token.isEmpty())
        return fail("Carol could not sign in to the homeserver");
    // Takes everything after the first colon, so a port survives: "@ann:localhost:8008" gives
    // "@carol:localhost:8008".
    const QString carol = QStringLiteral("@carol:") + me.section(QLatin1Char(':'), 1);
    const QJsonObject seeded = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        QJsonObject{{QStringLiteral("creator"), QStringLiteral("carol")},
                    {QStringLiteral("name"), QStringLiteral("Minutes")},
                    {QStringLiteral("members"), QJsonArray{localpart}},
                    {QStringLiteral("events"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("ask")},
                                            {QStringLiteral("sender"), QStringLiteral("carol")},
                                            {QStringLiteral("body"), QStringLiteral("Can you send the minutes?")}}}}});
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    // "ask" is the label given to the event in the request. The reply maps it to the event id made
    // by the server, which the reply step needs.
    const QString askId = seeded.value(QStringLiteral("events")).toObject().value(QStringLiteral("ask")).toString();
    // A room where only Carol may write: its message level is above the user's.
    const QJsonObject closed = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        QJsonObject{{QStringLiteral("creator"), QStringLiteral("carol")},
                    {QStringLiteral("name"), QStringLiteral("Announcements")},
                    {QStringLiteral("members"), QJsonArray{localpart}},
                    {QStringLiteral("events"),
                     QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("event")},
                                            {QStringLiteral("sender"), QStringLiteral("carol")},
                                            {QStringLiteral("type"), QStringLiteral("m.room.power_levels")},
                                            {QStringLiteral("state_key"), QString()},
                                            {QStringLiteral("content"),
                                             QJsonObject{{QStringLiteral("users"), QJsonObject{{carol, 100}}},
                                                         {QStringLiteral("events"),
                                                          QJsonObject{{QStringLiteral("m.room.message"), 50}}}}}},
                                QJsonObject{{QStringLiteral("sender"), QStringLiteral("carol")},
                                            {QStringLiteral("body"), QStringLiteral("Read only here.")}}}}});
    // Messages need level 50 in this room and the levels name Carol alone, with 100. By Matrix's
    // rules an unlisted user has level 0 unless a default says otherwise, so the user falls short,
    // while Carol's own message is still accepted after the change.
    const QString closedId = closed.value(QStringLiteral("room_id")).toString();
    if (roomId.isEmpty() || askId.isEmpty() || closedId.isEmpty())
        return fail("the rooms could not be seeded");
    if (!linkSimulatedPhone(hs))
        return false;
    if (!spin([&] { return find(window, QStringLiteral("chatLayout")) != nullptr; }))
        return fail("a linked account did not bring the chat layout");
    if (!openRoom(window, program, roomId, 1))
        return false;
    // Kept for all steps in this room. It is not fetched again, so nothing before walkAiRewrites
    // may change the window's size or leave the room.
    auto* composer = composerOf(window);
    idle(window);
    shootBoth(window, out, QStringLiteral("empty"));

    // Type, mention Carol as the mention list would, reply to her question and send.
    if (!focusField(window))
        return false;
    typeText(window, QStringLiteral("Here you go @"));
    if (!spin([&] { return composer->hasMentionQuery(); }))
        return fail("typing @ opened no mention query");
    // Replaces the open "@" query by Carol's mention, which is why the wait for the query comes
    // first. The full id passed here is the one expected in the event's m.mentions.
    composer->applyMentionOf(carol, QStringLiteral("Carol"));
    typeText(window, QStringLiteral("they are attached"));
    composer->setReplyById(askId);
    // The target is looked up by its id and arrives later. Sending before it is there would give a
    // message without the reply relation that is checked below.
    if (!spin([&] { return composer->replyTo() != nullptr; }))
        return fail("the reply target did not come");
    idle(window);
    shootBoth(window, out, QStringLiteral("replying"));
    QTest::keyClick(window, Qt::Key_Return);
    // Looks for a part of the body, since the text typed before and the mention stand in front of
    // it.
    const QJsonObject sent = carolReceives(hs, token, roomId, [](const QJsonObject& c) {
        return c.value(QStringLiteral("body")).toString().contains(QLatin1String("they are attached"));
    });
    if (sent.isEmpty())
        return fail("Carol did not receive the message");
    const QJsonObject content = sent.value(QStringLiteral("content")).toObject();
    // The name in the text does not notify anybody; what counts for a mention is the id in
    // m.mentions, so that is what is checked.
    if (!content.value(QStringLiteral("m.mentions")).toObject().value(QStringLiteral("user_ids")).toArray().contains(carol))
        return fail("the message did not mention Carol");
    if (content.value(QStringLiteral("m.relates_to")).toObject().value(QStringLiteral("m.in_reply_to")).toObject()
            .value(QStringLiteral("event_id")).toString() != askId)
        return fail("the message did not reply to Carol's question");
    std::printf("walkthrough: Carol received \"%s\" with the mention and the reply\n",
                qPrintable(content.value(QStringLiteral("body")).toString()));

    // Edit it: Escape cancels, then the edit is saved.
    const QString ownId = sent.value(QStringLiteral("event_id")).toString();
    // The server had the message before this client stored it with its final id. The edit finds
    // the message by that id, so the wait is for the local copy.
    if (!spin([&] {
            auto found = programChat().queries().fetchEventById(roomId, ownId);
            spin([&] { return found.isReady(); });
            return found.isReady() && !found.hasError() && found.result().has_value();
        }, 30000))
        return fail("the sent message was not stored here");
    composer->startEditById(ownId);
    if (!spin([&] { return composer->editing() != nullptr; }))
        return fail("the edit did not open");
    idle(window);
    shootBoth(window, out, QStringLiteral("editing"));
    focusField(window);
    QTest::keyClick(window, Qt::Key_Escape);
    // Cancelling must also empty the field: the old message's text was loaded for the edit and
    // would otherwise go out as a new message.
    if (!spin([&] { return composer->editing() == nullptr && composer->text().isEmpty(); }))
        return fail("Escape did not cancel the edit");
    composer->startEditById(ownId);
    if (!spin([&] { return composer->editing() != nullptr; }))
        return fail("the edit did not open again");
    focusField(window);
    typeText(window, QStringLiteral(" (updated)"));
    QTest::keyClick(window, Qt::Key_Return);
    // Recognised by its relation and not by its text: m.replace has to point to the id of the
    // first message. The new text is in m.new_content, which is printed below.
    const QJsonObject edit = carolReceives(hs, token, roomId, [&](const QJsonObject& c) {
        const QJsonObject rel = c.value(QStringLiteral("m.relates_to")).toObject();
        return rel.value(QStringLiteral("rel_type")).toString() == QLatin1String("m.replace")
            && rel.value(QStringLiteral("event_id")).toString() == ownId;
    });
    if (edit.isEmpty())
        return fail("Carol did not receive the replacement");
    std::printf("walkthrough: Carol received the replacement \"%s\"\n",
                qPrintable(edit.value(QStringLiteral("content")).toObject().value(QStringLiteral("m.new_content"))
                               .toObject().value(QStringLiteral("body")).toString()));

    // An image with a caption, then a PDF, as dropped files.
    const QString image = scratch.filePath(QStringLiteral("whiteboard.png"));
    makePicture(image);
    const QString pdf = scratch.filePath(QStringLiteral("minutes.pdf"));
    {
        QFile file(pdf);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                   "endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    }
    // Two conditions: the future shows that the files were taken over, and canSendNow() that the
    // composer would send them. Return pressed earlier could find nothing ready.
    auto dropped = composer->addFiles({{QStringLiteral("whiteboard.png"), image}});
    if (!spin([&] { return dropped.isReady() && composer->canSendNow(); }, 30000))
        return fail("the dropped image did not become ready");
    focusField(window);
    typeText(window, QStringLiteral("The whiteboard"));
    idle(window);
    shootBoth(window, out, QStringLiteral("attachment"));
    QTest::keyClick(window, Qt::Key_Return);
    // The caption becomes the body of the media event. Any type but m.text is accepted, and the
    // log line names the one that came; a caption sent as a message of its own would be m.text and
    // does not match.
    const QJsonObject captioned = carolReceives(hs, token, roomId, [](const QJsonObject& c) {
        return c.value(QStringLiteral("msgtype")).toString() != QLatin1String("m.text")
            && c.value(QStringLiteral("body")).toString() == QLatin1String("The whiteboard");
    });
    if (captioned.isEmpty()) {
        std::fprintf(stderr, "walkthrough: Carol's events: %s\n",
                     QJsonDocument(carolsEvents(hs, token, roomId)).toJson(QJsonDocument::Compact).constData());
        return fail("Carol did not receive the captioned image");
    }
    std::printf("walkthrough: Carol received a %s with the caption \"The whiteboard\"\n",
                qPrintable(captioned.value(QStringLiteral("content")).toObject().value(QStringLiteral("msgtype")).toString()));
    auto droppedPdf = composer->addFiles({{QStringLiteral("minutes.pdf"), pdf}});
    if (!spin([&] { return droppedPdf.isReady() && composer->canSendNow(); }, 30000))
        return fail("the dropped PDF did not become ready");
    // There is no text to go with the PDF, so it is sent through the controller and not with
    // Return in the field.
    composer->sendFromRow();
    if (carolReceives(hs, token, roomId, [](const QJsonObject& c) {
            return c.value(QStringLiteral("msgtype")).toString() == QLatin1String("m.file");
        }).isEmpty())
        return fail("Carol did not receive the PDF");

    // A link card for the first link, then a file over the room's size limit.
    QFile::copy(image, previewImage);
    focusField(window);
    typeText(window, QStringLiteral("Notes at https://minutes.example/friday"));
    if (!spin([&] { return composer->linkPreview().has_value(); }, 10000))
        return fail("the link card did not come");
    idle(window);
    shootBoth(window, out, QStringLiteral("link"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    // The card belongs to the link in the text and has to go with it, or it would be attached to
    // whatever is written next.
    if (!spin([&] { return composer->text().isEmpty() && !composer->linkPreview(); }))
        return fail("clearing the field left the text or its card");
    const QString big = scratch.filePath(QStringLiteral("archive.bin"));
    {
        QFile file(big);
        file.open(QIODevice::WriteOnly);
        file.resize(101LL * 1024 * 1024); // sparse: no data written
    }
    auto droppedBig = composer->addFiles({{QStringLiteral("archive.bin"), big}});
    // The list is checked for being empty before its first entry is read, since the tile may come
    // later than the future. The state alone decides; the reason is printed below.
    if (!spin([&] {
            return droppedBig.isReady() && !composer->attachments().empty()
                && composer->attachments().front().state() == chatui::ComposerSlotState::rejected;
        }, 30000))
        return fail("the file over the size limit was not refused");
    std::printf("walkthrough: the big file was refused: %s\n", qPrintable(*composer->attachments().front().error));
    idle(window);
    shootBoth(window, out, QStringLiteral("rejected"));
    // The refused tile is taken away so that it does not stand in the way of the voice note and
    // the drafts that follow.
    composer->removeAttachment(composer->attachments().front().id);

    // A voice note: record, review, send.
    composer->startVoiceNow();
    if (!spin([&] { return composer->voiceActive(); }))
        return fail("the voice row did not open");
    idle(window);
    shootBoth(window, out, QStringLiteral("voice-recording"));
    // Ends the scripted recording: the recorder's stopRecording hands over the prepared file, and
    // recordedVoice() holds it until it is sent.
    composer->stopVoiceNow();
    if (!spin([&] { return composer->recordedVoice().has_value(); }))
        return fail("the voice note did not come for review");
    idle(window);
    shootBoth(window, out, QStringLiteral("voice-review"));
    composer->sendVoiceNow();
    // An ordinary sound file is m.audio as well; the extra voice key is what marks the event as a
    // voice note.
    if (carolReceives(hs, token, roomId, [](const QJsonObject& c) {
            return c.value(QStringLiteral("msgtype")).toString() == QLatin1String("m.audio")
                && c.contains(QStringLiteral("org.matrix.msc3245.voice"));
        }).isEmpty())
        return fail("Carol did not receive the voice note");
    std::printf("walkthrough: Carol received the voice note\n");

    if (!walkRewrite(window, program, composer, out))
        return false;
    // Resizes the window and fetches its own composer pointers on the way, so the one held here is
    // not to be used after this call.
    if (!walkAiRewrites(window, program, composer, base, out))
        return false;

    // The room where the user may not write shows the read-only line.
    if (!openRoom(window, program, closedId, 1))
        return false;
    // Waits for the notice itself, since the room's levels can arrive later than the page.
    if (!spin([&] {
            QQuickItem* notice = find(window, QStringLiteral("composerReadOnly"));
            return notice && notice->isVisible();
        }, 30000))
        return fail("the read-only room offered the composer");
    shootBoth(window, out, QStringLiteral("read-only"));
    if (!walkMentionsAndDrops(window, program, hs, out))
        return false;
    // Uses the first room again and makes a second one, and reads both with Carol's token from the
    // login above.
    if (!shareToChats(window, hs, token, roomId, out))
        return false;
    // Reached when none of the steps above has failed, as each of them returns at its first
    // failure.
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 300000}});
}
