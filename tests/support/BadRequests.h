#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellum::test {

//! One request of a bad-input run: a method, a path with its query, and a body.
struct BadRequest
{
    std::string method;
    std::string path;
    std::string body;
};

//! What a bad-input run saw: how many requests went out and the first few that a server
//! answered with a 5xx or not at all.
struct BadRunResult
{
    std::size_t sent = 0;
    std::vector<std::string> failures;
};

//! Sends one request and answers its status, 0 when no answer came in time.
using BadRequestSender = std::function<int(const BadRequest&)>;

//! "[[[...]]]", \a depth levels of arrays.
std::string deepArray(std::size_t depth);

//! \a good mutated once the way a hostile client would: a value of the wrong type, a huge
//! string, invalid bytes, a path segment of "..", "%00" and the like, a body cut short, a
//! body nested 50,000 deep, or noise. The same \a seed gives the same requests.
class BadRequestMaker
{
public:
    explicit BadRequestMaker(std::uint32_t seed);
    ~BadRequestMaker();
    BadRequestMaker(const BadRequestMaker&) = delete;
    BadRequestMaker& operator=(const BadRequestMaker&) = delete;

    BadRequest mutate(const BadRequest& good);

private:
    struct Impl;
    Impl* m_impl;
};

//! \a count mutated requests made from \a goods in turn, each sent with \a send; a 5xx or
//! a missing answer is a failure.
BadRunResult runBadRequests(const std::vector<BadRequest>& goods, std::size_t count, std::uint32_t seed,
                            const BadRequestSender& send);

} // namespace pellum::test
