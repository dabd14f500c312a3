/*
 * Turns gathered facts into the plain text a design helper starts from. Small builders each write
 * one kind of line (chats, owner, country, collection), another condenses the message history into
 * labelled entries, and varnelDesignBrief sets the finished strings into tagged sections. The line
 * builders return unescaped text, and the escaping happens at assembly, so a builder that escaped
 * its own names would have them escaped twice. Absent facts mostly become a short phrase such as
 * "None yet." instead of an empty section.
 */
#include "services/dorvik/varnel/VarnelBrief.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"

#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelPrompt.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::dorvik::varnel {


//! A typed message's text as the user wrote it (typed messages are stored escaped).
static QString unescapedTyped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand has to come last. A user who typed the literal "&lt;" is stored as "&amp;lt;",
    // which the earlier replacements do not match, and this step restores "&lt;". Done first, it
    // would produce "&lt;" early and the next step would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

//! Outside text, or app sentences holding outside names, inside one of the brief's tags:
//! nothing in it may open or close a tag, and its quotation marks stay as they were written
//! (a nickname in quotes reads as one).
static QString escText(const QString& text)
{
    return dqt(varnelEscapeText(text.toStdString()));
}



// Walks the messages in order, so entries keep the order they were said in, and cuts to the limit
// only at the end, once blank texts and quiet exchanges no longer count.
std::vector<VarnelSaidEntry>
varnelConversationSoFar(const std::vector<MessagePtr>& messages,
                        const std::function<std::vector<VarnelExchange>(const std::string& toolCallId)>& exchangesOf)
{
    // [\s\S] lets the captured text run over line breaks, and the lazy quantifier stops at the
    // first closing tag. The pattern is static, so it is compiled once.
    static const QRegularExpression typed(QStringLiteral("<user_message>([\\s\\S]*?)</user_message>"));
    std::vector<VarnelSaidEntry> out;
    for (const MessagePtr& message : messages) {
        if (!message || message->isCompacted)
            continue;
        if (message->role() == DorvikLlmMessageRole::assistant) {
            // A message without content reads as empty text. An assistant message that only calls
            // tools therefore adds no entry of its own, yet its calls are still looked at below.
            const QString text = dqt(message->content().value_or(std::string())).trimmed();
            if (!text.isEmpty())
                out.emplace_back(text, QStringLiteral("Assistant"));
            // Calling an empty std::function throws, so without a lookup the assistant's texts are
            // kept and the question cards are left out.
            if (!exchangesOf)
                continue;
            for (const ToolCallPtr& call : message->toolCalls()) {
                for (const VarnelExchange& exchange : exchangesOf(call->id)) {
                    if (exchange.quiet)
                        continue;
                    // One exchange takes two entries, question then answer, and both count towards
                    // the limit.
                    out.emplace_back(exchange.question, QStringLiteral("Assistant asked"));
                    out.emplace_back(exchange.answer, QStringLiteral("User"));
                }
            }
            continue;
        }
        const QString text = dqt(message->content().value_or(std::string()));
        // Every role other than assistant arrives here, and the tag decides: a message without a
        // <user_message> block adds nothing, and only the first block of a message is used.
        const QRegularExpressionMatch found = typed.match(text);
        if (!found.hasMatch())
            continue;
        const QString said = unescapedTyped(found.captured(1)).trimmed();
        if (!said.isEmpty())
            out.emplace_back(said, QStringLiteral("User"));
    }
    // The size check keeps end() minus the limit from pointing before begin(). With 15 entries and
    // a limit of 12, the first 3 go and the newest 12 stay in order.
    if (out.size() > static_cast<std::size_t>(kVarnelBriefEntries))
        out.erase(out.begin(), out.end() - kVarnelBriefEntries);
    return out;
}

