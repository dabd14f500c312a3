/*
 * Turns the message ids in a file field's value into functions that make stored files, and
 * collects a line of text for each message that was turned down. `resolve` filters the ids without
 * waiting and asks `downloadOf` for a download, which is shared by message id through
 * `m_downloads` and run through the gate. `settle` then awaits the downloads in order, applies
 * `rejectionFor` and trims the result for single-file fields. The default fetch is `fromChat`,
 * which reports refusals and failures as values instead of throwing.
 */
#include "services/dorvik/drafting/AttachmentResolver.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"
#include "services/dorvik/models/MediaModality.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"

#include <QtCore/QFile>

#include <cstdio>

namespace pellum::dorvik {

namespace attachment_resolver_local {

std::string text(const QString& value)
{
    return value.toStdString();
}

//! Bytes as mebibytes with one decimal: 104,857,601 is "100.0".
std::string megabytes(std::int64_t bytes)
{
    char out[32];
    std::snprintf(out, sizeof out, "%.1f", double(bytes) / 1024.0 / 1024.0);
    return out;
}

// An event of a media type but without a media URL has nothing to fetch and counts as carrying no
// file.
bool carriesFile(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case chat::ChatContentType::image:
    case chat::ChatContentType::audio:
    case chat::ChatContentType::file:
    case chat::ChatContentType::video:
        return event.mediaUrl().has_value();
    default:
        return false;
    }
}

//! The ids of a file field's value; none when the value is neither a text nor a list.
std::optional<std::vector<std::string>> idsOf(const Json& value)
{
    // A lone text is read as a list of one, so "a" and ["a"] give the same result. An empty list
    // is valid too and ends with no files and no problems.
    if (value.is_string())
        return std::vector<std::string>{value.get<std::string>()};
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> ids;
    // Elements that are not texts are skipped without a problem line: ["a", 7, "b"] gives a and b.
    for (const Json& element : value)
        if (element.is_string())
            ids.push_back(element.get<std::string>());
    return ids;
}

std::string fileIn(const std::string& id)
{
    return "The file in `" + id + "`";
}

} // namespace attachment_resolver_local

DownloadedFile DownloadedFile::of(std::shared_ptr<files::AppFile> file)
{
    DownloadedFile made;
    made.name = file->name();
    made.fileType = file->kind();
    made.mimeType = file->mimeType();
    // The capture shares ownership of the local file object, which therefore lives as long as this
    // function does. The record's ids are read only when it is called, so the file can be resolved
    // before the record exists.
    made.toRemote = [file](const collection::Record& record) {
        return files::RemoteFile::fromAppFile(*file, files::RecordPlace{record.organisationId(), record.collectionUid(),
                                                                        record.uid()});
    };
    return made;
}

// Storage and access live inside the fetch function and are copied into each `fromChat` call, so a
// running download does not depend on this resolver staying alive.
AttachmentResolver::AttachmentResolver(files::FileStorage storage, files::ChatMediaAccess access)
    : m_fetch([storage = std::move(storage), access = std::move(access)](chat::ChatEventPtr event) {
          return fromChat(storage, access, std::move(event));
      })
{
}

AttachmentResolver::AttachmentResolver(Fetch fetch) : m_fetch(std::move(fetch)) {}

