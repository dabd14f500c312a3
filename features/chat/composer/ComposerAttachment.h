#pragma once

#include "services/files/models/RemoteFile.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::files {
class AppFile;
} // namespace pellum::files

namespace pellum::chatui {

//! How an attachment slot looks on screen, derived from its fields.
enum class ComposerSlotState { picking, downloading, downloadFailed, checking, ready, rejected };

//! \brief One attachment slot of the composer. Replaced as a whole, never changed.
struct ComposerAttachment
{
    int id = 0;
    std::shared_ptr<files::AppFile> file;
    bool processing = false;
    std::optional<QString> error;
    std::optional<files::RemoteFile> remote;
    bool downloadFailed = false;

    //! A file, not processing, no error and no failed download.
    bool isReady() const { return file && !processing && !error && !downloadFailed; }
    ComposerSlotState state() const
    {
        if (downloadFailed)
            return ComposerSlotState::downloadFailed;
        if (!file)
            return remote ? ComposerSlotState::downloading : ComposerSlotState::picking;
        if (processing)
            return ComposerSlotState::checking;
        return error ? ComposerSlotState::rejected : ComposerSlotState::ready;
    }
};

} // namespace pellum::chatui
