// The assistant's transcript drawn offscreen over a conversation of 300 messages (questions,
// long answers, record searches, proposed changes, steps with their outcomes, finished fills,
// a summarised history): laying it out from scratch, and one piece of a 2,000-word answer
// streamed under the held question and drawn, against a ListView of plain text rows with the
// same texts in the same run. The time per piece of each and their ratio are printed after
// the runs.
#include "bench/support/BenchSupport.h"
#include "features/assistant/AssistantHost.h"
#include "features/assistant/state/AssistantTranscriptState.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "tests/features/assistant/LongConversation.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

// Measures the chat view against a bare ListView in one offscreen process. A test harness supplies
// a started controller whose conversation is filled with 300 messages; the transcript reaches QML
// through a host set as a context property, while the plain list gets its texts as rows through
// invoked functions. Both draw by running the event loop and grabbing the window. The streaming
// pair grows one answer by ten words per iteration and starts a new question once it is full. The
// plugins are named here because statically linked QML modules need it to be linked in.
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace {

using namespace pellum;
using namespace pellum::dorvik;
using namespace pellum::dorvik::varnel;

constexpr int kMessages = 300;
constexpr int kAnswerWords = 2000;
// At ten words a piece an answer takes 200 iterations, so the 400 registered below stream two
// whole answers.
constexpr int kPieceWords = 10;

// Returns the whole text so far and not just the new piece, since each step replaces the message.
// Every 40th word ends a paragraph: 2,000 words make 50 paragraphs and 10,050 characters.
std::string piecesUpTo(int words)
{
    std::string text;
    for (int w = 0; w < words; ++w)
        text += (w % 40 == 39 ? "word\n\n" : "word ");
    return text;
}

// benchHost has to be a context property of the engine before this is created. The window is as
// large as the plain one below, so both fill the same area.
const char* kViewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 800
    visible: true
    VarnelChat {
        anchors.fill: parent
        mode: "sidebar"
        host: benchHost
        closeHandler: function () {}
    }
}
)";

// The alias lets C++ reach the list as a property of the window. setLast writes to the row at
// count - 1, so a row must have been added before.
const char* kPlainQml = R"(
import QtQuick
Window {
    width: 560
    height: 800
    visible: true
    property alias list: list
    ListView {
        id: list
        anchors.fill: parent
        spacing: 8
        model: ListModel { id: rows }
        delegate: Text {
            required property string body
            width: ListView.view.width
            wrapMode: Text.Wrap
            text: body
        }
        function add(body) { rows.append({ body: body }) }
        function setLast(body) { rows.setProperty(rows.count - 1, "body", body) }
    }
}
)";

// The object outlives the component but must not outlive the engine, so callers declare the engine
// first. QML that fails to load gives a null root and ends the program with the component's error.
std::unique_ptr<QObject> window(QQmlEngine& engine, const char* qml)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench-transcript.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        qFatal("%s", qPrintable(component.errorString()));
    return root;
}

//! Lets what waits for the event loop run, then draws a frame of \a root's window.
void draw(QObject* root)
{
    QCoreApplication::processEvents();
    // grabWindow renders the scene at once and returns its image, so the cost of the frame falls
    // into the timing. The root must be a QQuickWindow, as it is in both QML texts.
    benchmark::DoNotOptimize(qobject_cast<QQuickWindow*>(root)->grabWindow().constBits());
}

