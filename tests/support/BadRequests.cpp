/*
 * Derives malformed requests from well-formed ones and records which of them a server fails on.
 * runBadRequests walks the good requests in turn, has a BadRequestMaker change a copy of each, and
 * hands the result to the caller's sender. The random choices all draw from the one generator in
 * Impl, so an added, dropped or reordered draw changes the requests that follow it for the same
 * seed.
 */
#include "tests/support/BadRequests.h"

#include <nlohmann/json.hpp>

#include <random>

namespace pellum::test {

namespace {

using BadJson = nlohmann::json;

//! The paths of every value in \a value, as JSON pointers.
void valuePointers(const BadJson& value, const BadJson::json_pointer& at, std::vector<BadJson::json_pointer>& out)
{
    // Adding a value before its children puts the root's empty pointer first, so the list is never
    // empty: {"a":[1,2]} gives "", "/a", "/a/0" and "/a/1".
    out.push_back(at);
    if (value.is_object())
        for (const auto& [key, child] : value.items())
            valuePointers(child, at / key, out);
    else if (value.is_array())
        for (std::size_t i = 0; i < value.size(); ++i)
            valuePointers(value[i], at / i, out);
}

} // namespace

std::string deepArray(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

struct BadRequestMaker::Impl
{
    std::mt19937 rng;

    // Zero is answered without a draw, since n - 1 would wrap round to the largest size_t.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

    BadJson wrongValue()
    {
        switch (below(10)) {
        case 0: return 1;
        case 1: return -9223372036854775807LL - 1;
        case 2: return 1e308;
        case 3: return nullptr;
        case 4: return true;
        case 5: return BadJson::array({1, "two", nullptr});
        case 6: return BadJson::object({{"", BadJson::object()}});
        case 7: return "@nobody:nowhere";
        case 8: return "";
        default: return std::string(70000, 'x');
        }
    }

    std::string withValue(const std::string& body, BadJson value)
    {
        // With exceptions off, a body that is not JSON parses to a discarded value, and the body
        // is returned unchanged.
        BadJson parsed = BadJson::parse(body, nullptr, false);
        if (parsed.is_discarded())
            return body;
        std::vector<BadJson::json_pointer> pointers;
        valuePointers(parsed, BadJson::json_pointer(), pointers);
        // The root can be picked too, and then the value replaces the whole document.
        parsed[pointers[below(pointers.size())]] = std::move(value);
        return parsed.dump();
    }

    std::string withPathSegment(const std::string& path)
    {
        static const char* const segments[] = {"..", "%00", "%2e%2e", "a%00b", "%ff%fe", "", "%2F", ".", "%",
                                               "\xff"};
        const auto query = path.find('?');
        std::string route = path.substr(0, query);
        std::vector<std::size_t> slashes;
        // Starting at 1 passes over the leading slash, so the first segment is never replaced:
        // "/v1/items/5?x=1" has slashes at 3 and 9, and picking 3 with ".." gives "/v1/../5?x=1".
        for (std::size_t i = 1; i < route.size(); ++i)
            if (route[i] == '/')
                slashes.push_back(i);
        const std::string segment = segments[below(std::size(segments))];
        if (slashes.empty())
            return route + "/" + segment;
        const std::size_t from = slashes[below(slashes.size())] + 1;
        const std::size_t to = route.find('/', from);
        route.replace(from, to == std::string::npos ? std::string::npos : to - from, segment);
        return route + (query == std::string::npos ? std::string() : path.substr(query));
    }

    std::string noise(std::size_t size)
    {
        std::string out(size, '\0');
        for (auto& c : out)
            c = static_cast<char>(below(256));
        return out;
    }

    BadRequest mutate(const BadRequest& good)
    {
        BadRequest bad = good;
        switch (below(9)) {
        case 0:
        case 1: bad.body = withValue(good.body, wrongValue()); break;
        // The string is 2^10 to 2^17 characters long, that is 1,024 to 131,072.
        case 2: bad.body = withValue(good.body, std::string(std::size_t(1) << (10 + below(8)), 'y')); break;
        case 3: {
            const std::size_t at = below(bad.body.size() + 1);
            bad.body.insert(at, noise(1 + below(8)));
            break;
        }
        case 4: bad.path = withPathSegment(good.path); break;
        // The length drawn stays under the size, so a body that is not empty loses at least its
        // last byte.
        case 5: bad.body = good.body.substr(0, below(good.body.size())); break;
        // The 50,000 levels go out as plain text; the 600 pass through parse and dump here, and
        // dump recurses once a level.
        case 6: bad.body = below(2) == 0 ? deepArray(50000) : withValue(good.body, BadJson::parse(deepArray(600))); break;
        case 7: bad.body = std::string(below(4) + 1, below(2) == 0 ? '{' : '[') + good.body; break;
        default: bad.body = noise(below(200)); break;
        }
        return bad;
    }
};

BadRequestMaker::BadRequestMaker(std::uint32_t seed) : m_impl(new Impl{std::mt19937(seed)}) {}

BadRequestMaker::~BadRequestMaker()
{
    delete m_impl;
}

BadRequest BadRequestMaker::mutate(const BadRequest& good)
{
    return m_impl->mutate(good);
}

BadRunResult runBadRequests(const std::vector<BadRequest>& goods, std::size_t count, std::uint32_t seed,
                            const BadRequestSender& send)
{
    BadRunResult result;
    BadRequestMaker maker(seed);
    for (std::size_t i = 0; i < count && !goods.empty(); ++i) {
        const BadRequest bad = maker.mutate(goods[i % goods.size()]);
        const int status = send(bad);
        ++result.sent;
        // The list stops at five entries, so its size is not the number of failures; sent counts
        // every request.
        if ((status == 0 || status >= 500) && result.failures.size() < 5)
            result.failures.push_back("request " + std::to_string(i) + ": " + bad.method + " " + bad.path + " ("
                                      + std::to_string(bad.body.size()) + " bytes) answered "
                                      + (status == 0 ? std::string("nothing") : std::to_string(status)));
    }
    return result;
}

} // namespace pellum::test
