/*
 * Turns the choices of a collection's watch into labels by picking a text key and passing it, with
 * any count, to the two functions given at construction. Those functions are the only state, so
 * the methods can be called in any order and change nothing. The "all except" rule lists chats to
 * leave out, so counts, picker title and confirm label each switch to their own wording for it.
 * The two menus pair each label with the plain number it stands for.
 */
#include "features/autopilot/state/AutopilotChoices.h"

#include "core/errors/RequiredPorts.h"

#include <QtCore/QVariantMap>

namespace pellum::autopilot {

using extraction::ExtractionWatchRule;

AutopilotChoices::AutopilotChoices(Texts texts) : m_texts(std::move(texts))
{
    // Checks the members, since the parameter has been moved from by now. The label methods call
    // both functions without testing them, so an unset one has to be caught here.
    requirePorts("AutopilotChoices", {{"text", bool(m_texts.text)}, {"plural", bool(m_texts.plural)}});
}

QString AutopilotChoices::rule(ExtractionWatchRule rule) const
{
    // The switch has no default branch, so a value outside the enum keeps this text instead of a
    // null key.
    const char* key = "collections.autopilot.group_chats";
    switch (rule) {
    case ExtractionWatchRule::all:
        key = "collections.autopilot.all_chats";
        break;
    case ExtractionWatchRule::groups:
        key = "collections.autopilot.group_chats";
        break;
    case ExtractionWatchRule::individuals:
        key = "collections.autopilot.direct_chats";
        break;
    case ExtractionWatchRule::selected:
        key = "collections.autopilot.picked_chats";
        break;
    case ExtractionWatchRule::except:
        key = "collections.autopilot.all_except";
        break;
    }
    return m_texts.text(QString::fromLatin1(key), {});
}

QString AutopilotChoices::picks(const extraction::ExtractionWatch& watch) const
{
    // Under "all except" the room ids are the excluded chats, otherwise the picked ones.
    const int count = int(watch.roomIds().size());
    return watch.rule() == ExtractionWatchRule::except
               ? m_texts.plural(QStringLiteral("collections.autopilot.excluded_count"), count)
               : m_texts.plural(QStringLiteral("collections.autopilot.picked_selected"), count);
}

QString AutopilotChoices::catchUp(int count) const
{
    if (count == 0)
        return m_texts.text(QStringLiteral("collections.autopilot.past_messages_none"), {});
    return m_texts.text(QStringLiteral("collections.autopilot.past_messages_per_chat"), {QString::number(count)});
}

QString AutopilotChoices::catchUpChip(int count) const
{
    if (count == 0)
        return m_texts.text(QStringLiteral("collections.autopilot.past_messages_none"), {});
    return m_texts.text(QStringLiteral("collections.autopilot.past_messages_chip"), {QString::number(count)});
}

QString AutopilotChoices::pickerTitle(ExtractionWatchRule rule) const
{
    return m_texts.text(rule == ExtractionWatchRule::except ? QStringLiteral("collections.autopilot.excluded_chats_title")
                                                            : QStringLiteral("collections.autopilot.picked_chats"),
                        {});
}

QString AutopilotChoices::pickerConfirm(ExtractionWatchRule rule, int chosen) const
{
    return m_texts.plural(rule == ExtractionWatchRule::except ? QStringLiteral("collections.autopilot.exclude_chats")
                                                              : QStringLiteral("collections.autopilot.add_chats"),
                          chosen);
}

QVariantList AutopilotChoices::cadenceMenu() const
{
    QVariantList out;
    for (const extraction::ExtractionCadence cadence : extraction::kAllExtractionCadences) {
        // The entry carries hours while the cadence itself is in minutes: 360 minutes becomes the
        // value 6, which code reading the choice must map back to a cadence.
        const int hours = extraction::cadenceMinutes(cadence) / 60;
        out.push_back(QVariantMap{{QStringLiteral("value"), hours},
                                  {QStringLiteral("label"), m_texts.plural(QStringLiteral("settings.ai_autopilot.cadence_hours"), hours)}});
    }
    return out;
}

QVariantList AutopilotChoices::catchUpMenu() const
{
    QVariantList out;
    // The labels come from catchUp, so the entry for 0 reads as no past messages rather than as a
    // count.
    for (const int count : {0, 50, 100, 500, 1000})
        out.push_back(QVariantMap{{QStringLiteral("value"), count}, {QStringLiteral("label"), catchUp(count)}});
    return out;
}

} // namespace pellum::autopilot
