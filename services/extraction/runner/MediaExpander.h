#pragma once

#include "core/async/ConcurrencyGate.h"
#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/dorvik/media/ModelMedia.h"
#include "services/dorvik/models/MediaModality.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include <QtCore/QByteArray>

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik {
class DorvikMediaReadingDataAccess;
class DorvikService;
} // namespace pellum::dorvik
namespace pellum::files {
class AppFile;
} // namespace pellum::files

namespace pellum::extraction {

//! \brief What the media of a chunk said: each read event's text (events that share one
//! media URL share one reading) and how many media files could not be read.
struct MediaReadings
{
    std::map<QString, QString> texts;
    int unread = 0;
    bool operator==(const MediaReadings&) const = default;
};

//! \brief The model's media tools as the expander uses them: each answers the reading
//! of an event's media and stores it in its cache, or answers a sentence that says why
//! it could not, which is not stored.
class MediaReadingTools
{
public:
    virtual ~MediaReadingTools();
    virtual Future<QString> readImage(const chat::ChatEvent& event) = 0;
    virtual Future<QString> readVoiceNote(const chat::ChatEvent& event) = 0;
    virtual Future<QString> readDocumentText(const chat::ChatEvent& event) = 0;
    //! The stored reading of \a eventId, or none.
    virtual std::optional<QString> cached(const QString& eventId) const = 0;
};

//! \brief Media tools over plain reading calls: a reading is cached by event id and
//! answered, then and whenever the event is asked for again; a failing call answers the
//! kind's failure sentence, caches nothing and logs why it failed.
//!
//! The readings go through a media cache of the assistant's kind, one per reader: a file
//! (by its media URL, or the event id without one) is read once even when two events
//! carry it or two reads of it overlap. With the AI layer's media-readings table, a medium
//! read before is answered from the table without a new read, and every new reading is
//! kept there too.
class CachingMediaReader final : public MediaReadingTools
{
public:
    //! Reads one event's media; fails when it cannot.
    using Read = std::function<Future<QString>(const chat::ChatEvent& event)>;
    //! \a stored, when given, must outlive the reader.
    CachingMediaReader(Read image, Read voiceNote, Read document,
                       dorvik::DorvikMediaReadingDataAccess* stored = nullptr);

    //! An event's medium downloaded to this device, its kind detected from its content;
    //! fails when it cannot be had.
    using Fetch = std::function<Future<std::shared_ptr<files::AppFile>>(const chat::ChatEvent& event)>;

    //! \brief The model's three media calls, each given a medium made ready for it.
    struct ModelCalls
    {
        std::function<Future<QString>(dorvik::ModelMedium medium, std::optional<QString> caption)> describeImage;
        std::function<Future<QString>(dorvik::ModelMedium medium)> transcribeAudio;
        std::function<Future<QString>(dorvik::ModelMedium medium, std::optional<QString> caption,
                                      std::optional<QString> fileName)>
            readDocument;

        //! The AI service's `describeImage`, `transcribeAudio` and `readDocument`; \a service
        //! must outlive the calls.
        static ModelCalls of(dorvik::DorvikService& service);
    };

    //! Reads each event's medium that \a fetch gives, made ready by \a media (its real kind
    //! checked, a voice note brought into a container the model takes, the size and page
    //! limits held), with \a calls; a document whose message gives a size over the limit is
    //! not fetched. \a stored as for the constructor.
    static std::shared_ptr<CachingMediaReader> overModel(ModelCalls calls, Fetch fetch,
                                                         std::shared_ptr<const dorvik::ModelMedia> media,
                                                         dorvik::DorvikMediaReadingDataAccess* stored = nullptr);
    //! overModel with the AI service's calls, kept in the service's table.
    static std::shared_ptr<CachingMediaReader> overService(dorvik::DorvikService& service, Fetch fetch,
                                                           std::shared_ptr<const dorvik::ModelMedia> media);

    Future<QString> readImage(const chat::ChatEvent& event) override;
    Future<QString> readVoiceNote(const chat::ChatEvent& event) override;
    Future<QString> readDocumentText(const chat::ChatEvent& event) override;
    std::optional<QString> cached(const QString& eventId) const override;

private:
    Future<QString> read(const Read& call, chat::ChatEvent event, dorvik::MediaModality kind, QString failure);

    Read m_image;
    Read m_voiceNote;
    Read m_document;
    //! The readings of this reader's session, by media key, over the table when given.
    dorvik::varnel::VarnelMediaCache m_readings;
    //! What each event read answered, for cached().
    std::shared_ptr<std::map<QString, QString>> m_cache = std::make_shared<std::map<QString, QString>>();
};

//! \brief Reads the images, voice notes and documents of a chunk's messages before the
//! model reads the chunk, so that the chunk's text carries what they say.
struct MediaExpander
{
    //! How often a stop is looked for while reads run.
    static constexpr std::chrono::milliseconds kStopPoll{250};
    //! The longest one read may take.
    static constexpr std::chrono::milliseconds kReadLimit{120000};
    //! The reads one chunk step runs at once.
    static constexpr std::size_t kConcurrentReads = 6;

    //! The readable events of \a events that \a policy allows (contact cards never), by
    //! media URL (the event id without one), groups in order of first appearance.
    static std::vector<std::pair<QString, std::vector<chat::ChatEvent>>> groupReadable(
        const std::vector<chat::ChatEvent>& events, const collection::MediaPolicy& policy);

    //! Reads each group's first event through \a gate and gives its reading to every
    //! event of the group. Returns when all reads have ended, or within kStopPoll of
    //! \a stopped answering yes, with a copy of the readings made so far: reads still
    //! running finish into the tools' cache only, and queued ones do nothing. \a tools
    //! and \a gate must outlive the reads.
    static Future<MediaReadings> expand(MediaReadingTools& tools, const std::vector<chat::ChatEvent>& events,
                                        async::ConcurrencyGate& gate, std::function<bool()> stopped,
                                        const collection::MediaPolicy& policy);

    //! The reading of \a event by the tool of its kind within kReadLimit: none for a
    //! blank answer, an answer the cache does not hold (a failure sentence), a time-out
    //! or a failure.
    static Future<std::optional<QString>> read(MediaReadingTools& tools, chat::ChatEvent event);
};

} // namespace pellum::extraction
