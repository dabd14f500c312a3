#pragma once

#include "services/dorvik/inference/backends/DorvikBaseInference.h"

#include <QtCore/QString>

#include <optional>

class QNetworkAccessManager;

namespace pellum::dorvik {

//! \brief The maker's cloud inference service as far as it exists: its base address (a
//! build setting) and the plain HTTP client. It has no operations yet.
struct DorvikApi
{
    QString baseAddress;
    QNetworkAccessManager* http = nullptr;
};

//! \brief The cloud backend: initialises, but every conversation fails with
//! "DorvikCloudInference.completeConversation is not implemented yet", and it reads no media.
class DorvikCloudInference final : public DorvikBaseInference
{
public:
    DorvikCloudInference();

    Future<AgentRunResult> completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                DorvikResponseFormat format) override;
    Future<MediaModalities> resolveMediaSupport() override;

    //! Made by the start; none before.
    const std::optional<DorvikApi>& api() const { return m_api; }

protected:
    Future<void> onInitialize() override;

private:
    std::optional<DorvikApi> m_api;
};

} // namespace pellum::dorvik
