#pragma once

#include "core/async/ConcurrencyGate.h"
#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/files/models/FileKinds.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/service/ChatMediaAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum::collection {
class FileSchemaField;
class Record;
} // namespace pellum::collection

namespace pellum::files {
class AppFile;
}

namespace pellum::dorvik {

//! \brief A chat attachment on this device, ready to go on a record.
struct DownloadedFile
{
    QString name;
    files::FileType fileType = files::FileType::other;
    QString mimeType;
    //! The stored file for the record it is given, made from the local file.
    std::function<files::RemoteFile(const collection::Record&)> toRemote;

    static DownloadedFile of(std::shared_ptr<files::AppFile> file);
};

//! \brief What one fetch of a message's file gave: the file, or why it was left off.
struct FetchedFile
{
    enum class Refusal { none, overLimit, sizeMismatch };

    FetchedFile() = default;
    FetchedFile(std::optional<DownloadedFile> file) : file(std::move(file)) {}

    std::optional<DownloadedFile> file;
    Refusal refusal = Refusal::none;
    //! For a refusal: the file's real length in bytes (for one stopped past the limit, as
    //! far as it is known).
    std::int64_t size = 0;
};

//! \brief The files a drafted record's file field names, by their messages.
struct AttachmentResolution
{
    std::vector<std::function<files::RemoteFile(const collection::Record&)>> files;
    std::vector<std::string> problems;
};

//! \brief Turns a file field's value (the ids of the messages that carry the files) into
//! files the record can keep, and a line for the model for every message it did not
//! attach.
//!
//! Each message's file is fetched at most once in the resolver's life, a failed fetch
//! included, and at most three fetches run at once across every `resolve` waiting. A file
//! over 100 MiB is never kept: one that declares more is not fetched, and a fetch stops
//! once more bytes came than that. A file whose real length differs from the length its
//! message declares is refused too, and not kept on disk.
class AttachmentResolver
{
public:
    using Fetch = std::function<Future<FetchedFile>(chat::ChatEventPtr event)>;

    static constexpr std::int64_t kMaxBytes = 104'857'600;
    static constexpr std::size_t kConcurrentFetches = 3;

    //! Fetches through the chat media cache below the roots of \a storage with \a access.
    AttachmentResolver(files::FileStorage storage, files::ChatMediaAccess access);
    //! Fetches with \a fetch.
    explicit AttachmentResolver(Fetch fetch);
    AttachmentResolver(const AttachmentResolver&) = delete;
    AttachmentResolver& operator=(const AttachmentResolver&) = delete;

    //! The files of \a value for \a field, drawn from the messages of \a sources. Never
    //! fails.
    Future<AttachmentResolution> resolve(std::shared_ptr<const collection::FileSchemaField> field, Json value,
                                         const DraftMessages& messages, std::set<std::string> sources);

    //! Why \a file may not go on \a field; none when it may.
    static std::optional<std::string> rejectionFor(const collection::FileSchemaField& field, const DownloadedFile& file);

    //! The chat download: the event's attachment fetched into the chat media cache below the
    //! roots of \a storage with \a access, refused past \a maxBytes, and checked against its
    //! declared length.
    static Future<FetchedFile> fromChat(files::FileStorage storage, files::ChatMediaAccess access,
                                        chat::ChatEventPtr event, std::int64_t maxBytes = kMaxBytes);

    const async::ConcurrencyGate& gate() const { return m_gate; }

private:
    struct Candidate
    {
        std::string id;
        Future<FetchedFile> download;
        //! The length the message gives, when it gives one.
        std::optional<std::int64_t> declared;
    };

    Future<FetchedFile> downloadOf(const chat::ChatEventPtr& event);
    static Future<AttachmentResolution> settle(std::shared_ptr<const collection::FileSchemaField> field,
                                               std::vector<Candidate> candidates, std::vector<std::string> problems);

    Fetch m_fetch;
    async::ConcurrencyGate m_gate{kConcurrentFetches};
    std::unordered_map<std::string, Future<FetchedFile>> m_downloads;
};

} // namespace pellum::dorvik
