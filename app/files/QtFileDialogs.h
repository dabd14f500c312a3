#pragma once

#include "services/files/service/FileDialogs.h"

namespace pellum::app {

//! \brief The open and save dialogs of the file picker and the save actions, over Qt's
//! file dialog. Each dialog is window-modal to the whole program and answers through its
//! future once closed; nothing waits in a nested event loop.
//!
//! Qt's file dialog is a widget: the program must run as a QApplication. Asked for a dialog
//! otherwise, the call fails with StateError.
class QtFileDialogs : public files::FileDialogs
{
public:
    //! The open dialog's object name, by which tests find it.
    static constexpr const char* kOpenName = "filePickerDialog";
    static constexpr const char* kSaveName = "fileSaveDialog";

    Future<QStringList> openFiles(QStringList extensions) override;
    Future<std::optional<QString>> saveFile(QString suggestedName) override;

    //! The name filter the open dialog shows for \a extensions: every file when empty.
    static QString nameFilter(const QStringList& extensions);
};

} // namespace pellum::app
