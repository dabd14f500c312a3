// FFmpeg's own chatter (encoder statistics, probe warnings) would bury the test output;
// tests that read its messages install their own callback.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

class QuietFfmpeg : public ::testing::Environment
{
public:
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); }
};

const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietFfmpeg);

} // namespace
