/*
 * Builds text for the model: a prompt filled from a template, a one-line account of a collection's
 * reading, and tagged messages in the user role. The prompt is made in stages that share one
 * placeholder pattern: names are checked, lines needing tools not on offer are dropped, and what
 * remains is filled. Tools are looked up by the name in the template but compared and printed by
 * wire name. Apart from that compiled pattern, nothing is kept between calls.
 */
#include "services/dorvik/varnel/VarnelPrompt.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/extraction/runner/ReadChats.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {
namespace varnel_prompt_local {

std::vector<MessagePartPtr> oneText(std::string text)
{
    return {TextPart::make(std::move(text))};
}

} // namespace varnel_prompt_local

QString varnelWhatsNew(const VarnelCollectionFacts& facts)
{
    QStringList parts;
    // One of the two branches adds a part in every case, so the returned line is not empty even
    // when all counts are zero.
    if (!facts.lastRead) {
        parts << QStringLiteral("never read");
    } else {
        parts << QStringLiteral("last read ") + extraction::ReadChats::formatTime(*facts.lastRead);
        if (facts.newMessages == 0) {
            parts << QStringLiteral("nothing new since");
        } else {
            const int n = facts.newMessages;
            const int k = static_cast<int>(facts.newByChat.size());
            QStringList named;
            // Stops at six names, the number for which ChatCount promises one. The "more" count
            // below subtracts the same six, so the two change together: with 8 chats, six are
            // named and the line ends in " and 2 more)".
            for (int i = 0; i < k && i < 6; ++i)
                named << facts.newByChat[static_cast<std::size_t>(i)].name + QLatin1Char(' ')
                             + QString::number(facts.newByChat[static_cast<std::size_t>(i)].count);
            QString line = QString::number(n) + QStringLiteral(" new ")
                           + (n == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
                           + QStringLiteral(" since, in ") + QString::number(k) + QLatin1Char(' ')
                           + (k == 1 ? QStringLiteral("chat") : QStringLiteral("chats")) + QStringLiteral(" (")
                           + named.join(QStringLiteral(", "));
            if (k >= 7)
                line += QStringLiteral(" and ") + QString::number(k - 6) + QStringLiteral(" more");
            parts << line + QLatin1Char(')');
        }
    }
    // This count and setAside are tested apart from lastRead, so either can follow any of the
    // texts above.
    if (facts.messagesLeft > 0)
        parts << QStringLiteral("its last read stopped with about ") + QString::number(facts.messagesLeft)
                     + QStringLiteral(" messages left");
    if (facts.setAside > 0)
        parts << QString::number(facts.setAside)
                     + (facts.setAside == 1 ? QStringLiteral(" piece was") : QStringLiteral(" pieces were"))
                     + QStringLiteral(" set aside last time and are not read yet");
    return parts.join(QStringLiteral("; "));
}

namespace varnel_prompt_local {

const QRegularExpression& placeholderPattern()
{
    // Compiled on the first call and shared afterwards. The name must be word characters directly
    // between the braces: "{{readChats}}" matches, while "{{ readChats }}" does not and stays in
    // the prompt as written.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    return placeholder;
}

//! Whether \a line names, through a placeholder, a tool that is not among \a offered.
bool namesMissingTool(const QString& line, const VarnelOffered& offered)
{
    for (auto it = placeholderPattern().globalMatch(line); it.hasNext();) {
        const std::string name = it.next().captured(1).toStdString();
        // The rules are tested first because their name is not a tool's and must not reach the
        // lookup. The set holds wire names, hence the conversion before counting.
        if (name != "draftingRules" && !offered.count(wireName(varnelToolByName(name))))
            return true;
    }
    return false;
}

} // namespace varnel_prompt_local

std::string varnelRenderPrompt(const std::string& templateText, const std::string& draftingRules,
                               const VarnelOffered& offered)
{
    using namespace varnel_prompt_local;
    const QString text = QString::fromStdString(templateText);
    // Every placeholder must name the rules or a tool, whether its line is kept or not.
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
        const std::string name = it.next().captured(1).toStdString();
        // Called for its error alone; the result is unused. The filter below skips the lookup
        // inside a dropped section, so without this pass a misspelt name there would show up only
        // once the tool in the heading was offered.
        if (name != "draftingRules")
            varnelToolByName(name);
    }
    QStringList kept;
    bool droppingSection = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const bool heading = line.startsWith(QLatin1Char('#'));
        // Each line starting with "#" decides afresh, so a dropped section runs to the next
        // heading of whatever level. Only a "## " heading can start a drop; under any other
        // heading, lines are judged one by one.
        if (heading)
            droppingSection = line.startsWith(QStringLiteral("## ")) && namesMissingTool(line, offered);
        if (droppingSection || namesMissingTool(line, offered))
            continue;
        kept << line;
    }
    const QString shown = kept.join(QLatin1Char('\n'));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and puts the replacement in place of each match. In "Use
    // {{readChats}} now" the match spans 4 to 17, giving "Use ", "read_chats" and then " now" from
    // the tail. Matching runs over the template text, not the output, so braces inside the
    // drafting rules are not expanded.
    for (auto it = placeholderPattern().globalMatch(shown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += shown.mid(last, match.capturedStart() - last);
        const std::string name = match.captured(1).toStdString();
        out += name == "draftingRules" ? QString::fromStdString(draftingRules)
                                       : QString::fromStdString(wireName(varnelToolByName(name)));
        last = match.capturedEnd();
    }
    out += shown.mid(last);
    return out.toStdString();
}

std::string varnelEscapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b&c"
    // becomes "a&lt;b&amp;c". Going byte by byte is fine for UTF-8, where bytes of multibyte
    // characters never equal these three.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string varnelUserMessageText(const std::string& typed, const QDateTime& now)
{
    // Only the typed words are escaped; the tags around them and the time are added afterwards and
    // stay real markup.
    return "<user_message>" + varnelEscapeText(typed) + "</user_message>\n<now>" + promptNow(now) + "</now>";
}

VarnelSystemEventMessage::VarnelSystemEventMessage(std::string text)
    : DorvikLlmMessage(DorvikLlmMessageRole::user, newUuidV4(), varnel_prompt_local::oneText(std::move(text)))
{
}

std::shared_ptr<VarnelSystemEventMessage> VarnelSystemEventMessage::event(const std::string& text)
{
    return std::make_shared<VarnelSystemEventMessage>("<system_event>" + text + "</system_event>");
}

// Derives from DorvikLlmMessage directly, so a cast to VarnelSystemEventMessage does not match a
// summary.
VarnelSummaryMessage::VarnelSummaryMessage(const std::string& summary)
    : DorvikLlmMessage(DorvikLlmMessageRole::user, newUuidV4(),
                       varnel_prompt_local::oneText("<conversation_summary>\n" + summary + "\n</conversation_summary>"))
{
}

} // namespace pellum::dorvik::varnel
