#pragma once

#include "core/async/CancelSignal.h"
#include "services/dorvik/inference/HttpHeaders.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "testing/model/ModelServer.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! The model-provider stand-in in process on a free port, without its demo model: every
//! request gets the answer the test queued.
class ModelStandInTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! "http://127.0.0.1:<port>/v1/chat/completions".
    QUrl chatUrl() const;
    //! A streamed chat-completions request to the stand-in whose events land in m_events.
    Future<dorvik::StreamResult> streamChat(dorvik::HttpHeaders headers = {});
    //! Waits (real time) until the stand-in has received \a count requests.
    bool requestsArrived(std::size_t count);
    //! Waits (real time) until the stand-in saw the client leave its \a index-th request.
    bool clientLeft(std::size_t index);

    std::unique_ptr<model::ModelServer> m_model;
    std::shared_ptr<async::CancelSignal> m_cancel = std::make_shared<async::CancelSignal>();
    QStringList m_events;
};

//! An event-stream answer whose body goes out in \a pieces, then ends as \a ending.
model::Script eventScript(std::vector<std::string> pieces, model::Ending ending = model::Ending::end, int status = 200);
//! An answer that sends nothing, not even its head, until the client leaves.
model::Script silentScript();

//! A minimal chat-completions body the stand-in accepts.
extern const char* const kChatBody;

} // namespace pellum::test
