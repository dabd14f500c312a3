#pragma once

#include "services/dorvik/models/DorvikJson.h"

#include <optional>
#include <string_view>

namespace pellum::dorvik {

//! \brief Reads the keyword arguments of a tool call that a model wrote out as text in a
//! Python-like syntax instead of making the call.
//!
//! The text may wrap the call in another call, carry control tokens ("<ctrl" digits ">")
//! and end before the call's closing parenthesis (a reply cut off by its output limit).
//! Positional arguments are skipped; values are quoted texts (single or double quotes),
//! lists, maps, True, False, None and numbers.
class PythonRecover
{
public:
    PythonRecover() = delete;

    //! \brief The keyword arguments of the first call of \a name in \a text, as a JSON
    //! object in the order written (a repeated keyword keeps its place and takes the later
    //! value).
    //!
    //! Nothing for a blank text or name, a text without the name followed by "(", a call
    //! without keyword arguments, or a real number that does not read (such as "1e").
    //! Never throws.
    static std::optional<Json> recover(std::string_view text, std::string_view name) noexcept;
};

} // namespace pellum::dorvik
