/*
 * Writes usage reports as text lines, appended to one list in the order of the calls. The
 * counters' names come from a table, and the direct-chat flag of a sent message is left out of its
 * line.
 */
#include "features/chat/composer/ComposerUsage.h"

namespace pellum::chatui {

QString toString(ComposerUsageCount count)
{
    // Indexed by the enum's value, so the names must keep the order of ComposerUsageCount; a
    // counter added without its name here would shift the names or read past the end.
    static const char* const names[] = {"editCancelled",     "replyAbandoned", "aiDraftSent",        "aiDraftSentEdited",
                                        "edit",              "actionFailed",   "retryTap",           "dragDrop",
                                        "attachmentRejected", "attachmentRemoved", "voiceNoteBlocked", "voiceNoteDiscarded"};
    return QString::fromLatin1(names[static_cast<int>(count)]);
}

void RecordingComposerUsage::count(ComposerUsageCount member, int by)
{
    m_lines << QStringLiteral("count %1 %2").arg(toString(member)).arg(by);
}

void RecordingComposerUsage::messagesSent(const QString& roomId, bool, const QString& kind, int count, bool isReply,
                                          bool hasMention, bool hasLinkPreview)
{
    // Each arg() fills the lowest markers left, so the calls must follow the order of the numbers.
    m_lines << QStringLiteral("messagesSent %1 %2 %3 reply=%4 mention=%5 preview=%6")
                   .arg(roomId, kind)
                   .arg(count)
                   .arg(int(isReply))
                   .arg(int(hasMention))
                   .arg(int(hasLinkPreview));
}

void RecordingComposerUsage::voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok,
                                       const QString& errorType, const QString& platform)
{
    // An empty error type leaves two spaces before "platform=".
    m_lines << QStringLiteral("voiceSend %1 %2 ok=%3 %4 platform=%5")
                   .arg(duration.count())
                   .arg(mimeType)
                   .arg(int(ok))
                   .arg(errorType, platform);
}

} // namespace pellum::chatui
