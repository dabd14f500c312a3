#include "services/dorvik/varnel/VarnelController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/varnel/VarnelExtractionStatus.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {

VarnelController::VarnelController(VarnelControllerPorts ports, QObject* parent)
    : QObject(parent), Initializer("VarnelController"), m_ports(std::move(ports))
{
    requirePorts("VarnelController", {{"initializeServices", bool(m_ports.initializeServices)},
                                      {"completeConversation", bool(m_ports.completeConversation)},
                                      {"aiTermsAccepted", bool(m_ports.aiTermsAccepted)},
                                      {"acceptAiTerms", bool(m_ports.acceptAiTerms)},
                                      {"collectionEnvironment", m_ports.collectionEnvironment != nullptr}});
    if (!m_ports.loadAsset)
        m_ports.loadAsset = [](const std::string& path) { return PromptAssets::load(path); };
    if (!m_ports.draftingRules)
        m_ports.draftingRules = [] { return DraftRecordsTool::rules(false, false); };
}

VarnelController::~VarnelController() = default;

ConversationPtr VarnelController::conversation() const
{
    return m_run.status == VarnelStatus::active ? m_conversation : nullptr;
}

async::Clock::Duration VarnelController::workedFor() const
{
    if (m_run.run && m_run.runStartedAt)
        return m_run.workedBefore + (async::Clock::now() - *m_run.runStartedAt);
    return m_run.workedBefore;
}

bool VarnelController::hasUserMessages() const
{
    if (m_run.status != VarnelStatus::active || !m_conversation)
        return false;
    for (const MessagePtr& message : m_conversation->messages) {
        if (message && (message->role() == DorvikLlmMessageRole::user || message->role() == DorvikLlmMessageRole::assistant))
            return true;
    }
    return false;
}

