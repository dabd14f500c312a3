#pragma once

#include "core/lifecycle/Initializer.h"
#include "services/files/paths/PathLocation.h"

#include <functional>
#include <optional>

namespace pellum::files {

//! Makes the parent folder of \a filePath, with missing ancestors, when it is not there.
//! File-system errors fail the result.
Future<void> ensureParentDirectory(QString filePath);

//! True when \a path, made absolute and clean, lies strictly inside \a folder (links are
//! not followed: callers check paths they build, before the files exist).
bool liesInside(const QString& folder, const QString& path);

//! \brief The two roots of every file the program owns: the permanent storage root (the
//! application-support directory) and the temporary root.
//!
//! The temporary root is a folder of this program's own, readable only by its user
//! (mode 0700), never the shared system temporary directory: private copies of picked
//! files and exports live there, and sign-out empties it.
class FilePaths : public lifecycle::Initializer
{
public:
    struct Directories
    {
        std::function<QString()> temporary;
        std::function<QString()> applicationSupport;
    };

    //! Over the roots \a directories gives: the platform's folders for the program, a test's
    //! own folders in tests. The program builds one for the process (`app::FileWiring`)
    //! and hands it to what keeps files.
    explicit FilePaths(Directories directories = platformDirectories());

    //! Replaces where the roots come from (tests). Once started, the new roots are made
    //! and used at once.
    void setDirectories(Directories directories);

    TempPaths& temp();
    StoragePaths& storage();
    //! The resolved roots; StateError before start-up has set them.
    QString temporaryRoot() const;
    QString permanentRoot() const;

    //! Deletes chat/ and storage/ below the permanent root, everything directly in the
    //! temporary root and the recorded voice notes. Never fails.
    Future<void> deleteUserFiles();

    //! The platform's defaults: a private "tmp" folder in the user's cache directory and
    //! the application-support directory.
    static Directories platformDirectories();

protected:
    Future<void> onInitialize() override;

private:
    void resolveRoots();

    Directories m_directories;
    std::optional<QString> m_temporaryRoot;
    std::optional<QString> m_permanentRoot;
    std::optional<TempPaths> m_temp;
    std::optional<StoragePaths> m_storage;
};

} // namespace pellum::files