// Not a coroutine: `messages` is used only before this returns, so the caller need not keep it
// alive while the downloads run. What is needed later is moved into `settle`, which takes it by
// value.
Future<AttachmentResolution> AttachmentResolver::resolve(std::shared_ptr<const collection::FileSchemaField> field,
                                                         Json value, const DraftMessages& messages,
                                                         std::set<std::string> sources)
{
    using namespace attachment_resolver_local;
    const std::string key = text(field->key());
    const std::optional<std::vector<std::string>> ids = idsOf(value);
    if (!ids)
        return Future<AttachmentResolution>::ready(
            AttachmentResolution{{}, {"`" + key + "` takes a list of message ids. Nothing attached."}});
    std::vector<std::string> problems;
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    for (const std::string& id : *ids) {
        // Checked before the other tests, so an id given twice yields one file or one problem
        // line, not two.
        if (!seen.insert(id).second)
            continue;
        // Tested before the event is looked up, so an id outside the sources is never fetched,
        // even if `messages` knows it.
        if (!sources.count(id)) {
            problems.push_back("`" + id + "` is not one of this record's messages, so its file was not attached.");
            continue;
        }
        const chat::ChatEventPtr event = messages.eventOf(id);
        if (!event || !carriesFile(*event)) {
            problems.push_back("`" + id + "` has no file to attach.");
            continue;
        }
        const auto& info = event->mediaInfo();
        // Spares the download when the message itself declares too much. Exactly 104,857,600 bytes
        // passes, one more is refused, and a message that declares no size goes on to the fetch,
        // which has its own limit.
        if (info && info->size() && *info->size() > kMaxBytes) {
            problems.push_back(fileIn(id) + " is " + megabytes(*info->size())
                               + " MB, over the 100 MB limit. The user can add it by hand.");
            continue;
        }
        // Stored before anything waits, so that a second field naming the message shares it.
        candidates.push_back(Candidate{id, downloadOf(event), info ? info->size() : std::nullopt});
    }
    return settle(std::move(field), std::move(candidates), std::move(problems));
}

Future<FetchedFile> AttachmentResolver::downloadOf(const chat::ChatEventPtr& event)
{
    const std::string id = event->id().toStdString();
    // Failed downloads stay in the map as well, so a later field naming the same message gets the
    // earlier outcome and no retry.
    if (const auto known = m_downloads.find(id); known != m_downloads.end())
        return known->second;
    // The gate turns a fetch that throws into a failed download.
    Future<FetchedFile> download = m_gate.run<FetchedFile>([fetch = m_fetch, event] { return fetch(event); });
    m_downloads.emplace(id, download);
    return download;
}

// Static and given everything by value, so it can go on after the resolver or the caller's
// arguments are gone. Its problem lines follow those `resolve` already found.
Future<AttachmentResolution> AttachmentResolver::settle(std::shared_ptr<const collection::FileSchemaField> field,
                                                        std::vector<Candidate> candidates,
                                                        std::vector<std::string> problems)
{
    using namespace attachment_resolver_local;
    std::vector<std::pair<std::string, DownloadedFile>> accepted;
    for (Candidate& candidate : candidates) {
        // Made anew for each candidate: if the await throws, it still holds no file and no
        // refusal, and ends in the "could not be downloaded" branch.
        FetchedFile fetched;
        try {
            fetched = co_await candidate.download;
        } catch (...) {
            // A fetch that fails counts as one that gave nothing.
        }
        const std::string& id = candidate.id;
        // Refusals are tested before the missing file, because a refused fetch has no file either
        // and would otherwise be reported as a plain download failure.
        if (fetched.refusal == FetchedFile::Refusal::overLimit) {
            problems.push_back(fileIn(id) + " is " + megabytes(fetched.size)
                               + " MB, over the 100 MB limit. The user can add it by hand.");
        } else if (fetched.refusal == FetchedFile::Refusal::sizeMismatch) {
            problems.push_back(fileIn(id) + " has " + std::to_string(fetched.size) + " bytes although its message gives "
                               + std::to_string(candidate.declared.value_or(0))
                               + ", so it was not attached. The user can add it by hand.");
        } else if (!fetched.file) {
            problems.push_back(fileIn(id) + " could not be downloaded. Left off.");
        } else if (const auto reason = rejectionFor(*field, *fetched.file)) {
            problems.push_back(*reason);
        } else {
            accepted.emplace_back(id, *fetched.file);
        }
    }
    // Runs after all rejections, so a rejected file cannot displace a good one. The last accepted
    // file wins: with a, b and c named and c rejected, b is kept and a is dropped.
    if (!field->multiple() && accepted.size() >= 2) {
        problems.push_back("`" + text(field->key()) + "` takes one file, so only the one in `" + accepted.back().first
                           + "` was kept.");
        accepted.erase(accepted.begin(), accepted.end() - 1);
    }
    AttachmentResolution resolution;
    for (const auto& [id, file] : accepted)
        resolution.files.push_back(file.toRemote);
    resolution.problems = std::move(problems);
    co_return resolution;
}

