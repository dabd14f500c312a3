#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::files {

//! \brief The system's open and save dialogs, as the file picker and the save actions use
//! them. The program's files area builds the real dialogs and gives them to the picker,
//! the save actions and the screens that save; tests give a fake.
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
};

} // namespace pellum::files
