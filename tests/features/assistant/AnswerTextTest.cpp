// Answers read as the model wrote them: the Markdown blocks and their pieces, the styled
// text drawn from them, and the in-app links with the places they lead to.
#include "features/assistant/MarkdownText.h"
#include "features/assistant/VarnelAppLinks.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::assistant::test {
namespace answer_text_test {

//! A piece as "text", "*text*" when bold, "[label->target]" for a link.
std::string pieceText(const MarkdownPiece& piece)
{
    // A link is written from its own label and target, and the piece's text is left out; bold
    // stars go around either form.
    std::string out = piece.link ? "[" + piece.link->label.toStdString() + "->" + piece.link->target.toStdString() + "]"
                                 : piece.text.toStdString();
    return piece.bold ? "*" + out + "*" : out;
}

//! A block as "<kind>(<marker>)x<scale>+<gap>: piece|piece".
std::string blockText(const MarkdownBlock& block)
{
    // The scale appears when it differs from 1, the gap in every block. A heading of scale 1.3
    // with gap 4 and bold text Title reads "heading x1.3+4: *Title*".
    std::string out = block.kind().toStdString();
    if (!block.marker().isEmpty())
        out += "(" + block.marker().toStdString() + ")";
    if (block.scale() != 1.0)
        out += " x" + QString::number(block.scale()).toStdString();
    out += "+" + std::to_string(block.gap()) + ":";
    for (std::size_t i = 0; i < block.pieces.size(); ++i)
        out += (i ? "|" : " ") + pieceText(block.pieces[i]);
    return out;
}

std::vector<std::string> blocksOf(const char* text, const MarkdownTextUtil::LinkCheck& resolves = {})
{
    std::vector<std::string> out;
    // Each block becomes one string, so an entire answer is compared as a vector and a failure
    // prints both sides in readable form.
    for (const MarkdownBlock& block : MarkdownTextUtil::build(QString::fromUtf8(text), resolves))
        out.push_back(blockText(block));
    return out;
}

// The first block has gap 0 whatever its kind, even after leading blank lines. Later gaps depend
// on the blocks: 10 between paragraphs, 4 from a paragraph to a heading and 4 between list items.
// A link inside a bold run splits it into two pieces that both stay bold.
TEST(MarkdownText, BuildsBlocksWithTheirGapsAndPieces)
{
    // This check refuses one target, so the ftp link stays as typed because of the parser's own
    // rule. A refused app link is different: its label remains as plain text and the brackets and
    // target disappear.
    const auto resolves = [](const QString& target) { return target != QLatin1String("app:nowhere"); };
    const struct
    {
        const char* text;
        std::vector<std::string> blocks;
    } cases[] = {
        {"a **12** b", {"paragraph+0: a |*12*| b"}},
        {"*x*", {"paragraph+0: *x*"}},
        {"one\n\ntwo", {"paragraph+0: one", "paragraph+10: two"}},
        {"line\n# Title", {"paragraph+0: line", "heading x1.3+4: *Title*"}},
        {"first\nsecond", {"paragraph+0: first\nsecond"}},
        {"3) x", {"listItem(3))+0: x"}},
        {"- x\n* y\n  - z", {"listItem(\u2022)+0: x", "listItem(\u2022)+4: y", "listItem(\u2022)+4: z"}},
        {"**x** y", {"paragraph+0: *x*| y"}},
        {"### T ###", {"heading x1.15+0: *T*"}},
        {"## T", {"heading x1.3+0: *T*"}},
        {"[L](ftp://x)", {"paragraph+0: [L](ftp://x)"}},
        {"see [Open Chats](app:chats)", {"paragraph+0: see |[Open Chats->app:chats]"}},
        {"see [Gone](app:nowhere) now", {"paragraph+0: see |Gone| now"}},
        {"[Leads](app:collection/Leads%20(2024))", {"paragraph+0: [Leads->app:collection/Leads%20(2024)]"}},
        {"**bold [a](https://x.org/p)**", {"paragraph+0: *bold *|*[a->https://x.org/p]*"}},
        {"\n\nafter blanks\n\n", {"paragraph+0: after blanks"}},
        {"`code` and _under_", {"paragraph+0: `code` and _under_"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blocksOf(c.text, resolves), c.blocks) << c.text;
}

TEST(MarkdownText, ATextEndingInALinkOrABoldRunHasNoEmptyLastPiece)
{
    const auto all = [](const QString&) { return true; };
    for (const char* text : {"go [here](app:chats)", "it is **done**"}) {
        const std::vector<MarkdownBlock> blocks = MarkdownTextUtil::build(QString::fromUtf8(text), all);
        // These are assertions because the next lines index into the vectors; a wrong size would
        // otherwise read out of bounds.
        ASSERT_EQ(blocks.size(), 1u) << text;
        ASSERT_EQ(blocks[0].pieces.size(), 2u) << text;
        // A link piece must carry text too, since the first sample ends in a link and is checked
        // through the same field.
        EXPECT_FALSE(blocks[0].pieces.back().text.isEmpty()) << text;
    }
}

// The result is rich text, so whatever the model wrote has to be escaped before the tags for bold,
// line breaks and links are added. Otherwise an img tag in an answer would be drawn as an image
// instead of shown as its characters.
TEST(MarkdownText, DrawsEscapedTextWithChipsThatNameTheirTarget)
{
    const auto all = [](const QString&) { return true; };
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"<img src=x onerror=y>", "&lt;img src=x onerror=y&gt;"},
        {"**bold** & \"q\"", "<b>bold</b> &amp; &quot;q&quot;"},
        {"one\ntwo", "one<br>two"},
        {"**<a href='x'>link</a>**", "<b>&lt;a href='x'&gt;link&lt;/a&gt;</b>"},
    };
    for (const auto& c : cases) {
        const std::vector<MarkdownBlock> blocks = MarkdownTextUtil::build(QString::fromUtf8(c.in), all);
        ASSERT_EQ(blocks.size(), 1u) << c.in;
        EXPECT_EQ(blocks[0].html(Qt::white, QStringLiteral("Icons")).toStdString(), c.out) << c.in;
    }

    // Label and target both hold characters that need escaping: the angle brackets around now, and
    // the ampersand that becomes &amp; inside the href attribute.
    const QString chip = MarkdownTextUtil::build(QStringLiteral("[Pay <now>](https://pay.example.com/x?a=1&b=2)"), all)
                             .front()
                             .html(QColor(10, 20, 30), QStringLiteral("Icons"));
    EXPECT_TRUE(chip.startsWith(QStringLiteral("<a href=\"https://pay.example.com/x?a=1&amp;b=2\""))) << chip.toStdString();
    EXPECT_TRUE(chip.contains(QStringLiteral("Pay &lt;now&gt;"))) << chip.toStdString();
    EXPECT_TRUE(chip.contains(QStringLiteral("(pay.example.com)"))) << "a web chip shows the host it opens";
    // The colour passed to html is used at half opacity, so 10, 20, 30 turns up as
    // rgba(10,20,30,0.50).
    EXPECT_TRUE(chip.contains(QStringLiteral("rgba(10,20,30,0.50)"))) << chip.toStdString();
    const QString inApp = MarkdownTextUtil::build(QStringLiteral("[Chats](app:chats)"), all).front().html(Qt::white, {});
    EXPECT_FALSE(inApp.contains(QStringLiteral("\">("))) << "an in-app chip names no host";
}

// Plain text keeps what a reader would say aloud: a list marker and a space come first, bold marks
// are dropped and a link shrinks to its label. Backticks stay because the builder does not treat
// them as markup.
TEST(MarkdownText, ReadsEachBlockAsItsWordsWithoutMarkup)
{
    const auto resolves = [](const QString& target) { return target != QLatin1String("app:nowhere"); };
    const struct
    {
        const char* in;
        std::vector<std::string> plain;
    } cases[] = {
        {"The rent is **900** EUR.", {"The rent is 900 EUR."}},
        {"## Next steps\n- call [Anna](app:chats) back", {"Next steps", "\u2022 call Anna back"}},
        {"2. pay at [the portal](https://pay.example.com/x)", {"2. pay at the portal"}},
        {"see [Gone](app:nowhere) now", {"see Gone now"}},
        {"`code` stays", {"`code` stays"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> plain;
        for (const MarkdownBlock& block : MarkdownTextUtil::build(QString::fromUtf8(c.in), resolves))
            plain.push_back(block.plainText().toStdString());
        EXPECT_EQ(plain, c.plain) << c.in;
    }
}

//! The in-app links over recorded moves, two collections and a settings table in which
//! "team" is the owner's only.
class AppLinksTest : public ::testing::Test
{
protected:
    // The ports capture the fixture, so owner is read when a port is called and the moves land in
    // the fixture's list. The first collection id contains a slash to show that ids are
    // percent-encoded in a location, and the second title is in lower case to show that titles
    // match regardless of case.
    VarnelAppLinks links()
    {
        VarnelAppLinkPorts ports;
        ports.collections = [] {
            return std::vector<std::pair<QString, QString>>{{QStringLiteral("c/1"), QStringLiteral("Orders")},
                                                            {QStringLiteral("c2"), QStringLiteral("leads (2024)")}};
        };
        ports.isOwner = [this] { return owner; };
        ports.settingsSectionShown = [](const QString& slug, bool isOwner) {
            return slug == QLatin1String("account") || (slug == QLatin1String("team") && isOwner);
        };
        ports.go = [this](const QString& location) { moves.push_back("go " + location.toStdString()); };
        ports.push = [this](const QString& location) { moves.push_back("push " + location.toStdString()); };
        ports.hideAssistant = [this] { moves.push_back("hide"); };
        ports.openingCollection = [this](const QString& source) { moves.push_back("opening " + source.toStdString()); };
        return VarnelAppLinks(std::move(ports));
    }

    //! The moves of following \a link, or "none" when it does not resolve.
    std::vector<std::string> follow(const char* link, bool inSheet = false)
    {
        moves.clear();
        // The links object is a temporary that is destroyed at the end of this statement, before
        // the action runs. An action therefore has to hold its own copies of the ports it calls.
        const std::optional<VarnelAppLinks::Action> action = links().resolve(QString::fromUtf8(link));
        if (!action)
            return {"none"};
        (*action)(inSheet);
        return moves;
    }

    bool owner = false;
    std::vector<std::string> moves;
};

// Titles are percent-decoded and compared without case, so Leads%20(2024) finds "leads (2024)" and
// leads to its id c2. The id c/1 is written as c%2F1, which keeps it a single path segment.
// Unknown titles, unknown sections and settings without a section do not resolve, so nothing
// moves.
TEST_F(AppLinksTest, ResolvesEachPlaceToItsMove)
{
    const struct
    {
        const char* link;
        std::vector<std::string> moves;
    } cases[] = {
        {"app:chats", {"go /home/chat"}},
        {"app:collections", {"go /home/collections"}},
        {"app:to-check", {"go /home/autopilot?tab=drafts&entry=ask_ai"}},
        {"app:keep-up-to-date", {"go /home/autopilot?tab=collections&entry=ask_ai"}},
        {"app:collection/ORDERS", {"opening ask_ai", "go /home/collections/c%2F1"}},
        {"app:collection/Leads%20(2024)", {"opening ask_ai", "go /home/collections/c2"}},
        {"app:collection-settings/orders", {"opening ask_ai", "go /home/collections/c%2F1?settings=true"}},
        {"app:collection/Invoices", {"none"}},
        {"app: chats ", {"go /home/chat"}},
        {"app:settings/account", {"push /settings?section=account&from=ask_ai"}},
        {"app:settings/team", {"none"}},
        {"app:settings/nothing", {"none"}},
        {"app:settings", {"none"}},
        {"app:profile", {"none"}},
        // Not valid percent-encoding: the text is used as it stands.
        {"app:collection/leads (2024)%zz", {"none"}},
        {"app:chats%zz", {"none"}},
    };
    // These run as a non-owner and outside the sheet, which is why the team section gives none and
    // no list contains a hide.
    for (const auto& c : cases)
        EXPECT_EQ(follow(c.link), c.moves) << c.link;
}

// Following a link from the sheet hides the assistant before a go, while a push to the settings
// leaves it open. For a collection, the opening is reported first, then the sheet hides, then the
// move happens.
TEST_F(AppLinksTest, OwnerOnlySectionsResolveForTheOwnerAndTheSheetHidesFirst)
{
    EXPECT_EQ(follow("app:settings/team"), std::vector<std::string>{"none"});
    // Ownership is asked again on the next follow, so the same link that gave none now resolves.
    owner = true;
    EXPECT_EQ(follow("app:settings/team"), std::vector<std::string>{"push /settings?section=team&from=ask_ai"});
    EXPECT_EQ(follow("app:settings/team", true), std::vector<std::string>{"push /settings?section=team&from=ask_ai"})
        << "the assistant stays open over the settings";
    EXPECT_EQ(follow("app:chats", true), (std::vector<std::string>{"hide", "go /home/chat"}));
    EXPECT_EQ(follow("app:collection/orders", true),
              (std::vector<std::string>{"opening ask_ai", "hide", "go /home/collections/c%2F1"}));
}

// Refusals come in two kinds. "50%", "%4" and "%zz" lack two hex digits after the percent sign;
// "%FF" has them, but the byte 0xFF cannot occur in UTF-8. The accepted caf%C3%A9 shows two
// escapes joining into one character.
TEST(AppLinks, PercentDecodingRefusesWhatIsNotUtf8Encoding)
{
    const struct
    {
        const char* in;
        std::optional<QString> out;
    } cases[] = {
        {"Leads%20(2024)", QStringLiteral("Leads (2024)")},
        {"caf%C3%A9", QStringLiteral("caf\u00e9")},
        {"plain", QStringLiteral("plain")},
        {"50%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},
    };
    // Comparing optionals keeps a refusal distinct from text that decodes to an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(VarnelAppLinks::percentDecoded(QString::fromUtf8(c.in)), c.out) << c.in;
}

} // namespace answer_text_test
} // namespace pellum::assistant::test
