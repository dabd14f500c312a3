/*
 * Works out how far a helper conversation may go and writes the fixed texts around it. The numbers
 * build on each other: visible chats give a step budget, a budget gives the steps of a reply,
 * steps give a time limit, and that limit is what the time-out text reports. The other functions
 * turn what was shown and said into blocks for a model to read. Nothing here keeps state, so
 * results depend only on the arguments and the constants in the header.
 */
#include "services/dorvik/varnel/VarnelDesignTexts.h"

#include <algorithm>
#include <chrono>

namespace pellum::dorvik::varnel {

int varnelDesignBudget(int visibleChats)
{
    // Whole-number division: 19 chats still give 10, 100 give 15, and from 400 on it stays at 30.
    // A negative count is taken as 0.
    return std::clamp(10 + std::max(visibleChats, 0) / 20, 10, 30);
}

int varnelReplySteps(int budget)
{
    // A budget of 10 would give 3 and is raised to 4; 30 gives 10.
    return std::max(budget / 3, 4);
}

async::Clock::Duration varnelDesignLimit(int steps)
{
    // The floor decides up to 6 steps (270 s becomes 300 s); 10 steps get 450 s.
    return std::max(async::Clock::Duration(std::chrono::seconds(45) * steps),
                    async::Clock::Duration(std::chrono::seconds(300)));
}

std::string varnelDesignTimedOut(async::Clock::Duration limit)
{
    // Rounds down, so a limit of 450 s is reported as 7 minutes.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    return "Organising took more than " + std::to_string(minutes)
           + " minutes and was stopped. Tell the user plainly that it took too long, and offer to try again, with fewer "
             "chats or one chat at a time if their inbox is large.";
}

std::string varnelBudgetLine(int steps, int filesOpened)
{
    // Stops at 0 when more files were opened than the cap allows, so the helper is not shown a
    // negative number.
    const int files = std::max(kVarnelDesignFileCap - filesOpened, 0);
    // One step is held back for showing the result: with 10 steps the line says 9 are left for
    // reading.
    return "<budget>" + std::to_string(steps - 1) + " steps for reading this turn, and one to show what you found. "
           + std::to_string(files) + " files can still be opened.</budget>";
}

bool varnelDesignTooLarge(long long tokens)
{
    return tokens >= kVarnelDesignRestartTokens;
}

QString varnelJoin(const QStringList& items, const QString& separator, const QString& lastSeparator)
{
    // One item comes back as it is and an empty list gives an empty string; neither separator is
    // used.
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(separator) + lastSeparator + items.last();
}


static QString quotedList(const QStringList& words)
{
    QStringList quoted;
    for (const QString& word : words)
        quoted << QLatin1Char('"') + word + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}



std::string varnelDesignReport(const std::optional<QString>& business, const std::optional<QString>& shown,
                               const std::optional<QString>& planMessage, const QStringList& userWords)
{
    // Each known part becomes one line, and unknown parts leave no empty line behind. With no
    // lines at all the result is empty, without the surrounding tags.
    QStringList lines;
    if (business)
        lines << QStringLiteral("Business: ") + *business;
    if (shown)
        lines << QStringLiteral("What the helper showed them first: ") + *shown;
    if (planMessage)
        lines << QStringLiteral("What the helper told them with the plan: ") + *planMessage;
    if (!userWords.isEmpty())
        lines << QStringLiteral("What the user said along the way: ") + quotedList(userWords);
    if (lines.isEmpty())
        return {};
    return ("<design_report>\n" + lines.join(QLatin1Char('\n')) + "\n</design_report>").toStdString();
}

std::string varnelOverviewReply(const QString& text, const QStringList& earlier)
{
    QString out = QStringLiteral("The user replied to what you understood: \"") + text + QStringLiteral("\".");
    // The earlier messages are mentioned only when there are some, so a first reply reads without
    // that sentence.
    if (!earlier.isEmpty())
        out += QStringLiteral(" Before that they wrote: ") + quotedList(earlier) + QStringLiteral(". Plan with that in mind.");
    out += QStringLiteral(" When you go on to the plan, say in `message` what you assumed only where you had to assume "
                          "something they did not tell you. When collections they have already cover it all, see "
                          "EXISTING COLLECTIONS.");
    return out.toStdString();
}

const char* const kVarnelNoChatsToDesign =
    "Not started: no chats are connected yet, so there is nothing to read. Tell the user in a line or two, and give "
    "both ways on: connect their WhatsApp first ([Open Chats](app:chats), \"Connect WhatsApp\", scan the QR code the "
    "way WhatsApp Web works), after which the plan is built from their real chats and fits them better; or set it up "
    "now from what they described, and read their chats into it once they are connected. Recommend one in a line, "
    "with the reason: starting now is fine when they described exactly what they want, otherwise connecting first is "
    "better. If they want to start now, call organise again with `without_chats` true.";

} // namespace pellum::dorvik::varnel