// Has three outcomes: no accounts, all of them ready, or some still importing. With A ready and B
// importing it gives "Chats: A ready. B just connected, and its chats are still coming in ...".
QString varnelChatsLine(const std::vector<VarnelLinkedAccount>& accounts)
{
    if (accounts.empty())
        return QStringLiteral("Chats: none connected.");
    QStringList ready;
    QStringList importing;
    for (const VarnelLinkedAccount& account : accounts)
        (account.importing ? importing : ready) << account.name;
    if (importing.isEmpty())
        return QStringLiteral("Chats: ") + ready.join(QStringLiteral(", ")) + QStringLiteral(" connected.");
    QStringList pieces{QStringLiteral("Chats:")};
    // Every account may still be importing, and then the "ready" piece is left out instead of
    // naming nobody.
    if (!ready.isEmpty())
        pieces << ready.join(QStringLiteral(", ")) + QStringLiteral(" ready.");
    pieces << importing.join(QStringLiteral(", ")) + QStringLiteral(" just connected, and ")
                  + (importing.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"))
                  + QStringLiteral(" chats are still coming in for the first time (it can take up to 30 minutes, and "
                                   "the chat list shows while it runs), so the chats you can read are not all of them "
                                   "yet.");
    return pieces.join(QLatin1Char(' '));
}

QString varnelOwnerLine(const std::optional<QString>& fullName, const std::optional<QString>& phone,
                        const QString& workspace, const QStringList& others)
{
    // A missing name and a blank one are treated alike, and both read as "not named".
    const QString name = fullName ? fullName->trimmed() : QString();
    QString first = QStringLiteral("The user is ") + (name.isEmpty() ? QStringLiteral("not named") : name);
    if (phone && !phone->trimmed().isEmpty())
        first += QStringLiteral(", and their chats come through ") + phone->trimmed();
    first += QStringLiteral(": \"me\" in what you read.");
    QStringList sentences{first, QStringLiteral("Workspace: ") + workspace + QStringLiteral(".")};
    QStringList named;
    // Blank names are dropped before joining, so the list shows no stray commas and the whole
    // sentence disappears when nobody is left.
    for (const QString& other : others) {
        if (!other.trimmed().isEmpty())
            named << other.trimmed();
    }
    if (!named.isEmpty())
        sentences << QStringLiteral("Others in it: ") + named.join(QStringLiteral(", ")) + QStringLiteral(".");
    return sentences.join(QLatin1Char(' '));
}

std::optional<VarnelCountry> varnelCountryOfPhone(const std::vector<VarnelCountry>& countries, const QString& phone)
{
    QString digits;
    // Spaces, brackets, dashes and the plus sign are dropped, so "+971 50 123" is compared as
    // "97150123" with the digits-only dial codes.
    for (const QChar c : phone) {
        if (c.isDigit())
            digits.append(c);
    }
    std::optional<VarnelCountry> best;
    for (const VarnelCountry& country : countries) {
        // Every string starts with the empty string, so a country without a dial code would
        // otherwise match any number.
        if (country.dialCode.isEmpty() || !digits.startsWith(country.dialCode))
            continue;
        // The longest code wins: for digits 1242555, the codes "1" and "1242" both match, and the
        // second is kept. The strict comparison leaves the earlier country in place when two share
        // a code.
        if (!best || country.dialCode.size() > best->dialCode.size())
            best = country;
    }
    return best;
}

QString varnelCountryLine(const VarnelCountryFacts& facts, const QString& workspaceCountry,
                          const std::optional<QString>& phone)
{
    // Falls back to the bare code when the list does not hold it, and adds the currency only when
    // one is known. A code listed as "Norway" with currency NOK and symbol kr becomes "Norway, NOK
    // (kr)".
    auto describe = [&](const QString& code) {
        QString out = code;
        for (const VarnelCountry& country : facts.countries) {
            if (country.code.compare(code, Qt::CaseInsensitive) == 0) {
                out = country.name;
                break;
            }
        }
        if (facts.currencyOf) {
            if (const std::optional<VarnelCurrency> currency = facts.currencyOf(code))
                out += QStringLiteral(", ") + currency->code + QStringLiteral(" (") + currency->symbol + QStringLiteral(")");
        }
        return out;
    };
    const QString workspace = workspaceCountry.trimmed().toUpper();
    std::optional<QString> phoneCode;
    if (phone && !phone->trimmed().isEmpty()) {
        QString number = phone->trimmed();
        if (!number.startsWith(QLatin1Char('+')))
            number.prepend(QLatin1Char('+'));
        if (const std::optional<VarnelCountry> country = varnelCountryOfPhone(facts.countries, number))
            phoneCode = country->code.toUpper();
    }
    QStringList sentences;
    if (!workspace.isEmpty())
        sentences << QStringLiteral("Workspace: ") + describe(workspace) + QStringLiteral(".");
    // Both codes were made upper case above, so "no" and "NO" count as the same country and it is
    // not named twice. With no workspace country, the phone's country stands alone.
    if (phoneCode && *phoneCode != workspace)
        sentences << QStringLiteral("Phone number the chats come through: ") + describe(*phoneCode) + QStringLiteral(".");
    return sentences.join(QLatin1Char(' '));
}

QString varnelCollectionLine(const collection::Collection& collection, int records)
{
    // Trimming before the split matters: a description that opens with blank lines would otherwise
    // give an empty first line.
    const QString rule = collection.description().trimmed();
    const QString firstLine = rule.section(QLatin1Char('\n'), 0, 0).trimmed();
    QStringList names;
    for (const collection::SchemaFieldPtr& field : collection.fields())
        names << field->name();
    // For a collection "Orders" with 12 records and two fields this gives "- Orders (12 records):
    // Every order. Columns: Date, Item.", where "Every order." is the first line of the rule.
    return QStringLiteral("- ") + collection.name() + QStringLiteral(" (") + QString::number(records)
           + QStringLiteral(" records): ") + firstLine + QStringLiteral(" Columns: ") + names.join(QStringLiteral(", "))
           + QStringLiteral(".");
}

// Gathers the sections in a fixed order and joins them with line breaks. Text is escaped before
// the tags are put around it; escaping the joined result would destroy the brief's own tags.
QString varnelDesignBrief(const VarnelBriefFacts& facts)
{
    QStringList said;
    for (const auto& [text, who] : facts.conversation)
        said << who + QStringLiteral(": ") + escText(text);
    QStringList lines;
    lines << QStringLiteral("<conversation>") << said.join(QLatin1Char('\n')) << QStringLiteral("</conversation>");
    lines << QStringLiteral("<what_they_asked>") + escText(facts.request) + QStringLiteral("</what_they_asked>");
    lines << QStringLiteral("<now>") + facts.now + QStringLiteral("</now>");
    lines << QStringLiteral("<country>") + (facts.countryLine.isEmpty() ? QStringLiteral("Not known.") : escText(facts.countryLine))
                 + QStringLiteral("</country>");
    lines << QStringLiteral("<owner>") + escText(facts.ownerLine) + QStringLiteral("</owner>");
    const QString note = facts.businessNote ? facts.businessNote->trimmed() : QString();
    lines << QStringLiteral("<business_note>") + (note.isEmpty() ? QStringLiteral("No note yet.") : escText(note))
                 + QStringLiteral("</business_note>");
    // The chat counts are used only when chats are connected, so their default zeros are not shown
    // as an empty inbox.
    if (facts.chatsConnected) {
        QString inbox = QStringLiteral("<inbox>") + QString::number(facts.oneToOneChats)
                        + QStringLiteral(" one-to-one chats, ") + QString::number(facts.groupChats)
                        + QStringLiteral(" group chats.");
        if (facts.importingChatsLine)
            inbox += QLatin1Char(' ') + escText(*facts.importingChatsLine);
        lines << inbox + QStringLiteral("</inbox>");
    } else {
        lines << QStringLiteral("<inbox>No chats are connected yet, so there is nothing to read.</inbox>");
    }
    QStringList collections;
    for (const QString& line : facts.collectionLines)
        collections << escText(line);
    lines << QStringLiteral("<existing_collections>")
          << (collections.isEmpty() ? QStringLiteral("None yet.") : collections.join(QLatin1Char('\n')))
          << QStringLiteral("</existing_collections>");
    // Only the opening differs: a pointed brief carries the limit as a sentence in front of the
    // same chat list.
    lines << (facts.pointed ? QStringLiteral("<chats>The user pointed at these chats. Read only them.")
                            : QStringLiteral("<chats>"));
    lines << escText(facts.chatList) << QStringLiteral("</chats>");
    lines << facts.existingAsset.value_or(QString());
    QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // A missing asset leaves an empty last line and the join adds a final line break; this loop
    // strips both. The empty check comes first because back() needs at least one character.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

} // namespace pellum::dorvik::varnel
