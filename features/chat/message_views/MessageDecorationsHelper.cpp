/*
 * Gives QML the decoration rules as plain values by forwarding to the free functions of the chatui
 * namespace, so views and C++ follow the same rules. It keeps no state of its own, and opening a
 * link is its one effect on the outside.
 */
#include "features/chat/message_views/MessageDecorationsHelper.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/TextFormat.h"
#include "features/chat/message_views/MessageDecorations.h"
#include "features/chat/message_views/MimeIcon.h"

#include <QtGui/QDesktopServices>

namespace pellum::chatui {

QStringList MessageDecor::quickReactions() const
{
    // The qualifier is needed: unqualified, the name would find this method first and call itself
    // without end.
    return chatui::quickReactions();
}

QVariantMap MessageDecor::pickerLayout(int screenSize, bool hasAnchor) const
{
    const EmojiPickerLayout layout = emojiPickerLayout(screenSize, hasAnchor);
    return {{QStringLiteral("sheet"), layout.sheet},
            {QStringLiteral("columns"), layout.columns},
            {QStringLiteral("width"), layout.width},
            {QStringLiteral("maxHeight"), layout.maxHeight}};
}

QString MessageDecor::fileIcon(const QString& mimeType, bool compact) const
{
    return fileMessageIcon(mimeType, compact);
}

QString MessageDecor::timeOfDay(const QDateTime& time) const
{
    return utils::TextFormat::timeOfDay(time.toLocalTime().time());
}

bool MessageDecor::launchLink(const QString& url) const
{
    const auto target = linkLaunchUrl(url);
    // Without a parsed URL the desktop is never asked; the log line below covers only a refusal by
    // the system.
    if (!target)
        return false;
    if (QDesktopServices::openUrl(*target))
        return true;
    qCCritical(lcChatScreens).noquote() << logging::text("MessageLinkPreviewSnippet: Error launching URL",
                                                         std::string("the system refused it"));
    return false;
}

} // namespace pellum::chatui
