/*
 * Reads the media of chat messages into text, once per distinct medium, and hands the text to each
 * message that carries it. expand() groups the events, sends one read per group through the gate
 * and waits on a completer that either the last read or the stop poll completes. Each read goes to
 * the tool for its content type. CachingMediaReader answers from its per-event map, then from its
 * media cache, and only then makes a new call, which over a model means fetching, preparing and
 * asking in turn. A failed call comes back as an ordinary sentence, so callers must ask cached()
 * to tell it from a reading.
 */
#include "services/extraction/runner/MediaExpander.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/dorvik/services/DorvikService.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"
#include "services/files/models/AppFile.h"

#include <algorithm>

namespace pellum::extraction {

using chat::ChatContentType;
using chat::ChatEvent;

MediaReadingTools::~MediaReadingTools() = default;

// The media cache takes a callable that gives the table, not the pointer itself. Without a table
// it gets an empty one, and readings are then kept for this reader's session only.
CachingMediaReader::CachingMediaReader(Read image, Read voiceNote, Read document,
                                       dorvik::DorvikMediaReadingDataAccess* stored)
    : m_image(std::move(image)), m_voiceNote(std::move(voiceNote)), m_document(std::move(document)),
      m_readings(stored ? dorvik::varnel::VarnelMediaCache::Table([stored] { return stored; })
                        : dorvik::varnel::VarnelMediaCache::Table())
{
}

namespace {

void logNotRead(dorvik::MediaModality kind, const ChatEvent& event, const std::string& why)
{
    qCInfo(lcExtractionRunner).noquote() << logging::text("the " + dorvik::mediaModalityName(kind).toStdString() + " of "
                                                          + event.id().toStdString() + " was not read", why);
}

//! One new reading of \a event by \a call, kept in \a readings when it succeeds; \a failure
//! when it does not.
Future<QString> readOnce(dorvik::varnel::VarnelMediaCache readings, CachingMediaReader::Read call, ChatEvent event,
                         dorvik::MediaModality kind, QString failure)
{
    QString reading;
    try {
        Future<QString> asked = call(event);
        reading = co_await asked;
    } catch (...) {
        // The exception stops here and becomes the failure sentence, so the log line is the one
        // place that still tells why the call failed.
        logNotRead(kind, event, errorText(std::current_exception()));
        co_return failure;
    }
    // A blank answer counts as a failure and is not kept. Trimming serves the test only: a reading
    // with text in it is stored and returned with its whitespace.
    if (reading.trimmed().isEmpty()) {
        logNotRead(kind, event, "the reading is empty");
        co_return failure;
    }
    // The reading is in the cache before this coroutine returns it, because read() looks up the
    // media key right afterwards to decide whether it got a reading or a failure sentence.
    Future<void> keeping = readings.put(event, kind, reading);
    co_await keeping;
    co_return reading;
}

} // namespace

// Looks in the map by event id, then in the media cache by media key, and then makes the call. The
// map is filled on both later paths, since cached() consults nothing else.
Future<QString> CachingMediaReader::read(const Read& call, ChatEvent event, dorvik::MediaModality kind, QString failure)
{
    const auto known = m_cache;
    if (const auto held = known->find(event.id()); held != known->end())
        co_return held->second;
    // The same cache as the assistant's: a file is read once per cycle, fill or refill, and a
    // reading the table holds from any earlier one is not read again.
    dorvik::varnel::VarnelMediaCache readings = m_readings;
    Future<std::optional<QString>> looking = readings.get(event);
    const std::optional<QString> stored = co_await looking;
    // A blank stored reading is treated as if there were none, so the medium is read anew.
    if (stored && !stored->trimmed().isEmpty()) {
        (*known)[event.id()] = *stored;
        co_return *stored;
    }
    // Two events with one media URL that are asked for at the same time share one readOnce(). The
    // closure captures by value, so the work does not depend on the locals of the caller that
    // started it.
    Future<QString> reading = readings.singleFlight(
        event, [readings, call, event, kind, failure] { return readOnce(readings, call, event, kind, failure); });
    const QString text = co_await reading;
    // readOnce() puts successful readings in the cache but not failure sentences, so the presence
    // of the key tells the two apart. The map entry uses this event's own id, so two events that
    // shared one read are each recorded.
    if (readings.reading(dorvik::varnel::VarnelMediaCache::keyOf(event)))
        (*known)[event.id()] = text;
    co_return text;
}

// The last argument is answered as normal text when the read fails, and is worded for the model
// that called the tool. MediaExpander::read() drops it, because cached() holds nothing for the
// event.
Future<QString> CachingMediaReader::readImage(const ChatEvent& event)
{
    return read(m_image, event, dorvik::MediaModality::image,
                QStringLiteral("This image could not be downloaded. Tell the user it is unavailable."));
}

Future<QString> CachingMediaReader::readVoiceNote(const ChatEvent& event)
{
    return read(m_voiceNote, event, dorvik::MediaModality::audio,
                QStringLiteral("This voice note could not be transcribed. Tell the user it is unavailable."));
}

Future<QString> CachingMediaReader::readDocumentText(const ChatEvent& event)
{
    return read(m_document, event, dorvik::MediaModality::document,
                QStringLiteral("This document could not be read. Tell the user it is unavailable."));
}

namespace {

//! \brief What the reads of one reader over the model share.
struct ModelReads
{
    // The three read functions hold this struct through one shared pointer, so the callables and
    // the preparer stay alive while a read is suspended.
    CachingMediaReader::ModelCalls calls;
    CachingMediaReader::Fetch fetch;
    std::shared_ptr<const dorvik::ModelMedia> media;
};

// The parameters are taken by value because a coroutine keeps copies of those in its frame;
// references could dangle once it suspends. An exception in the fetch, the preparation or the call
// ends the read and reaches the catch in readOnce().
Future<QString> describeOver(std::shared_ptr<const ModelReads> reads, ChatEvent event)
{
    Future<std::shared_ptr<files::AppFile>> fetched = reads->fetch(event);
    std::shared_ptr<files::AppFile> file = co_await fetched;
    Future<dorvik::ModelMedium> preparing = reads->media->image(std::move(file));
    dorvik::ModelMedium medium = co_await preparing;
    Future<QString> read = reads->calls.describeImage(std::move(medium), dorvik::DorvikRoomMessage::captionOf(event));
    co_return co_await read;
}

Future<QString> transcribeOver(std::shared_ptr<const ModelReads> reads, ChatEvent event)
{
    Future<std::shared_ptr<files::AppFile>> fetched = reads->fetch(event);
    std::shared_ptr<files::AppFile> file = co_await fetched;
    Future<dorvik::ModelMedium> preparing = reads->media->voiceNote(std::move(file));
    dorvik::ModelMedium medium = co_await preparing;
    // No caption is passed on, unlike for images and documents.
    Future<QString> read = reads->calls.transcribeAudio(std::move(medium));
    co_return co_await read;
}

Future<QString> readDocumentOver(std::shared_ptr<const ModelReads> reads, ChatEvent event)
{
    const auto& info = event.mediaInfo();
    // Refuses before the download, and only when the message gives a size. A size equal to the
    // limit passes, and a document of unknown size is fetched and left to the preparation step to
    // check.
    if (info && info->size() && *info->size() > dorvik::ModelMedia::kMaxBytes)
        throw dorvik::MediumRefused("the document is too large to read ("
                                    + dorvik::ModelMedia::megabytes(*info->size()).toStdString() + " MB)");
    Future<std::shared_ptr<files::AppFile>> fetched = reads->fetch(event);
    std::shared_ptr<files::AppFile> file = co_await fetched;
    Future<dorvik::ModelMedium> preparing = reads->media->document(std::move(file));
    dorvik::ModelMedium medium = co_await preparing;
    // Stays empty when the message carries no file name, so the call can tell a missing name from
    // a given one.
    std::optional<QString> name;
    if (info && info->fileName())
        name = info->fileName();
    Future<QString> read = reads->calls.readDocument(std::move(medium), dorvik::DorvikRoomMessage::captionOf(event), name);
    co_return co_await read;
}

} // namespace

CachingMediaReader::ModelCalls CachingMediaReader::ModelCalls::of(dorvik::DorvikService& service)
{
    dorvik::DorvikService* ai = &service;
    ModelCalls calls;
    calls.describeImage = [ai](dorvik::ModelMedium medium, std::optional<QString> caption) {
        // Only the bytes member is moved from, so mimeType can still be read in the same argument
        // list whatever order the arguments are evaluated in. The two calls below rely on the same
        // thing.
        return ai->describeImage(std::move(medium.bytes), std::move(caption), std::nullopt, medium.mimeType);
    };
    calls.transcribeAudio = [ai](dorvik::ModelMedium medium) {
        return ai->transcribeAudio(std::move(medium.bytes), medium.durationSeconds, std::nullopt, medium.mimeType);
    };
    calls.readDocument = [ai](dorvik::ModelMedium medium, std::optional<QString> caption, std::optional<QString> fileName) {
        return ai->readDocument(std::move(medium.bytes), std::move(caption), std::move(fileName), std::nullopt,
                                medium.pageCount);
    };
    return calls;
}

std::shared_ptr<CachingMediaReader> CachingMediaReader::overModel(ModelCalls calls, Fetch fetch,
                                                                  std::shared_ptr<const dorvik::ModelMedia> media,
                                                                  dorvik::DorvikMediaReadingDataAccess* stored)
{
    // One shared, constant bundle serves all three closures, which each copy the pointer and pass
    // it into their coroutine.
    const auto reads = std::make_shared<const ModelReads>(ModelReads{std::move(calls), std::move(fetch), std::move(media)});
    return std::make_shared<CachingMediaReader>([reads](const ChatEvent& event) { return describeOver(reads, event); },
                                                [reads](const ChatEvent& event) { return transcribeOver(reads, event); },
                                                [reads](const ChatEvent& event) { return readDocumentOver(reads, event); },
                                                stored);
}

std::shared_ptr<CachingMediaReader> CachingMediaReader::overService(dorvik::DorvikService& service, Fetch fetch,
                                                                    std::shared_ptr<const dorvik::ModelMedia> media)
{
    // Both the calls and the table pointer lead back to the service, so it must outlive the
    // returned reader.
    return overModel(ModelCalls::of(service), std::move(fetch), std::move(media), &service.mediaReadingsDao());
}

// Looks at the per-event map alone. An event whose medium was read for another event with the same
// URL gives none until it has been asked for itself.
std::optional<QString> CachingMediaReader::cached(const QString& eventId) const
{
    const auto it = m_cache->find(eventId);
    if (it == m_cache->end())
        return std::nullopt;
    return it->second;
}

namespace {

// Videos are not read, although they count as files in a file run. The pdf switch governs every
// file message that is not a contact card, whatever its format.
bool readable(const ChatEvent& event, const collection::MediaPolicy& policy)
{
    switch (event.contentType()) {
    case ChatContentType::image:
        return policy.image;
    case ChatContentType::audio:
        return policy.audio;
    case ChatContentType::file:
        return policy.pdf && !chat::ContactCardReader::isCard(event);
    default:
        return false;
    }
}

//! What the reads of one expansion share. Readings land here until the expansion
//! returns; after that only the tools' cache receives them.
struct Expansion
{
    MediaReadings readings;
    // Tasks that have not ended yet; the one that brings it to zero ends the expansion.
    std::size_t remaining = 0;
    // Set once expand() has resumed, so that a late read can see that nobody will take its result.
    bool returned = false;
};

Future<bool> readGroup(MediaReadingTools& tools, std::shared_ptr<Expansion> expansion, std::vector<ChatEvent> group,
                       std::function<bool()> stopped)
{
    // Asked when the gate starts the task, not when it is queued, so reads still waiting at a stop
    // end here without calling a tool. They are not counted as unread.
    if (stopped())
        co_return false;
    Future<std::optional<QString>> asked = MediaExpander::read(tools, group.front());
    const std::optional<QString> reading = co_await asked;
    // The tool has already cached a successful reading by now, so dropping the result here loses
    // nothing for a later ask.
    if (expansion->returned)
        co_return false;
    if (!reading) {
        // Counts media, not messages: three events that share one unreadable URL add 1.
        ++expansion->readings.unread;
        co_return false;
    }
    for (const auto& event : group)
        expansion->readings.texts[event.id()] = *reading;
    co_return true;
}

//! Ends \a finished when \a stopped answers yes, looking every kStopPoll until it has
//! ended otherwise.
Future<void> untilStopped(std::function<bool()> stopped, std::shared_ptr<Completer<void>> finished)
{
    // The stop is checked before the first delay, so one already requested ends the wait at once.
    // When the reads finish first, the loop notices at its next wake-up, after expand() may have
    // returned.
    while (!finished->isCompleted()) {
        if (stopped()) {
            finished->complete();
            co_return;
        }
        Future<void> tick = async::delay(MediaExpander::kStopPoll);
        co_await tick;
    }
}

} // namespace

std::vector<std::pair<QString, std::vector<ChatEvent>>> MediaExpander::groupReadable(
    const std::vector<ChatEvent>& events, const collection::MediaPolicy& policy)
{
    std::vector<std::pair<QString, std::vector<ChatEvent>>> groups;
    for (const auto& event : events) {
        if (!readable(event, policy))
            continue;
        const QString key = event.mediaUrl().value_or(event.id());
        // A linear search over a vector keeps the order of first appearance, which a map sorted by
        // key would lose. URLs u, v, u give two groups: u with the first and third events, then v
        // with the second.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {key, {}});
        group->second.push_back(event);
    }
    return groups;
}

Future<std::optional<QString>> MediaExpander::read(MediaReadingTools& tools, ChatEvent event)
{
    try {
        Future<QString> answer;
        switch (event.contentType()) {
        case ChatContentType::image:
            answer = tools.readImage(event);
            break;
        case ChatContentType::audio:
            answer = tools.readVoiceNote(event);
            break;
        case ChatContentType::file:
            answer = tools.readDocumentText(event);
            break;
        default:
            co_return std::nullopt;
        }
        // The limit covers the whole tool call, including download and preparation, but not the
        // time spent queued at the gate, since read() starts after that.
        Future<QString> limited = async::withTimeout(std::move(answer), kReadLimit, "media read timed out");
        const QString text = co_await limited;
        // A failure sentence is not blank, so the text alone would pass for a reading; the missing
        // cache entry gives it away.
        if (text.trimmed().isEmpty() || !tools.cached(event.id()))
            co_return std::nullopt;
        co_return text;
    } catch (...) {
        // Time-outs and tool errors end here as none, which readGroup() counts as one unread
        // medium instead of failing the expansion.
        co_return std::nullopt;
    }
}

Future<MediaReadings> MediaExpander::expand(MediaReadingTools& tools, const std::vector<ChatEvent>& events,
                                            async::ConcurrencyGate& gate, std::function<bool()> stopped,
                                            const collection::MediaPolicy& policy)
{
    const auto groups = groupReadable(events, policy);
    // Without this return no task would exist to complete the wait below, and it would last until
    // a stop.
    if (groups.empty())
        co_return MediaReadings{};

    auto expansion = std::make_shared<Expansion>();
    // Set to the full count before any task starts. Counting up inside the loop could let an early
    // finish reach zero while groups were still to be queued.
    expansion->remaining = groups.size();
    auto finished = std::make_shared<Completer<void>>();
    for (const auto& [key, group] : groups) {
        // The group is copied into the closure because a queued or running task can outlast the
        // local groups after a stop.
        Future<bool> task = gate.run<bool>(
            [&tools, expansion, group = group, stopped] { return readGroup(tools, expansion, group, stopped); });
        task.onComplete([expansion, finished] {
            // A stop may have completed the wait already, hence the second test. The counter is a
            // plain integer without a lock, so these callbacks must not run concurrently.
            if (--expansion->remaining == 0 && !finished->isCompleted())
                finished->complete();
        });
    }
    // Runs detached because expand() waits for finished, not for the poll, and so need not sit out
    // the poll's last delay.
    async::detach(untilStopped(stopped, finished), "media stop poll");
    Future<void> ended = finished->future();
    co_await ended;
    // Raised before the copy is returned, so reads that end later leave the shared readings alone.
    // Those tasks keep the Expansion alive through their own shared pointers.
    expansion->returned = true;
    co_return expansion->readings;
}

} // namespace pellum::extraction
