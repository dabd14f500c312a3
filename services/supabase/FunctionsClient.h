#pragma once

#include "core/async/Future.h"
#include "services/supabase/ClientContext.h"

#include <nlohmann/json.hpp>

#include <QtCore/QByteArray>

#include <functional>
#include <memory>
#include <string>

namespace pellum::supabase {

struct FunctionResponse
{
    int status = 0;
    std::string contentType;
    QByteArray body;
};

//! \brief Calls of the backend's edge functions. A non-2xx answer fails with
//! FunctionsException (status, and the body as the message); no answer with
//! BackendNetworkError.
class FunctionsClient
{
public:
    explicit FunctionsClient(std::shared_ptr<ClientContext> context) : m_context(std::move(context)) {}

    //! POSTs \a body as JSON and returns the whole answer.
    Future<FunctionResponse> invoke(const std::string& name, const nlohmann::json& body,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    //! POSTs \a body as JSON and hands each piece of the answer to \a onChunk as it
    //! arrives; completes with the status once the answer has ended.
    Future<int> invokeStreaming(const std::string& name, const nlohmann::json& body,
                                std::function<void(const QByteArray&)> onChunk,
                                std::chrono::milliseconds timeout = std::chrono::minutes(5)) const;

private:
    std::shared_ptr<ClientContext> m_context;
};

} // namespace pellum::supabase
