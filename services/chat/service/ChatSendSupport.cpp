/*
 * Shapes and checks the material of a send: text becomes segments, a preview becomes JSON, an
 * exception becomes an analytics word, and a file is measured against its room's rule. The
 * functions keep no state and touch neither the store nor the network, so they may be called in
 * any order. buildSegments and linkPreviewsJson find links with the same extractor, and
 * validateFile takes its verdict on a type from supportOf.
 */
#include "services/chat/service/ChatSendSupport.h"

#include "core/errors/Errors.h"
#include "core/net/UrlUtils.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/models/ChatLinkPreview.h"
#include "services/chat/models/RoomSpec.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::chat::sending {

namespace {

//! A mention (its user id) or a link (its address) over [start, end).
struct Range
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool mention = false;
    QString target;
};

corelink::chat::MessageSegment plain(const QString& text)
{
    return {text.toStdString(), std::nullopt, std::nullopt};
}

// One MB is 1048576 bytes here: 1572864 bytes read "1.5".
QString oneDecimalMb(std::int64_t bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

} // namespace

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::vector<corelink::chat::MessageSegment> buildSegments(const QString& text, const std::vector<MentionInput>& mentions)
{
    const auto links = net::UrlUtils::extractWebUrls(text);
    if (mentions.empty() && links.isEmpty())
        return {};
    std::vector<Range> ranges;
    for (const auto& m : mentions)
        if (m.start >= 0 && m.start < m.end && m.end <= text.size())
            ranges.push_back({m.start, m.end, true, m.userId});
    for (const auto& link : links)
        ranges.push_back({link.start, link.end, false, link.href});
    // At one start a mention sorts before a link, and the stable sort keeps two mentions there in
    // the caller's order; the loop below keeps whichever comes first.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.mention && !b.mention;
    });
    std::vector<corelink::chat::MessageSegment> out;
    qsizetype cursor = 0;
    for (const auto& r : ranges) {
        // With ranges [0,5) and [3,9) the second is skipped because 3 lies before the cursor at 5;
        // its remainder, 5 to 9, goes out as plain text.
        if (r.start < cursor)
            continue;
        if (r.start > cursor)
            out.push_back(plain(text.mid(cursor, r.start - cursor)));
        corelink::chat::MessageSegment segment{text.mid(r.start, r.end - r.start).toStdString(), std::nullopt, std::nullopt};
        (r.mention ? segment.mentionUserId : segment.linkHref) = r.target.toStdString();
        out.push_back(std::move(segment));
        cursor = r.end;
    }
    if (cursor < text.size())
        out.push_back(plain(text.mid(cursor)));
    return out;
}

std::optional<QString> linkPreviewsJson(const QString& text, const ChatLinkPreview* preview)
{
    if (!preview)
        return std::nullopt;
    // The preview must match the first link's address, so one fetched for a link since deleted or
    // moved behind another is not sent.
    const auto links = net::UrlUtils::extractWebUrls(text);
    if (links.isEmpty() || links.first().href != preview->toJson().value(QLatin1String("matched_url")).toString())
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(QJsonArray{preview->toJson()}).toJson(QJsonDocument::Compact));
}

QString sendErrorType(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (const MatrixNetworkError&) {
        return QStringLiteral("network");
    } catch (const TimeoutError&) {
        return QStringLiteral("network");
    } catch (...) {
    }
    // Only errors without a telling type are judged by their text. The bridge words come before
    // the network words: "FAIL_RETRIABLE: connection lost" is "bridge_retriable", not "network".
    const QString text = QString::fromStdString(pellum::errorText(error)).toLower();
    if (text.contains(QLatin1String("fail_retriable")))
        return QStringLiteral("bridge_retriable");
    if (text.contains(QLatin1String("fail_permanent")))
        return QStringLiteral("bridge_permanent");
    for (const char* word : {"timed out", "timeout", "connection", "network", "socket"})
        if (text.contains(QLatin1String(word)))
            return QStringLiteral("network");
    if (text.contains(QLatin1String("too large")) || text.contains(QLatin1String("too_large")))
        return QStringLiteral("too_large");
    return QStringLiteral("rejected");
}

std::int64_t supportOf(const FileTypeConfig& rule, const QString& mimeType)
{
    if (!rule.mimeTypes)
        return 2;
    const auto& map = *rule.mimeTypes;
    const QString bare = mimeType.section(QLatin1Char(';'), 0, 0).trimmed();
    const QString major = mimeType.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/*");
    for (const QString& key : {mimeType, bare, major, QStringLiteral("*/*")})
        if (const auto it = map.constFind(key); it != map.constEnd())
            return it.value();
    return -2;
}

void validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size)
{
    if (!rule)
        return;
    // Only -2 and below refuse a type; -1 passes. A file of exactly maxSize passes the check
    // below, and without a rule nothing is refused.
    if (supportOf(*rule, mimeType) <= -2)
        throw RecoverableError(
            (QStringLiteral("MIME type ") + mimeType + QStringLiteral(" is not allowed in this room")).toStdString());
    if (size > rule->maxSize)
        throw RecoverableError((QStringLiteral("File size (") + oneDecimalMb(size)
                                + QStringLiteral(" MB) exceeds maximum allowed size (") + oneDecimalMb(rule->maxSize)
                                + QStringLiteral(" MB)"))
                                   .toStdString());
}

QString localCopyName(const QString& transactionId, const QString& fileName)
{
    QString base = fileName;
    // Backslashes become slashes first, so that a Windows path is cut too: "C:\docs\a.pdf" ends as
    // "a.pdf". A name ending in a slash leaves nothing and becomes "file".
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    base.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    base = base.trimmed();
    // A name of dots alone is a folder step, never a file of this room.
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size())
        base = QStringLiteral("file");
    // The transaction id in front keeps two attachments of the same name apart in one folder.
    return transactionId + QLatin1Char('_') + base;
}

} // namespace pellum::chat::sending
