#pragma once

#include "services/extraction/models/ExtractionWatch.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <functional>

namespace pellum::autopilot {

//! \brief The labels of the autopilot's choices per collection, shared by its dialogs, its
//! watch panel and the assistant's set-up: the watch rules, the picked or excluded chats,
//! and the past messages read per chat, in menus and on chips; and the title and confirm
//! label of the chat picker for a rule.
class AutopilotChoices
{
public:
    struct Texts
    {
        //! A text of the table with its "{}" filled by \a args.
        std::function<QString(QString key, QStringList args)> text;
        //! The plural form of \a key for \a count.
        std::function<QString(QString key, int count)> plural;
    };

    //! ArgumentError when a port is unset.
    explicit AutopilotChoices(Texts texts);

    QString rule(extraction::ExtractionWatchRule rule) const;
    //! The count of the watch's picked chats, or of its excluded ones for "all except".
    QString picks(const extraction::ExtractionWatch& watch) const;
    //! The past messages per chat, for menus.
    QString catchUp(int count) const;
    //! The same, short, for chips.
    QString catchUpChip(int count) const;
    //! The chat picker's title for \a rule.
    QString pickerTitle(extraction::ExtractionWatchRule rule) const;
    //! The chat picker's confirm label for \a rule with \a chosen chats.
    QString pickerConfirm(extraction::ExtractionWatchRule rule, int chosen) const;
    //! The cadence menu: 1, 3, 6, 12 and 24 hours, each {value: hours, label}.
    QVariantList cadenceMenu() const;
    //! The past-messages menu: 0, 50, 100, 500 and 1000, each {value, label}.
    QVariantList catchUpMenu() const;

private:
    Texts m_texts;
};

} // namespace pellum::autopilot
