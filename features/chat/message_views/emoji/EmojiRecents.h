#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QSettings;

namespace pellum::chatui {

//! \brief The emojis picked last, newest first, at most 28, kept in the settings so they
//! outlive the program.
class EmojiRecents
{
public:
    static constexpr int kLimit = 28;

    //! The list stored in \a settings (the program's settings when null).
    static QStringList load(QSettings* settings = nullptr);
    //! Puts \a emoji first (once), drops what falls beyond the limit and stores the list.
    static QStringList remember(const QString& emoji, QSettings* settings = nullptr);
    //! \a emoji in front of \a recents, without its earlier place, cut to the limit.
    static QStringList withEmoji(QStringList recents, const QString& emoji);
};

} // namespace pellum::chatui
