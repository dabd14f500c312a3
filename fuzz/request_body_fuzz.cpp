// Any bytes read as a stand-in's request body without a crash or a hang: refused unparsed
// when nested too deep, and otherwise read exactly as the JSON library reads them.
#include "testing/common/RequestBody.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

//! The nesting of a parsed value, walked without recursion.
std::size_t parsedDepth(const nlohmann::json& root)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using pellum::json::JsonFault;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = pellum::standin::readRequestJson(text, 65536);
    const std::size_t depth = pellum::json::nestingDepth(text);
    switch (read.fault) {
    case JsonFault::TooLarge:
        if (size <= 65536)
            std::abort();
        break;
    case JsonFault::TooDeep:
        if (depth <= pellum::standin::kRequestNestingLimit)
            std::abort();
        break;
    case JsonFault::None:
        // What was read nests as deep as the scan counted.
        if (depth > pellum::standin::kRequestNestingLimit || parsedDepth(read.value) != depth)
            std::abort();
        break;
    case JsonFault::NotJson:
        if (!nlohmann::json::parse(text, nullptr, false).is_discarded())
            std::abort();
        break;
    }
    (void)pellum::standin::queryNestingWithin(text);
    return 0;
}
