#pragma once

#include "testing/common/HttpError.h"

#include <string>

namespace pellum::backend {

using standin::HttpError;

//! Who is asking: the user of a valid access token, or nobody.
struct Caller
{
    std::string userId;
    //! The verified e-mail address of the authentication account, lower case.
    std::string email;
    bool signedIn() const { return !userId.empty(); }
};

} // namespace pellum::backend
