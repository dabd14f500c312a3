#pragma once

#include "features/chat/composer/ComposerDrafting.h"

#include <functional>

namespace pellum::dorvik {
class DorvikService;
}

namespace pellum::chatui {

//! \brief The composer's drafting through the AI service: the service started when needed,
//! then its message drafting over the chat's recent messages. A stop stops the model call.
class AiComposerDrafting : public ComposerDrafting
{
public:
    //! The AI service of the moment (a sign-out replaces it); null when the program has
    //! none, which fails every call with a StateError.
    using ServiceSource = std::function<dorvik::DorvikService*()>;

    explicit AiComposerDrafting(ServiceSource service);

    Future<QString> draftMessage(std::vector<chat::ChatEvent> context, QString prompt, std::stop_token stop) override;

private:
    ServiceSource m_service;
};

} // namespace pellum::chatui
