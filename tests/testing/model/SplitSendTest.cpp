// A request whose head and body come in two sends, as Qt's client writes them without
// TCP_NODELAY: the client holds the body until the head is acknowledged, so each stand-in
// acknowledges what it received at once instead of after the delayed-acknowledgement
// timer (some 40 ms a request).
#include "testing/backend/BackendServer.h"
#include "testing/model/ModelServer.h"
#include "tests/testing/model/ModelClient.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pellum::test {
namespace {

//! Milliseconds of each of the last \a measured of \a count POSTs of \a body to \a target,
//! one after the other on one connection, each sent in two. The first requests of a
//! connection are acknowledged at once by the kernel anyway: they warm it up.
std::vector<double> splitPostTimes(int port, const std::string& target, const std::string& body, int count,
                                   int measured)
{
    ModelClient client(port);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        client.send("POST", target, body, {}, true);
        const RawAnswer answer = client.read();
        EXPECT_TRUE(answer.complete) << target << " request " << i;
        EXPECT_GT(answer.status, 0);
        if (i >= count - measured)
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

TEST(SplitSendTest, EachStandInAnswersARequestSentInTwoWithoutTheAcknowledgementDelay)
{
    model::ModelOptions modelOptions;
    modelOptions.port = 0;
    model::ModelServer model(modelOptions);
    const int modelPort = model.start();
    QTemporaryDir dir;
    backend::BackendServer backend(backend::BackendOptions::inProcess(dir.path().toStdString()));
    const int backendPort = backend.start();

    struct Case
    {
        const char* server;
        int port;
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {"model", modelPort, "/v1/chat/completions", R"({"model":"m1","messages":[{"role":"user","content":"hi"}]})"},
        {"backend", backendPort, "/rest/v1/rpc/v1_extraction_claim_room_leases", R"({"p_rooms":["!a"]})"},
    };
    for (const Case& c : cases) {
        const std::vector<double> times = splitPostTimes(c.port, c.target, c.body, 40, 11);
        // A delayed acknowledgement waits 40 ms at the least; an answer at once takes well
        // under a millisecond here, so half of the answers must come within 20 ms.
        EXPECT_LT(median(times), 20.0) << c.server;
    }
    model.stop();
    backend.stop();
}

} // namespace
} // namespace pellum::test
