/*
 * Sorts MIME types into icon names and recognises contact cards by plain, case-sensitive text
 * comparison.
 */
#include "features/chat/message_views/MimeIcon.h"

namespace pellum::chatui {

QString fileMessageIcon(const QString& mimeType, bool compact)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mimeType.startsWith(QLatin1String("video/")))
        return QStringLiteral("videocam");
    if (mimeType.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audiotrack");
    // Leaves before the finer rules, so in compact form even a PDF gets the paper clip.
    if (compact)
        return QStringLiteral("attach_file");
    const auto has = [&mimeType](const char* part) { return mimeType.contains(QLatin1String(part)); };
    if (mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("picture_as_pdf");
    // Moving this rule changes results:
    // "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" contains "document" and
    // stops here, while "application/vnd.ms-excel" goes on to the table rule.
    if (has("word") || has("document"))
        return QStringLiteral("description");
    if (has("spreadsheet") || has("excel"))
        return QStringLiteral("table_chart");
    if (has("presentation") || has("powerpoint"))
        return QStringLiteral("slideshow");
    if (has("zip") || has("archive"))
        return QStringLiteral("folder_zip");
    return QStringLiteral("insert_drive_file");
}

bool isContactCardMime(const QString& mimeType)
{
    // Compares the whole string, so a type with parameters such as "text/vcard; charset=utf-8" is
    // not matched.
    return mimeType == QLatin1String("text/vcard") || mimeType == QLatin1String("text/x-vcard");
}

} // namespace pellum::chatui