std::optional<std::string> AttachmentResolver::rejectionFor(const collection::FileSchemaField& field,
                                                            const DownloadedFile& file)
{
    using namespace attachment_resolver_local;
    const QString mime = bareMimeType(file.mimeType);
    const std::string name = "\"" + text(file.name) + "\"";
    // Comes first so that a card gets the hint about contact fields even on a field that takes any
    // kind of file.
    if (mime == QLatin1String("text/vcard") || mime == QLatin1String("text/x-vcard"))
        return name + " is a contact card, not a file: put the person it names on a contact field instead.";
    // A field of type `other` takes every kind; any other field needs an exact match.
    if (field.fileType() != files::FileType::other && file.fileType != field.fileType())
        return name + " is " + text(files::fileTypeName(file.fileType)) + ", and `" + text(field.key())
            + "` only takes " + DraftFieldSchemas::acceptedKinds(field.fileType()) + ".";
    // Applies even when the field asks for documents or takes any kind: a document with a MIME
    // type other than PDF is refused on every field.
    if (file.fileType == files::FileType::document && mime != QLatin1String("application/pdf"))
        return name + " is a " + text(mime) + " document. Only PDFs can be attached; the user has to add this one by hand.";
    return std::nullopt;
}

Future<FetchedFile> AttachmentResolver::fromChat(files::FileStorage storage, files::ChatMediaAccess access,
                                                 chat::ChatEventPtr event, std::int64_t maxBytes)
{
    const QString url = event->mediaUrl().value_or(QString());
    try {
        auto attachment = std::make_shared<files::MatrixFile>(files::MatrixFile::fromChatEvent(*event));
        // Has to be read before the download, which may itself put the file in the cache; the
        // clean-up below relies on the earlier state.
        const bool cachedBefore = attachment->isLocallyCached(storage);
        Future<bool> downloading = attachment->download(storage, access, {}, maxBytes);
        const bool downloaded = co_await downloading;
        // Looked at before the download's result, so that a stop at the limit is reported with its
        // size and not as a general failure.
        if (attachment->refusedSize()) {
            FetchedFile refused;
            refused.refusal = FetchedFile::Refusal::overLimit;
            refused.size = *attachment->refusedSize();
            co_return refused;
        }
        const std::shared_ptr<files::AppFile> local = attachment->localFile();
        if (!downloaded || !local)
            co_return FetchedFile{};
        const auto& info = event->mediaInfo();
        // Only a declared size can mismatch; without one, the downloaded length is accepted as it
        // is. A message that says 1,000 for a local file of 900 bytes is refused, with 900 as the
        // reported size.
        if (info && info->size() && *info->size() != local->size()) {
            qCWarning(lcDorvikDrafting) << "Failed to download" << url << ": it has" << local->size()
                                        << "bytes, its message says" << *info->size();
            // A copy that this download made goes; one the chat had cached before stays
            // the chat's.
            if (!cachedBefore)
                QFile::remove(local->path());
            FetchedFile refused;
            refused.refusal = FetchedFile::Refusal::sizeMismatch;
            refused.size = local->size();
            co_return refused;
        }
        DownloadedFile file = DownloadedFile::of(local);
        // Content detection knows no contact cards (a card reads as plain text); the
        // message says what it is, so a card is still refused as one.
        if (chat::ContactCardReader::isCard(*event))
            file.mimeType = info && chat::ContactCardReader::isCardMime(info->mimetype()) ? *info->mimetype()
                                                                                          : QStringLiteral("text/vcard");
        co_return FetchedFile{std::move(file)};
    } catch (...) {
        qCWarning(lcDorvikDrafting).noquote() << "Failed to download" << url << ":"
                                              << QString::fromStdString(errorText(std::current_exception()));
    }
    // Reached only after an exception: the result has neither file nor refusal, which `settle`
    // reports as a failed download.
    co_return FetchedFile{};
}

} // namespace pellum::dorvik
