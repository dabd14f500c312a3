#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>

namespace pellum::chatui {

//! The composer's per-day usage counters.
enum class ComposerUsageCount {
    editCancelled,
    replyAbandoned,
    aiDraftSent,
    aiDraftSentEdited,
    edit,
    actionFailed,
    retryTap,
    dragDrop,
    attachmentRejected,
    attachmentRemoved,
    voiceNoteBlocked,
    voiceNoteDiscarded,
};

//! "editCancelled", ...
QString toString(ComposerUsageCount count);

//! \brief What the composer reports to the chat usage figures.
class ComposerUsage
{
public:
    virtual ~ComposerUsage() = default;
    virtual void count(ComposerUsageCount member, int by = 1) = 0;
    //! \a kind is "photo_video", "file", "text" or "voice_note"; \a directChat tells a
    //! direct chat from a group.
    virtual void messagesSent(const QString& roomId, bool directChat, const QString& kind, int count, bool isReply,
                              bool hasMention, bool hasLinkPreview) = 0;
    //! \a errorType is empty for a good send.
    virtual void voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok,
                           const QString& errorType, const QString& platform) = 0;
};

//! \brief Keeps every report as one line ("count edit 1", "messagesSent !r text 1 reply=0
//! mention=1 preview=0", "voiceSend 3000 audio/ogg ok= platform=Linux"), in order, for the
//! tests to read (and a composer given no counters); the program counts with its usage counters.
class RecordingComposerUsage : public ComposerUsage
{
public:
    void count(ComposerUsageCount member, int by = 1) override;
    void messagesSent(const QString& roomId, bool directChat, const QString& kind, int count, bool isReply,
                      bool hasMention, bool hasLinkPreview) override;
    void voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok, const QString& errorType,
                   const QString& platform) override;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace pellum::chatui
