/*
 * Gives the extraction tests a fixed local zone, parsed instants, a wall clock driven by virtual
 * time, and golden JSON files. golden() ends in readGolden(), so a comparison uses what is on disk
 * even right after an update.
 */
#include "tests/services/extraction/ExtractionTestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace pellum::test {

namespace extraction_test_support {

// Local times in these tests are read in one fixed zone with summer time, whatever the
// machine's own zone is.
const bool kZonePinned = [] {
    // Done while statics are initialised, before main; tzset() makes the C library take up the new
    // TZ.
    qputenv("TZ", QByteArray("Europe/Berlin"));
    tzset();
    return true;
}();

} // namespace extraction_test_support

utils::Instant iso(const std::string& text)
{
    const auto parsed = utils::parseIsoTime(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    // EXPECT does not end the test, so a failed parse goes on with a default instant.
    return parsed.value_or(utils::Instant{});
}

utils::Instant MovingWallClock::now() const
{
    return m_start + std::chrono::duration_cast<std::chrono::microseconds>(m_fake.now());
}

extraction::Json golden(const std::string& name, const extraction::Json& actual)
{
    const std::string path = std::string(PELLUM_EXTRACTION_GOLDEN_DIR) + "/" + name;
    if (qEnvironmentVariableIntValue("PELLUM_UPDATE_GOLDENS") == 1) {
        std::ofstream out(path);
        out << actual.dump(2) << "\n";
    }
    return readGolden(name);
}

extraction::Json readGolden(const std::string& name)
{
    const std::string path = std::string(PELLUM_EXTRACTION_GOLDEN_DIR) + "/" + name;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns the empty text of a missing file into a discarded value.
    const auto json = extraction::Json::parse(text.str(), nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "golden " << path << " is missing or not JSON";
    return json;
}

} // namespace pellum::test
