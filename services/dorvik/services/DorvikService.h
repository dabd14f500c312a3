#pragma once

#include "core/async/Future.h"
#include "core/config/AppConfig.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/inference/backends/DorvikBaseInference.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace pellum::dorvik {

class DorvikMediaReadingDataAccess;
class DorvikRepository;
class DorvikRoutingRepository;

//! \brief What the AI service reaches besides its repository.
struct DorvikServicePorts
{
    //! Starts the chat service; required.
    std::function<Future<void>()> initializeChat;
    //! The inference mode; `AppConfig::inferenceMode` when unset.
    std::function<config::InferenceMode()> inferenceMode;
    //! The routing access the start reloads in the background in the routing mode.
    //! Optional: unset, nothing is reloaded.
    DorvikRoutingRepository* routing = nullptr;
};

//! \brief The AI layer's entry point for the rest of the program: tool conversations,
//! media readings, message drafting and the cached readings, all through DorvikRepository.
//!
//! Not one of the registered services: whoever needs it first initialises it (the
//! assistant, the composer's AI row); it lives for the process, sign-out wipes it when it
//! was initialised, a workspace switch does not. A wipe empties the media readings and
//! keeps the routing cache. Model calls run side by side; the lock serialises only the
//! start and the wipe. The backend's failures reach the caller unchanged.
class DorvikService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! Throws ArgumentError when a required port is unset. \a repository answers the
    //! current repository; \a retire drops this instance from its holder.
    DorvikService(DorvikServicePorts ports, std::function<DorvikRepository&()> repository,
                  std::function<void(const DorvikService*)> retire);
    ~DorvikService() override;

    //! The backend's run of \a conversation, without a response format.
    Future<AgentRunResult> completeConversation(ConversationPtr conversation, DorvikBaseInference::UpdateCallback onUpdate);
    Future<QString> describeImage(QByteArray bytes, std::optional<QString> caption, std::optional<QString> focus,
                                  QString mimeType);
    //! \a durationSeconds is the voice note's length.
    Future<QString> transcribeAudio(QByteArray bytes, double durationSeconds, std::optional<QString> hint,
                                    QString mimeType);
    Future<QString> readDocument(QByteArray bytes, std::optional<QString> caption, std::optional<QString> fileName,
                                 std::optional<QString> focus, int pageCount);
    //! The media kinds the current backend can read.
    Future<MediaModalities> mediaSupport();
    //! See DorvikRepository::draftMessage.
    Future<QString> draftMessage(std::vector<chat::ChatEvent> events, QString userInput, std::stop_token stop = {});
    DorvikMediaReadingDataAccess& mediaReadingsDao();

    //! Resets the repository, then retires this instance.
    void reset() override;

protected:
    //! Starts the chat service and the repository side by side; in the routing mode then
    //! starts a forced reload of the routing access without waiting for it.
    Future<void> onInitialize() override;
    //! Wipes the repository, then resets.
    Future<void> onWipe() override;

private:
    DorvikServicePorts m_ports;
    std::function<DorvikRepository&()> m_repository;
    std::function<void(const DorvikService*)> m_retire;
};

} // namespace pellum::dorvik
