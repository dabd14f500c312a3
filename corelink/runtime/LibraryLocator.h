#pragma once

#include <string>

namespace pellum::corelink {

//! \brief Decides which file of the native core to open.
//!
//! Shipped builds open only the copy in the program's own library directory, by absolute
//! path: nothing in the environment or the working directory can make the program run
//! another library's code. Development builds first look in the directory named by
//! PELLUM_VARNEL_CORE_DIR, then in the core's build-output directory.
class LibraryLocator
{
public:
    static constexpr const char* kFileName = "libvarnel_core.so";
    static constexpr const char* kDirectoryVariable = "PELLUM_VARNEL_CORE_DIR";

    struct Choice
    {
        std::string path;
        //! "by open(<path>)" with what was tried before.
        std::string description;
    };

    static Choice locate();
    //! <application dir>/../lib/libvarnel_core.so, absolute and cleaned.
    static std::string installedPath();
};

} // namespace pellum::corelink
