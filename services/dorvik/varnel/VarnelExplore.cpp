// explore: readers the design helper sends over the chats at once, each a conversation of
// its own over the design's research, reporting what it found with the messages' handles.
#include "services/dorvik/varnel/VarnelDesign.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

// Fans a design's reading out over several model conversations at once and joins their reports
// into one tool answer. The tool's handler checks that the helper and the design are still there,
// then exploreCall turns the arguments into tasks, fetches the chat list once and starts one
// runReader per task. Each reader gets a fresh conversation and a turn of its own, but they all
// work through the design's one research object, so files opened by one count against the others.
// A stop of the parent conversation reaches the readers through listeners that live only as long
// as their runs.
Q_LOGGING_CATEGORY(lcVarnelExplore, "pellum.varnel.explore")

namespace pellum::dorvik::varnel {

namespace explore_local {

//! Readers one explore call sends at most; a reader's turn (its last step for the report)
//! and the model steps it may take.
constexpr std::size_t kMostReaders = 6;
// The budget text promises one step fewer for reading: with 8, the reader is told it has 7 steps
// to read and one to report. The model step limit below is one higher than this turn limit, so
// change the two together.
constexpr int kReaderSteps = 8;
constexpr int kReaderModelSteps = 9;

} // namespace explore_local

using namespace explore_local;

DorvikLlmTool VarnelDesigner::exploreTool(const VarnelDesignPtr& design)
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    JsonSchema reader(JsonParameterType::Object,
                      JsonSchema::Fields()
                          .withProperties({{"task", JsonSchema(JsonParameterType::String,
                                                               JsonSchema::Fields()
                                                                   .withDescription(
                                                                       "What to find out and where: the chats by handle "
                                                                       "(\"c2\", \"c7\"), a kind of chat, or the whole "
                                                                       "inbox, and what the report should cover.")
                                                                   .withRequired())}})
                          .withAdditionalProperties(false));
    DorvikLlmTool::Options options;
    // The description spells the limit out as 6 while the schema takes it from kMostReaders; a
    // change to the constant has to reach this text too.
    options.parameters = DorvikLlmTool::Properties{
        {"readers", JsonSchema::array(reader, JsonSchema::ArrayFields()
                                                  .withDescription("One task for each reader, at most 6.")
                                                  .withMinItems(1)
                                                  .withMaxItems(static_cast<int>(kMostReaders))
                                                  .withRequired())},
    };
    // The tool can outlive both the design and the helper, so it holds neither: the handler locks
    // the one and tests the other at call time, and a late call gets a failed future.
    std::weak_ptr<VarnelDesign> weak = design;
    QPointer<VarnelDesigner> self(this);
    return DorvikLlmTool(
        "explore",
        "Send readers over the chats at once, each on its own task with reading steps of its own, and get back their "
        "reports, with the handles of the messages they found. For reading more than you could hold yourself: many "
        "chats, or one kind of thing across the inbox. They read and look inside files as you do, and share this "
        "request's files.",
        [self, weak](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                     const ConversationPtr& conversation) -> Future<ToolAnswer> {
            const VarnelDesignPtr held = weak.lock();
            if (!self || !held)
                return Future<ToolAnswer>::failed(std::make_exception_ptr(StateError("The design has ended.")));
            return self->exploreCall(held, callId, arguments.value_or(Json::object()), conversation);
        },
        std::move(options));
}

// The parameters are taken by value because this is a coroutine: references to the handler's
// locals would dangle after the first co_await. The design copy also keeps the design alive until
// the last report is in.
Future<ToolAnswer> VarnelDesigner::exploreCall(VarnelDesignPtr design, std::string callId, Json arguments,
                                               ConversationPtr conversation)
{
    QStringList tasks;
    if (arguments.contains("readers") && arguments["readers"].is_array()) {
        for (const Json& entry : arguments["readers"]) {
            // The cap is applied here as well as in the schema. Only usable tasks count: of nine
            // entries with two blank, the first six non-blank ones run and the seventh is dropped
            // without a word to the model.
            if (static_cast<std::size_t>(tasks.size()) >= kMostReaders)
                break;
            const QString task = entry.is_object() ? varnelTextAt(entry, "task").trimmed() : QString();
            if (!task.isEmpty())
                tasks << task;
        }
    }
    if (tasks.isEmpty())
        throw ToolValidationException({"Give each reader a `task`."});
    Future<QString> listing = design->research->chatList();
    const QString chats = co_await async::guarded(this, listing);
    // Each reader's stop listener is its own, by the call and its place in it: two explore
    // calls of one step stop and remove only their own readers.
    std::vector<Future<QString>> reports;
    for (int i = 0; i < tasks.size(); ++i)
        reports.push_back(runReader(design, tasks[i], chats, conversation,
                                    "design_reader_" + callId + "_" + std::to_string(i)));
    Future<std::vector<QString>> all = async::whenAll(std::move(reports));
    // Reports are paired with tasks by index, so the results must stay in the order the readers
    // were started.
    const std::vector<QString> done = co_await async::guarded(this, all);
    QStringList parts;
    for (int i = 0; i < tasks.size(); ++i)
        parts << QStringLiteral("Reader ") + QString::number(i + 1) + QStringLiteral(" (") + tasks[i]
                     + QStringLiteral("):\n") + done[static_cast<std::size_t>(i)];
    co_return ToolAnswer{dstd(parts.join(QStringLiteral("\n\n"))), {}};
}

