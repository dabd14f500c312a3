#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik::varnel {

//! The asset of the history summary's system prompt.
inline constexpr const char* kVarnelSummaryPromptAsset = "lib/services/dorvik/varnel/varnel_summary_prompt.md";

//! \brief What the history compaction reaches of the controller and its neighbours.
struct VarnelCompactionPorts
{
    //! The controller's current conversation; required.
    std::function<ConversationPtr()> conversation;
    //! The AI service's run of the summary conversation; required.
    std::function<Future<AgentRunResult>(ConversationPtr, std::function<void()>)> completeConversation;
    //! Reads the summary prompt asset by its path; required.
    std::function<Future<std::string>(const std::string& path)> loadAsset;
    //! What the folded span's transcript writes field values with; required.
    std::shared_ptr<const collection::CollectionEnvironment> collectionEnvironment;
    //! Tells the screens at once; required.
    std::function<void()> notify;
};

//! \brief Keeps the assistant's one long conversation within the model's reach: before a
//! turn, when the last prompt was large (or large and the conversation idle), the older
//! turns are folded into one summary message that takes their place in the model's context.
//!
//! Part of its controller; runs on the UI thread. What it knows of the last completion is
//! kept across new conversations.
class VarnelCompaction final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelCompaction(VarnelCompactionPorts ports, QObject* parent = nullptr);
    ~VarnelCompaction() override;

    //! A completion ended without error; \a promptTokens is the input of its last model
    //! step, none when it reported no usage.
    void completionEnded(std::optional<long long> promptTokens);
    //! Input tokens of the last model step of the last completion; 0 after a compaction.
    long long lastPromptTokens() const { return m_lastPromptTokens; }
    //! Folds the older turns when the last completion asks for it.
    Future<void> maybeCompact();

private:
    Future<std::optional<std::string>> llmSummary(std::string transcript);

    VarnelCompactionPorts m_ports;
    long long m_lastPromptTokens = 0;
    std::optional<async::Clock::Duration> m_lastCompletionAt;
    std::optional<std::string> m_summaryPromptTemplate;
};

} // namespace pellum::dorvik::varnel
