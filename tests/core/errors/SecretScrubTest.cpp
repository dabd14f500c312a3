// What a failure's text keeps when it goes to the log or an error report.
#include "core/errors/SecretScrub.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

TEST(SecretScrub, HidesKeysTokensAndQueryValuesAndKeepsTheRest)
{
    struct Case
    {
        const char* text;
        const char* scrubbed;
    };
    // Query values are hidden whatever their name, so user=ann goes as key does, while the path
    // and "#x" stay. Only the value is replaced: field names, quotes, the word Bearer and the
    // semicolon after a password remain. The last text holds nothing to hide and must come back
    // unchanged.
    const Case cases[] = {
        {"HTTP 500 from https://ai.example.com/v1/route?key=abc123&user=ann#x",
         "HTTP 500 from https://ai.example.com/v1/route?key=[scrubbed]&user=[scrubbed]#x"},
        {"Authorization: Bearer eyJhbGciOi.x.y failed", "Authorization: Bearer [scrubbed] failed"},
        {R"({"error":"bad","api_key":"k-123","token": "t-9"})", R"({"error":"bad","api_key":"[scrubbed]","token": "[scrubbed]"})"},
        {"password=hunter2; retry later", "password=[scrubbed]; retry later"},
        {"invalid key sk-proj_AbCdEf123456 given", "invalid key [scrubbed] given"},
        {"ProviderError: rate limited, try again in 20 s", "ProviderError: rate limited, try again in 20 s"},
    };
    for (const Case& c : cases) {
        // Puts the input into any failure message, since one assertion serves all the cases.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scrubSecrets(QString::fromUtf8(c.text)).toStdString(), std::string(c.scrubbed));
    }
}

} // namespace
} // namespace pellum::test
