#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::files {

//! \brief The system's open and save dialogs, as the file picker and the save actions use
//! them. The program installs the real dialogs; tests install a fake.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    //! Lets the user choose one or more existing files, offering only names ending in one
    //! of \a extensions (without dots; empty offers every file). The chosen local paths;
    //! empty when cancelled.
    virtual Future<QStringList> openFiles(QStringList extensions) = 0;
    //! Asks where to save a file, suggesting \a suggestedName. The chosen path; none when
    //! cancelled.
    virtual Future<std::optional<QString>> saveFile(QString suggestedName) = 0;

    //! Not owned; set by the program (or a test) before any dialog is asked for.
    static FileDialogs* instance() { return s_instance; }
    static void setInstance(FileDialogs* dialogs) { s_instance = dialogs; }
    //! The installed dialogs; StateError when none are.
    static FileDialogs& current();

private:
    static inline FileDialogs* s_instance = nullptr;
};

} // namespace pellum::files