Future<QString> VarnelDesigner::runReader(VarnelDesignPtr design, QString task, QString chats, ConversationPtr parent,
                                          std::string listenerKey)
{
    // Loaded on first use and kept for later readers. Readers started together may each find it
    // empty and load it; they then assign the same text.
    if (m_readerPrompt.empty()) {
        Future<std::string> loading = asset(kVarnelDesignReaderAsset);
        m_readerPrompt = co_await async::guarded(this, loading);
    }
    const std::shared_ptr<VarnelResearch> research = design->research;
    ConversationPtr reader = DorvikLlmConversation::withSystemPrompt(m_readerPrompt);
    reader->spanName = "ask_ai_design_reader";
    reader->reasoningEffort = "medium";
    reader->sessionId = parent->sessionId;
    reader->parentId = parent->spanId ? parent->spanId : parent->parentId;
    reader->addTools(research->tools());
    research->startTurn(reader, kReaderSteps, true);
    // Its first message holds the chat list's first page.
    research->markBriefListed(reader);
    reader->beginRun();
    reader->maxSteps = kReaderModelSteps;
    // A snapshot from the reader's start, never below zero. Other readers draw on the same count,
    // so fewer files may be left by the time this one opens any.
    const int canOpen = std::max(0, kVarnelDesignFileCap - research->filesOpened());
    const QStringList first{
        QStringLiteral("<owner>") + design->ownerLine + QStringLiteral("</owner>"),
        QStringLiteral("<chats>\n") + chats + QStringLiteral("\n</chats>"),
        QStringLiteral("<task>") + task + QStringLiteral("</task>"),
        QStringLiteral("<budget>") + QString::number(kReaderSteps - 1)
            + QStringLiteral(" steps for reading, and one for your report. ") + QString::number(canOpen)
            + QStringLiteral(" files can still be opened.</budget>"),
    };
    reader->addMessage(DorvikLlmMessage::user(dstd(first.join(QLatin1Char('\n')))));
    // Stopping the design stops its readers.
    parent->setListener(listenerKey, [reader] { return reader->stopGeneration(); }, true);
    QString report;
    try {
        Future<AgentRunResult> running = m_ports.completeConversation(reader, [] {});
        co_await async::guarded(this, running);
        // Walks back from the newest message to the last assistant text that isn't blank, passing
        // over assistant messages without text.
        for (auto it = reader->messages.rbegin(); it != reader->messages.rend(); ++it) {
            if ((*it)->role() != DorvikLlmMessageRole::assistant)
                continue;
            const QString text = dqt((*it)->content().value_or(std::string())).trimmed();
            if (!text.isEmpty()) {
                report = text;
                break;
            }
        }
        if (report.isEmpty())
            report = QStringLiteral("The reader ended without a report.");
    } catch (const async::OwnerGoneError&) {
        // The helper may be gone here, so only values held by the coroutine itself are touched,
        // not members. The error goes on to the caller instead of becoming a report.
        parent->removeListener(listenerKey);
        research->endTurn(reader);
        throw;
    } catch (...) {
        // Any other failure of the run becomes this reader's report, so the other readers'
        // findings still reach the model.
        const std::string error = errorText(std::current_exception());
        qCWarning(lcVarnelExplore).noquote() << "VARNEL: design reader failed" << QString::fromStdString(error);
        report = QStringLiteral("This reader failed (") + QString::fromStdString(error) + QStringLiteral(").");
    }
    // The listener holds the reader's conversation, so leaving it registered would keep that alive
    // on the parent. The branch that rethrows does the same two steps itself.
    parent->removeListener(listenerKey);
    research->endTurn(reader);
    co_return report;
}

} // namespace pellum::dorvik::varnel
