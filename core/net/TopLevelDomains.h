#pragma once

#include <QtCore/QString>

namespace pellum::net {

//! \brief The built-in set of top-level domains (lower-case ASCII labels).
//!
//! Loaded once, on first use, from the resource ":/pellum/data/tlds.txt".
class TopLevelDomains
{
public:
    //! Whether \a label (already lower-case) is a top-level domain.
    static bool contains(const QString& label);

    //! Number of labels in the set; zero means the resource is missing from the build.
    static qsizetype size();
};

} // namespace pellum::net
