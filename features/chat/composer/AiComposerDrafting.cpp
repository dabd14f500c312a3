/*
 * Turns a draft request into a start of the AI service followed by its drafting call. The service
 * is looked up anew on each request, and the work runs in a free coroutine that owns its arguments
 * and does not use the drafting object.
 */
#include "features/chat/composer/AiComposerDrafting.h"

#include "core/errors/Errors.h"
#include "services/dorvik/services/DorvikService.h"

namespace pellum::chatui {

namespace ai_composer_drafting {

Future<QString> draftThrough(dorvik::DorvikService* service, std::vector<chat::ChatEvent> context, QString prompt,
                             std::stop_token stop)
{
    if (!service)
        throw StateError("The AI service is not available in this program");
    // Awaited before each draft, so a failed start fails the draft too.
    co_await service->initialize();
    co_return co_await service->draftMessage(std::move(context), std::move(prompt), std::move(stop));
}

} // namespace ai_composer_drafting

AiComposerDrafting::AiComposerDrafting(ServiceSource service) : m_service(std::move(service)) {}

Future<QString> AiComposerDrafting::draftMessage(std::vector<chat::ChatEvent> context, QString prompt, std::stop_token stop)
{
    return ai_composer_drafting::draftThrough(m_service ? m_service() : nullptr, std::move(context), std::move(prompt),
                                              std::move(stop));
}

} // namespace pellum::chatui
