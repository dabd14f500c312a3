#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pellum::extraction {

//! \brief Runs of files one sender sent in a row without a caption, and the one-line
//! `file_run` note of each, so the model can tie uncaptioned photos, voice notes and
//! documents to the text that describes them.
//!
//! A run ends at another sender's message, a text or a captioned file; a voice note is
//! never captioned and so always joins a run. Pure functions over events.
class FileRuns
{
public:
    //! A stretch of a run's files sent less than a minute apart: the first one's time as
    //! prompts write it, and the files' ids.
    struct Part
    {
        QString at;
        std::vector<QString> ids;
        bool operator==(const Part&) const = default;
    };
    //! A run next to a message: before it (`before`) or after it, whose sender, its parts.
    struct Beside
    {
        bool before = false;
        QString from;
        std::vector<Part> parts;
        bool operator==(const Beside&) const = default;
    };
    //! The last source message of a sender's latest known record in a room.
    struct KnownSource
    {
        QDateTime at;
        QString id;
    };
    //! By (room id, sender id).
    using KnownSources = std::map<std::pair<QString, QString>, KnownSource>;

    //! An image, video or audio message, or a file message that is not a contact card.
    static bool isFile(const chat::ChatEvent& event);

    //! The notes of the runs of \a events (a chunk's messages in prompt order, any rooms),
    //! each keyed by the id of its run's first file. Without a describing message before a
    //! run in the chunk, the run follows the sender's \a known source of that room when it
    //! is older than the run.
    static FileRuns find(std::span<const chat::ChatEvent> events, const KnownSources& known = {});
    //! The runs of \a events (one room, oldest first) that \a eventId describes, in run
    //! order: one after it has `before` false, one before it `before` true.
    static std::vector<Beside> beside(std::span<const chat::ChatEvent> events, const QString& eventId);
    //! The same runs in the form the drafting resolver reads (its `fileRunsBeside`).
    static std::vector<dorvik::FileRun> besideForDrafts(const std::vector<chat::ChatEventPtr>& events,
                                                        const QString& eventId);

    //! The half-open index ranges of the runs of \a events (one room, oldest first).
    static std::vector<std::pair<std::size_t, std::size_t>> runs(std::span<const chat::ChatEvent> events);
    //! \a files split where a file comes a minute or more after the one before it.
    static std::vector<Part> parts(std::span<const chat::ChatEvent> files);
    //! "under a minute", "<m> min", "<h> h[ <m> min]" up to 47 hours, else "<d> days".
    static QString gap(std::chrono::milliseconds duration);

    //! Note texts by the id of each run's first file.
    const std::map<QString, QString>& notes() const { return m_notes; }
    //! The note to put before the message \a eventId, or none.
    std::optional<QString> noteBefore(const QString& eventId) const;

private:
    std::map<QString, QString> m_notes;
};

} // namespace pellum::extraction
