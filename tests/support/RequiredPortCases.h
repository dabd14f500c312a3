#pragma once

#include "core/errors/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! A build that must fail for want of required ports, and the error text it must give
//! ("UserService: required ports unset: retire").
using RequiredPortCase = std::pair<std::function<void()>, std::string>;

//! Runs each build of \a cases and expects it to throw an ArgumentError with its text.
inline void expectEachFailsNamingItsPorts(const std::vector<RequiredPortCase>& cases)
{
    for (const auto& [build, text] : cases) {
        try {
            build();
            ADD_FAILURE() << "built without: " << text;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
}

} // namespace pellum::test
