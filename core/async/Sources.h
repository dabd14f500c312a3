#pragma once

#include <QtCore/QString>

#include <functional>

namespace pellum::async {

//! \brief The outside sources of chance that timed code draws on, given as functions so
//! that a test hands in fixed ones.
//!
//! `Uniform` answers a whole number drawn uniformly from [low, high] (both included);
//! `Uuid` answers a new UUID version 4 in its 36-character text form.
struct Sources
{
    using Uniform = std::function<int(int low, int high)>;
    using Uuid = std::function<QString()>;

    //! A fresh generator seeded from the system's entropy source for every draw.
    static Uniform systemUniform();
    static Uuid systemUuid();
};

} // namespace pellum::async