QString VarnelController::collectionNamesLine() const
{
    QStringList names;
    if (m_ports.collectionNames) {
        for (const QString& name : m_ports.collectionNames())
            names << name;
    } else if (m_ports.collections.types) {
        for (const collection::Collection& type : m_ports.collections.types())
            names << type.name();
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

VarnelOffered VarnelController::offeredTools() const
{
    return m_conversation ? varnelOfferedBy(m_conversation->tools()) : VarnelOffered{};
}

QString VarnelController::textOf(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.text ? m_ports.text(k) : k;
}

QDateTime VarnelController::localNow() const
{
    return m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
}

Future<void> VarnelController::onInitialize()
{
    // Started together; each is awaited in turn, so the slowest decides.
    Future<void> services = m_ports.initializeServices();
    Future<std::string> prompt = m_ports.loadAsset(kVarnelSystemPromptAsset);
    Future<std::string> rules = m_ports.draftingRules();
    std::exception_ptr failure;
    try {
        co_await guarded(this, services);
    } catch (...) {
        failure = std::current_exception();
    }
    std::string promptText;
    std::string rulesText;
    try {
        promptText = co_await guarded(this, prompt);
        rulesText = co_await guarded(this, rules);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    m_kept.systemPromptTemplate = std::move(promptText);
    m_kept.draftingRules = std::move(rulesText);

    if (m_ports.loadBusinessNote) {
        // Built outside the try block: g++ 12 destroys temporaries of a co_await inside one
        // twice.
        Future<void> note = async::withTimeout(m_ports.loadBusinessNote(), std::chrono::seconds(5));
        try {
            co_await guarded(this, note);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            // The note only enriches the design prompts; the assistant works without it.
        }
    }

    // Made once: a start that failed after this point keeps it for the next try.
    if (!m_mediaCache)
        m_mediaCache = std::make_unique<VarnelMediaCache>(m_ports.mediaReadings);

    QPointer<VarnelController> self(this);
    if (m_ports.watchExtractionRuns && !m_stopWatchingRuns) {
        m_stopWatchingRuns = m_ports.watchExtractionRuns([self] {
            if (self)
                self->m_kept.factsLoadedAt.reset();
        });
    }
    if (m_ports.watchFinishedFills && !m_stopWatchingFills) {
        m_stopWatchingFills = m_ports.watchFinishedFills([self](const VarnelFinishedFill& fill) {
            if (self)
                self->fillFinished(fill);
        });
    }
    if (m_ports.watchCollections && !m_stopWatchingCollections) {
        // The open record is re-resolved by the page context; until a page is open there
        // is nothing to re-resolve, and the screens re-read on the notification.
        m_stopWatchingCollections = m_ports.watchCollections("varnel_open_page", [self] {
            if (self && self->m_run.status == VarnelStatus::active)
                self->notify();
        });
    }

    newConversation();
    m_run.status = VarnelStatus::active;
    notify();
}

Future<void> VarnelController::onInitializeError(std::exception_ptr error)
{
    m_run.status = VarnelStatus::error;
    m_run.errorMessage = textOf("errors.app_init_failed").replace(QStringLiteral("{}"), QString::fromStdString(errorText(error)));
    notify();
    co_return;
}

void VarnelController::reset()
{
    m_reset = true;
    // The dropped controller is no longer active: a run that outlives the reset ends on it
    // without notifying.
    m_run.status = VarnelStatus::initial;
    if (m_run.run)
        async::detach(m_run.run->conversation->stopGeneration(), "VARNEL: stop at reset");
    m_notifyTimer.reset();
    if (m_stopWatchingRuns)
        std::exchange(m_stopWatchingRuns, {})();
    if (m_stopWatchingCollections)
        std::exchange(m_stopWatchingCollections, {})();
    if (m_stopWatchingFills)
        std::exchange(m_stopWatchingFills, {})();
}

void VarnelController::notify()
{
    m_notifyTimer.reset();
    emit changed();
}

void VarnelController::notifyThrottled()
{
    if (m_notifyTimer)
        return;
    const unsigned generation = ++m_notifyGeneration;
    m_notifyTimer = generation;
    QPointer<VarnelController> self(this);
    async::Clock::schedule(kNotifyThrottle, [self, generation] {
        if (!self || self->m_notifyTimer != generation)
            return;
        self->m_notifyTimer.reset();
        if (self->m_run.status == VarnelStatus::active)
            emit self->changed();
    });
}

void VarnelController::attachEvents(const std::vector<chat::ChatEvent>& events)
{
    for (const chat::ChatEvent& event : events) {
        auto known = std::find_if(m_conv.attachedEvents.begin(), m_conv.attachedEvents.end(),
                                  [&](const chat::ChatEventPtr& e) { return e->id() == event.id(); });
        if (known != m_conv.attachedEvents.end())
            *known = std::make_shared<chat::ChatEvent>(event);
        else
            m_conv.attachedEvents.push_back(std::make_shared<chat::ChatEvent>(event));
    }
    notify();
}

void VarnelController::removeEvents(const std::vector<chat::ChatEvent>& events)
{
    for (const chat::ChatEvent& event : events) {
        std::erase_if(m_conv.attachedEvents, [&](const chat::ChatEventPtr& e) { return e->id() == event.id(); });
    }
    notify();
}

void VarnelController::clearAllEvents()
{
    m_conv.attachedEvents.clear();
    notify();
}

int VarnelController::aiSurfaceClosed()
{
    return m_kept.surfaceClosedCount++;
}

std::vector<DorvikLlmTool> VarnelController::mainTools()
{
    std::vector<DorvikLlmTool> tools;
    tools.push_back(askUserTool());
    if (m_ports.scope.visibleRooms)
        tools.push_back(pickChatsTool());
    tools.push_back(clearFiltersTool());
    if (m_ports.collections.types) {
        tools.push_back(inspectCollectionTool());
        tools.push_back(updateCollectionTool());
    }
    if (m_ports.extractionStatus)
        tools.push_back(ExtractionStatusTool::asTool(m_ports.extractionStatus, wireName(VarnelTool::extractionStatus)));
    if (m_ports.setup.saveAgent) {
        tools.push_back(setKeepUpToDateTool());
        tools.push_back(setFileReadingTool());
    }
    tools.push_back(answerStepTool());
    if (m_ports.readChats)
        tools.push_back(varnelReadChatsTool(m_ports.readChats, wireName(VarnelTool::readChats)));
    if (m_ports.moreTools) {
        for (DorvikLlmTool& tool : m_ports.moreTools(m_kept.repeatCounts))
            tools.push_back(std::move(tool));
    }
    std::vector<DorvikLlmTool> wrapped;
    wrapped.reserve(tools.size());
    for (const DorvikLlmTool& tool : tools) {
        // draft_records is wrapped by its own builder, with the same counts.
        wrapped.push_back(tool.name() == wireName(VarnelTool::draftRecords) ? tool
                                                                            : varnelNotingRepeats(tool, m_kept.repeatCounts));
    }
    return wrapped;
}

} // namespace pellum::dorvik::varnel
