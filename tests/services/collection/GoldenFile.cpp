/*
 * Keeps the JSON golden files that tests compare their output with. The environment variable is
 * read on each expectGolden call, so the same build either compares or rewrites, without
 * recompiling.
 */
#include "GoldenFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pellum::test {

namespace {

std::string pathOf(const std::string& name)
{
    return std::string(PELLUM_COLLECTION_GOLDEN_DIR) + "/" + name;
}

bool updating()
{
    const char* flag = std::getenv("PELLUM_UPDATE_GOLDENS");
    return flag && std::string(flag) == "1";
}

} // namespace

collection::Json readGolden(const std::string& name)
{
    std::ifstream in(pathOf(name));
    // A file that cannot be opened gives a JSON null, which expectGolden reports as missing;
    // malformed text makes parse throw instead.
    if (!in)
        return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    return collection::Json::parse(text.str());
}

void expectGolden(const std::string& name, const collection::Json& actual)
{
    if (updating()) {
        std::ofstream out(pathOf(name));
        out << actual.dump(2) << "\n";
        return;
    }
    const collection::Json expected = readGolden(name);
    ASSERT_FALSE(expected.is_null()) << "missing golden " << pathOf(name);
    // Dumps compare key order as well as content.
    EXPECT_EQ(expected.dump(2), actual.dump(2)) << "golden " << name << " differs";
}

} // namespace pellum::test
