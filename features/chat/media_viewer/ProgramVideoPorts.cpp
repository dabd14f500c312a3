/*
 * Builds the set of callbacks through which the video pages reach players, local files, downloads
 * and the stream proxy. The callbacks copy what they need out of the sources, so the struct itself
 * may go away afterwards, while the raw playback and stream pointers must stay valid for as long
 * as the ports are used. The file service and the model context are asked for anew on each call,
 * so a replaced one is picked up.
 */
#include "features/chat/media_viewer/ProgramVideoPorts.h"

#include "core/errors/RequiredPorts.h"
#include "core/ui/MpvVideoPlayer.h"
#include "services/chat/models/MxcUri.h"
#include "services/files/media/MediaStreamProxy.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaDownloads.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"

#include <QtCore/QFileInfo>

namespace pellum::chatui {

MediaViewerVideoPorts programVideoPorts(const ProgramVideoSources& sources, std::function<QString(const QString& key)> text)
{
    // Checked before any port is built, so a missing piece shows at set-up and not when a video is
    // first played. modelContext is left out because it may be unset.
    requirePorts("programVideoPorts", {{"files", bool(sources.files)},
                                       {"playback", sources.playback != nullptr},
                                       {"streams", sources.streams != nullptr}});
    MediaViewerVideoPorts ports;
    ports.makePlayer = []() -> std::unique_ptr<ui::VideoPlayer> { return ui::MpvVideoPlayer::create(); };
    ports.initializePlayback = [playback = sources.playback] { return playback->initialize(); };
    // An unset function and one that returns null both end in an empty context, so the callers
    // below can dereference the result unchecked.
    const auto context = [of = sources.modelContext] {
        auto given = of ? of() : nullptr;
        return given ? given : std::make_shared<const chat::ChatModelContext>();
    };
    ports.localFile = [context](const chat::ChatEvent& event) -> std::optional<QString> {
        const auto path = event.localPath(*context());
        // A known path counts only while a regular file is there; a deleted file or a folder gives
        // nullopt.
        if (path && QFileInfo(*path).isFile())
            return path;
        return std::nullopt;
    };
    ports.download = [fileService = sources.files,
                      context](const chat::ChatEvent& event) -> std::optional<chat::MediaDownload> {
        // An address the event itself yields wins; the content is read only when there is none.
        if (auto download = event.mediaUri(*context()))
            return download;
        // The media address of most events is only in their content (the attachment's "url",
        // or the "file" object of an encrypted one); the chat media downloads know the
        // homeserver and the token to fetch it with.
        std::optional<QString> url;
        try {
            // Content that cannot be read as a file throws here and is turned into "no download".
            url = files::MatrixFile::fromChatEvent(event).url();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        const auto uri = url ? chat::MxcUri::parse(*url) : std::nullopt;
        const files::ChatMediaAccess& access = fileService().chatMedia().access();
        // Both accessors are tested before they are called below. An address that does not parse
        // as an mxc URI ends here too.
        if (!uri || !access.homeserver || !access.bearerToken)
            return std::nullopt;
        return chat::MediaDownload::forHomeserver(access.homeserver(), access.bearerToken(), *uri);
    };
    ports.encrypted = [](const chat::ChatEvent& event) { return files::MatrixFile::fromChatEvent(event).encryptionInfo().has_value(); };
    // The player gets the address the proxy hands out; the request headers go to the proxy and are
    // not part of the returned string.
    ports.streamSource = [streams = sources.streams](const chat::MediaDownload& download) {
        return streams->publish(download.url, download.headers).toString();
    };
    ports.resolveEncrypted = [fileService = sources.files](const chat::ChatEvent& event, MediaViewerVideoPorts::Progress progress) {
        return fileService().resolveChatMedia(files::MatrixFile::fromChatEvent(event), std::move(progress));
    };
    ports.text = std::move(text);
    return ports;
}

} // namespace pellum::chatui
