#pragma once

#include "core/async/Future.h"
#include "core/config/AppConfig.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/inference/backends/DorvikLiveInference.h"
#include "services/dorvik/models/DorvikRoomMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace pellum::dorvik {

class DorvikMediaReadingDataAccess;
class DorvikRoutingRepository;
class LocalDorvikStore;

//! \brief What the AI repository reaches: its local store, what the backends are made
//! with, and what message drafting reads.
struct DorvikRepositoryPorts
{
    //! The AI layer's local store; required.
    LocalDorvikStore* store = nullptr;
    //! The inference mode; `AppConfig::inferenceMode` when unset.
    std::function<config::InferenceMode()> inferenceMode;
    //! Whether this is a shipped build, which refuses the live mode.
    bool shippedBuild = config::AppConfig::isShippedBuild();
    //! What every backend's loops and providers are made with.
    DorvikInferencePorts inference;
    //! The routing access; required in the routing mode.
    DorvikRoutingRepository* routing = nullptr;
    //! The sign-in session's access token; required in the routing mode.
    std::function<std::optional<QString>()> sessionToken;
    //! The backend project's URL, in front of the routing proxy's "/functions/v1".
    QString projectUrl;
    //! Reads the live key from the keystore before the live backend is made. Optional.
    std::function<Future<void>()> loadLiveApiKey;
    //! The live endpoint's key as the user gave it, read when the live backend is made.
    //! Optional: unset, the live backend sends none (and the endpoint refuses it).
    std::function<std::optional<std::string>()> liveApiKey;
    //! The live endpoint; `AppConfig::liveBaseUrl` when empty.
    QString liveBaseUrl;
    //! The signed-in user's Matrix id, for drafting; required.
    std::function<QString()> userId;
    //! What rendered chats read of other services (cards, short links, contacts).
    DorvikRoomMessage::Sources roomSources;
};

//! \brief The AI layer's repository: the inference backend chosen at start, the fixed
//! conversations of media understanding and message drafting, and the local store.
//!
//! One per process, held by DorvikServices. Model calls are not serialised; the lock runs
//! only the start and the wipe. Every operation that reaches the backend before a start
//! that succeeded fails with StateError. The backend's failures reach the caller unchanged.
class DorvikRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    static constexpr const char* kLiveModel = "big-pickle";

    //! Throws ArgumentError when a required port is unset. \a retire drops this instance
    //! from its holder (reset and wipe).
    DorvikRepository(DorvikRepositoryPorts ports, std::function<void(const DorvikRepository*)> retire);
    ~DorvikRepository() override;

    //! The backend made by the start; StateError before.
    DorvikBaseInference& backend() const;
    //! The backend's run of \a conversation with message drafting's response format.
    Future<AgentRunResult> completeConversation(ConversationPtr conversation, DorvikBaseInference::UpdateCallback onUpdate);
    Future<AgentRunResult> completeMediaConversation(ConversationPtr conversation,
                                                     DorvikBaseInference::UpdateCallback onUpdate);

    //! The model's description of an image; EmptyReplyException for a blank one.
    Future<QString> describeImage(QByteArray bytes, std::optional<QString> caption, std::optional<QString> focus,
                                  QString mimeType);
    //! The transcript of a voice note, or "No intelligible speech was found in this voice
    //! note." for none.
    Future<QString> transcribeAudio(QByteArray bytes, double durationSeconds, std::optional<QString> hint,
                                    QString mimeType);
    //! The text of a PDF document; EmptyReplyException for a blank one.
    Future<QString> readDocument(QByteArray bytes, std::optional<QString> caption, std::optional<QString> fileName,
                                 std::optional<QString> focus, int pageCount);
    //! The message drafted for \a userInput after \a events (any order), or one of the two
    //! failure sentences. A reply that is not the answer object fails with FormatError.
    //! Once \a stop is requested the conversation is stopped and the call fails with
    //! RequestCancelledException.
    Future<QString> draftMessage(std::vector<chat::ChatEventPtr> events, QString userInput, std::stop_token stop = {});
    //! The media kinds the backend can read.
    Future<MediaModalities> mediaSupport();
    //! The cached media readings.
    DorvikMediaReadingDataAccess& mediaReadingsDao();

    static constexpr const char* kNoSpeech = "No intelligible speech was found in this voice note.";
    static constexpr const char* kNoDraft = "No response from message drafting AI";
    static constexpr const char* kInvalidDraft = "Drafted message is invalid or missing content";

    //! Retires this instance; the next use makes a fresh one without a backend.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    //! Empties the media readings (the routing cache stays), then resets.
    Future<void> onWipe() override;

private:
    std::shared_ptr<DorvikBaseInference> makeBackend(config::InferenceMode mode);
    Future<QString> readMedia(ConversationPtr conversation);

    DorvikRepositoryPorts m_ports;
    std::function<void(const DorvikRepository*)> m_retire;
    std::shared_ptr<DorvikBaseInference> m_backend;
};

} // namespace pellum::dorvik
