#pragma once

#include "services/dorvik/inference/backends/DorvikBaseInference.h"

namespace pellum::dorvik {

//! \brief The local backend: not built yet. Its start fails with "DorvikLocalInference.
//! initialize is not implemented yet", every conversation with "DorvikLocalInference.
//! completeConversation is not implemented yet"; it reads no media.
class DorvikLocalInference final : public DorvikBaseInference
{
public:
    DorvikLocalInference();

    Future<AgentRunResult> completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                DorvikResponseFormat format) override;
    Future<MediaModalities> resolveMediaSupport() override;

protected:
    Future<void> onInitialize() override;
};

} // namespace pellum::dorvik
