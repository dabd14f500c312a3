/*
 * Builds a conversation from the prompt, span name and tools that a concrete agent supplies, and
 * writes moments as prompt text. Both promptNow overloads only choose the zone; they share one
 * formatter, which takes the already converted time and its UTC offset.
 */
#include "services/dorvik/agents/DorvikAgent.h"

#include <QtCore/QLocale>

#include <cstdlib>

namespace pellum::dorvik {

Future<ConversationPtr> DorvikAgent::asConversation()
{
    std::string prompt = co_await systemPrompt();
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt(std::move(prompt));
    conversation->spanName = spanName();
    conversation->addTools(tools());
    co_return conversation;
}

namespace dorvik_agent_local {

std::string twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')).toStdString();
}

std::string written(const QDateTime& local, int offsetSeconds)
{
    // A fixed locale keeps day and month names English whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Qt's "h" is the 12-hour hour while "AP" stands in the same format.
    const QString spoken = english.toString(local, QStringLiteral("dddd d MMMM yyyy, h:mm AP"));
    const QString plain = english.toString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
    const int minutes = offsetSeconds / 60;
    // The sign comes from minutes and the digits from the absolute value: -12600 seconds gives
    // -210 minutes, then 210, written "-03:30".
    const int whole = std::abs(minutes);
    return spoken.toStdString() + " (" + plain.toStdString() + "), UTC" + (minutes < 0 ? "-" : "+")
           + twoDigits(whole / 60) + ":" + twoDigits(whole % 60);
}

} // namespace dorvik_agent_local

std::string promptNow(const QDateTime& time)
{
    // Convert before reading the offset, so that it is the one in force at that moment, daylight
    // saving included.
    const QDateTime local = time.toLocalTime();
    return dorvik_agent_local::written(local, local.offsetFromUtc());
}

std::string promptNow(const QDateTime& time, const QTimeZone& zone)
{
    const QDateTime local = time.toTimeZone(zone);
    return dorvik_agent_local::written(local, local.offsetFromUtc());
}

} // namespace pellum::dorvik