//! The assistant's transcript over the conversation, with a question whose answer streams.
struct Transcript
{
    // Members are set up in the order of their declaration: the harness, the controller it starts,
    // then the host, whose port reads the controller through this. The object must therefore stay
    // where it was built. The conversation is filled before refresh so that the host finds the
    // messages, and the context property is set before the window that uses it.
    Transcript()
        : controller(h.started()), host([this] {
              assistant::AssistantHost::Ports ports;
              ports.controller = [this]() -> VarnelController& { return *controller; };
              return ports;
          }())
    {
        assistant::test::fillConversation(controller->conversation(), kMessages);
        host.refresh();
        engine.rootContext()->setContextProperty(QStringLiteral("benchHost"), &host);
        root = window(engine, kViewQml);
        draw(root.get());
    }
    // The window goes first, while the host and the engine its bindings use still exist.
    ~Transcript() { root.reset(); }

    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller;
    assistant::AssistantHost host;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

void BM_TranscriptLayout(benchmark::State& state)
{
    for (auto _ : state) {
        // Built and destroyed inside the iteration, so the time spans controller, conversation,
        // engine, window, first frame and teardown.
        Transcript transcript;
        benchmark::DoNotOptimize(transcript.root.get());
    }
}

void BM_PlainListLayout(benchmark::State& state)
{
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller = h.started();
    assistant::test::fillConversation(controller->conversation(), kMessages);
    // Gathered before the timing; messages that are null or have no content give no row.
    QStringList texts;
    for (const MessagePtr& message : controller->conversation()->messages)
        if (message && message->content())
            texts << QString::fromStdString(*message->content());
    for (auto _ : state) {
        QQmlEngine engine;
        std::unique_ptr<QObject> root = window(engine, kPlainQml);
        auto* list = qvariant_cast<QObject*>(root->property("list"));
        for (const QString& text : texts)
            QMetaObject::invokeMethod(list, "add", Q_ARG(QVariant, text));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        draw(root.get());
    }
}

void BM_TranscriptStreamedPiece(benchmark::State& state)
{
    Transcript transcript;
    int words = 0;
    ConversationPtr streaming;
    // The pieces the transcript's rows showed as they came.
    qsizetype lastShown = -1;
    int drawnPieces = 0;
    for (auto _ : state) {
        if (words == 0) {
            // A new question, held a third down while its answer streams below it.
            state.PauseTiming();
            transcript.host.send(QStringLiteral("Walk me through every order"));
            QCoreApplication::processEvents();
            streaming = transcript.h.calls.back()->conversation;
            DorvikLlmMessage::AssistantParts parts;
            parts.content = "";
            // An empty answer goes in first because each piece overwrites the last message;
            // without it the first piece would replace whatever stood there.
            streaming->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
            draw(transcript.root.get());
            state.ResumeTiming();
        }
        words = std::min(kAnswerWords, words + kPieceWords);
        DorvikLlmMessage::AssistantParts parts;
        parts.content = piecesUpTo(words);
        streaming->messages.back() = DorvikLlmMessage::assistant(std::move(parts));
        // The controller tells the screens at most every so often while a reply streams; the
        // host is asked here at every piece, as each one would be shown.
        transcript.h.calls.back()->onStep();
        transcript.host.refresh();
        draw(transcript.root.get());
        const auto& shown = transcript.host.transcript()->model()->rows();
        // A piece counts as shown when the length of the last row's text has changed since the
        // last one counted. The drop from a full answer to a new short one counts too, and
        // starting at -1 lets even an empty first text count.
        if (!shown.empty() && shown.back().text.size() != lastShown) {
            lastShown = shown.back().text.size();
            ++drawnPieces;
        }
        if (words == kAnswerWords) {
            state.PauseTiming();
            // Ends the call outside the timing; with words back at 0 the next iteration sends a
            // new question.
            transcript.h.calls.back()->answer(piecesUpTo(words));
            QCoreApplication::processEvents();
            words = 0;
            state.ResumeTiming();
        }
    }
    const auto& rows = transcript.host.transcript()->model()->rows();
    state.counters["rows"] = double(rows.size());
    state.counters["pieces_shown"] = drawnPieces;
    state.counters["calls"] = double(transcript.h.calls.size());
    state.counters["last_reply"] = rows.empty() ? 0.0 : double(rows.back().text.size());
}

void BM_PlainListStreamedPiece(benchmark::State& state)
{
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller = h.started();
    assistant::test::fillConversation(controller->conversation(), kMessages);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = window(engine, kPlainQml);
    auto* list = qvariant_cast<QObject*>(root->property("list"));
    for (const MessagePtr& message : controller->conversation()->messages)
        if (message && message->content())
            QMetaObject::invokeMethod(list, "add", Q_ARG(QVariant, QString::fromStdString(*message->content())));
    int words = 0;
    for (auto _ : state) {
        if (words == 0) {
            state.PauseTiming();
            QMetaObject::invokeMethod(list, "add", Q_ARG(QVariant, QStringLiteral("Walk me through every order")));
            // An empty row for the answer, so that setLast grows it and leaves the question above
            // alone.
            QMetaObject::invokeMethod(list, "add", Q_ARG(QVariant, QString()));
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            draw(root.get());
            state.ResumeTiming();
        }
        words = std::min(kAnswerWords, words + kPieceWords);
        QMetaObject::invokeMethod(list, "setLast", Q_ARG(QVariant, QString::fromStdString(piecesUpTo(words))));
        draw(root.get());
        // No call has to be ended here: the next iteration just adds a fresh pair of rows.
        if (words == kAnswerWords)
            words = 0;
    }
}

BENCHMARK(BM_TranscriptLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainListLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TranscriptStreamedPiece)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);
BENCHMARK(BM_PlainListStreamedPiece)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These are the full reported names with the iteration count in them, so they have to follow
    // the registrations above. Both ratios need the run to be over, when the reporter has been
    // given the times.
    reporter.printRatio("BM_TranscriptLayout/iterations:5/real_time", "BM_PlainListLayout/iterations:5/real_time",
                        "transcript layout / plain list layout");
    reporter.printRatio("BM_TranscriptStreamedPiece/iterations:400/real_time",
                        "BM_PlainListStreamedPiece/iterations:400/real_time", "streamed piece / plain list piece");
    benchmark::Shutdown();
    return 0;
}
