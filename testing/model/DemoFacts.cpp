/*
 * Reads facts out of text with regular expressions and fixed word lists, splits chat elements out
 * of a prompt, and describes media from its bytes. readFacts() strips tags, undoes entities and
 * blanks overlong words, then runs its patterns in a fixed order over bounded windows; e-mails,
 * dates, amounts and phone numbers are blanked as they are taken, so a later pattern cannot read
 * them again. readChatMessages() leaves each message's content raw, ready to go through
 * readFacts() afterwards. describeMedia() expects decoded bytes, such as decodeBase64() returns.
 */
#include "testing/model/DemoFacts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <set>

namespace pellum::model {

namespace demo_facts_local {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

//! Capitalised words that open a sentence or a request rather than a name.
const std::set<std::string>& leadingWords()
{
    static const std::set<std::string> words = {
        "A",    "Add",   "An",    "And",   "Ask",    "At",    "Book",   "Call",   "Can",    "Contact", "Could",
        "Dear", "Email", "For",   "From",  "Hello",  "Hey",   "Hi",     "I",      "In",     "Is",      "It",
        "Let",  "Meet",  "Mr",    "Mrs",   "Ms",     "My",    "New",    "On",     "Our",    "Phone",   "Please",
        "Save", "See",   "Send",  "Thank", "Thanks", "The",   "This",   "To",     "Today",  "Tomorrow", "We",
        "With", "You",   "Your",  "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return words;
}

// Accepts a full month name or exactly its first three letters, case included: "March" and "Mar"
// pass, "Marc" and "march" do not.
bool isMonth(const std::string& word)
{
    for (const char* m : kMonths)
        if (word == m || (word.size() >= 3 && std::string(m).compare(0, word.size(), word) == 0 && word.size() == 3))
            return true;
    return false;
}

// Drops empty values and exact duplicates and keeps the order of first appearance, so the front of
// a list is the first value found.
void addOnce(std::vector<std::string>& list, const std::string& value)
{
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Matches name="value" only where whitespace stands before the name, so asking for "id" does not
// hit the end of message_id="7". The value keeps its entities. A missing attribute, an empty one
// and one without a closing quote all give an empty string.
std::string attribute(const std::string& tag, const std::string& name)
{
    const std::string key = name + "=\"";
    for (auto at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])))
            continue;
        const auto end = tag.find('"', at + key.size());
        return end == std::string::npos ? std::string() : tag.substr(at + key.size(), end - at - key.size());
    }
    return {};
}

//! The text cut into pieces of at most \a limit bytes, at a line break or else a space
//! when there is one: the patterns below backtrack once per character, so each gets a
//! bounded text.
std::vector<std::string> windows(const std::string& text, std::size_t limit)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + limit);
        if (end < text.size()) {
            auto cut = text.rfind('\n', end);
            // A break counts only when it lies past the start of the window, so each piece is
            // non-empty and the loop advances. Text with neither a line break nor a space is cut
            // at the limit. The pieces joined together give the text back unchanged.
            if (cut == std::string::npos || cut <= at)
                cut = text.rfind(' ', end);
            if (cut != std::string::npos && cut > at)
                end = cut + 1;
        }
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

//! \a text with every run of more than 120 bytes without a space blanked out: no fact is
//! that long, and such runs would make the patterns below slow.
std::string withoutLongWords(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (end == at) {
            // Whitespace is copied byte by byte, so line breaks survive for windows() to cut at.
            out += text[at++];
            continue;
        }
        // A run of 120 bytes is kept whole; one of 121 becomes a single space.
        out += end - at > 120 ? std::string(" ") : text.substr(at, end - at);
        at = end;
    }
    return out;
}

//! \a text with every tag replaced by a space; each `<location>` tag read into \a places.
std::string withoutTags(const std::string& text, std::vector<std::string>& places)
{
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto open = text.find('<', at);
        const auto close = open == std::string::npos ? std::string::npos : text.find('>', open);
        // A '<' that is never closed is no tag: the rest of the text is kept as it stands.
        if (close == std::string::npos) {
            out += text.substr(at);
            return out;
        }
        out += text.substr(at, open - at) + " ";
        const std::string tag = text.substr(open, close - open + 1);
        at = close + 1;
        // "<location" is nine characters long, so tag[9] is the one after it: "<location>" and
        // "<location label=..." count, "<locations>" does not.
        if (tag.rfind("<location", 0) != 0 || (tag.size() > 9 && std::isalnum(static_cast<unsigned char>(tag[9]))))
            continue;
        std::string label = attribute(tag, "label");
        // Without a label attribute the element's own text is the place. Moving past
        // "</location>", 11 characters, keeps that text out of the output as well. A self-closing
        // tag has no such text.
        if (label.empty() && tag[tag.size() - 2] != '/') {
            const auto end = text.find("</location>", at);
            if (end != std::string::npos) {
                label = text.substr(at, end - at);
                at = end + 11;
            }
        }
        if (label.empty() && !attribute(tag, "lat").empty())
            label = attribute(tag, "lat") + "," + attribute(tag, "lng");
        places.push_back(label);
    }
}

std::string unescape(std::string text)
{
    // "&amp;" comes last so that one level of escaping is undone: "&amp;lt;" becomes "&lt;" and
    // not "<".
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, std::string(from).size(), to);
    return text;
}

//! Replaces each match of \a pattern with spaces so later patterns do not read it again.
template <typename Take>
void takeAll(std::string& text, const std::regex& pattern, Take take)
{
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        take(*it);
    // The text is replaced only after the loop, because the matches point into it.
    text = std::regex_replace(text, pattern, " ");
}

// Compares the first three letters, case included, so "Sept" and "September" both give 9. A word
// that begins no month gives 0, which isoDate() takes as "not a date".
int monthNumber(const std::string& word)
{
    for (int i = 0; i < 12; ++i)
        if (std::string(kMonths[i]).compare(0, 3, word.substr(0, 3)) == 0)
            return i + 1;
    return 0;
}

std::string twoDigits(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace demo_facts_local

bool DemoFacts::any() const
{
    return !phones.empty() || !emails.empty() || !dates.empty() || !amounts.empty() || !locations.empty();
}

DemoFacts readFacts(const std::string& input)
{
    using namespace demo_facts_local;
    DemoFacts facts;
    std::vector<std::string> places;
    // Tags go before entities are undone, so an escaped "&lt;b&gt;" stays text instead of being
    // removed as a tag.
    const std::string plain = withoutLongWords(unescape(withoutTags(input, places)));
    for (const auto& place : places)
        addOnce(facts.locations, unescape(place));
    for (std::string text : windows(plain, 2000)) {
        static const std::regex email(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
        takeAll(text, email, [&](const std::smatch& m) { addOnce(facts.emails, m.str()); });
        // Dates and amounts must be taken before phone numbers: "2026-03-14" holds eight digits
        // and "1000000 EUR" seven, and the phone pattern would accept both.
        static const std::regex date(
            R"(\b\d{4}-\d{2}-\d{2}\b|\b\d{1,2}/\d{1,2}/\d{2,4}\b|\b\d{1,2} (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d{4}\b|\b(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d{1,2}(?:st|nd|rd|th)?,? \d{4}\b)");
        takeAll(text, date, [&](const std::smatch& m) { addOnce(facts.dates, m.str()); });
        static const std::regex amount(
            R"((?:\$|€|£|¥)\s?\d[\d,]*(?:\.\d+)?|\b\d[\d,]*(?:\.\d+)?\s?(?:EUR|USD|GBP|CHF|JPY|euros?|dollars?|pounds?)\b)");
        takeAll(text, amount, [&](const std::smatch& m) { addOnce(facts.amounts, m.str()); });
        static const std::regex phone(R"(\+?\d[\d ().-]{5,}\d)");
        takeAll(text, phone, [&](const std::smatch& m) {
            const std::string found = m.str();
            const auto digits = std::count_if(found.begin(), found.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            // The pattern counts characters, not digits: "12 - 34" is long enough for it but holds
            // four digits, so it is not kept.
            if (digits >= 7 && digits <= 15)
                addOnce(facts.phones, found);
        });
        // Names from an introduction go in before the looser rule for capitalised words below, so
        // within a window they come first.
        static const std::regex introduced(R"((?:[Mm]y name is|I am|I'm|[Tt]his is) ([A-Z][a-z]+(?: [A-Z][a-z]+)*))");
        for (std::sregex_iterator it(text.begin(), text.end(), introduced), end; it != end; ++it)
            addOnce(facts.names, (*it)[1].str());
        static const std::regex run(R"([A-Z][a-z]+(?:[ -][A-Z][a-z]+)+)");
        for (std::sregex_iterator it(text.begin(), text.end(), run), end; it != end; ++it) {
            std::vector<std::string> words;
            std::string word;
            // The added space closes the last word. A hyphen does not split, so "Anna-Maria Lopez"
            // is two words.
            for (char c : it->str() + " ") {
                if (c == ' ') {
                    words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            // Sentence openers and months are peeled off the front, months off the back: "Dear
            // Anna Lopez March" leaves "Anna Lopez". "Please Call Anna" leaves one word, which is
            // too little for a name here.
            while (!words.empty() && (leadingWords().count(words.front()) || isMonth(words.front())))
                words.erase(words.begin());
            while (!words.empty() && isMonth(words.back()))
                words.pop_back();
            if (words.size() >= 2) {
                std::string name = words[0];
                for (std::size_t i = 1; i < words.size(); ++i)
                    name += " " + words[i];
                bool inside = false;
                // A name that contains a known one, or is contained in it, is taken for the same
                // person, and the form found first stays.
                for (const auto& known : facts.names)
                    inside = inside || known.find(name) != std::string::npos || name.find(known) != std::string::npos;
                if (!inside)
                    facts.names.push_back(name);
            }
        }
    }
    return facts;
}

namespace demo_facts_local {

//! The text between \a open and \a close from \a from on; found or not. Plain searches: a
//! backtracking pattern over a whole prompt would recurse once per character.
bool between(const std::string& text, const std::string& open, const std::string& close, std::size_t& from,
             std::string& inside)
{
    using namespace demo_facts_local;
    const auto start = text.find(open, from);
    if (start == std::string::npos)
        return false;
    const auto end = text.find(close, start + open.size());
    if (end == std::string::npos)
        return false;
    inside = text.substr(start + open.size(), end - start - open.size());
    // The position moves only after a full match, so a caller can loop on this function. On
    // failure both references keep their values.
    from = end + close.size();
    return true;
}

} // namespace demo_facts_local

std::vector<DemoChatMessage> readChatMessages(const std::string& text)
{
    using namespace demo_facts_local;
    std::vector<DemoChatMessage> out;
    // The \1 makes the closing tag match the opening one, and [^<]* refuses an element with
    // further tags inside.
    static const std::regex file(R"(<(image|document|voice_note|video|contact_card)\b([^>]*)>([^<]*)</\1>)");
    std::size_t at = 0;
    std::string element;
    // The opening marker stops before the tag's attributes, so each element starts with them and
    // its first '>' ends the head.
    while (between(text, "<chat_message", "</chat_message>", at, element)) {
        DemoChatMessage m;
        const auto headEnd = element.find('>');
        if (headEnd == std::string::npos)
            continue;
        m.id = attribute(element.substr(0, headEnd), "id");
        const std::string body = element.substr(headEnd + 1);
        // Without a "<sender" the inner search gives npos, and the outer one then finds nothing
        // either; the test below covers both.
        const auto senderEnd = body.find("/>", body.find("<sender"));
        if (body.find("<sender") != std::string::npos && senderEnd != std::string::npos) {
            const std::string tag = body.substr(body.find("<sender"), senderEnd + 2 - body.find("<sender"));
            m.senderName = unescape(attribute(tag, "name"));
            m.senderPhone = unescape(attribute(tag, "phone"));
        }
        std::size_t contentAt = 0;
        // The result needs no check: a message without a content element keeps its empty content.
        between(body, "<content>", "</content>", contentAt, m.content);
        // Files are tags near the start; a long content is not searched to its end.
        const std::string head = m.content.substr(0, 20000);
        for (std::sregex_iterator f(head.begin(), head.end(), file), fend; f != fend; ++f) {
            const std::string id = attribute((*f)[2].str(), "id");
            m.files.push_back(id.empty() ? (*f)[3].str() : id);
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Tries each written form in turn. "March 14th, 2026" gives "2026-03-14", while "14/03/26" is
// returned unchanged, because the slash form asks for a four-digit year.
std::string isoDate(const std::string& date)
{
    using namespace demo_facts_local;
    std::smatch m;
    static const std::regex dayMonth(R"(^(\d{1,2}) ([A-Za-z]+) (\d{4})$)");
    static const std::regex monthDay(R"(^([A-Za-z]+) (\d{1,2})(?:st|nd|rd|th)?,? (\d{4})$)");
    static const std::regex slashes(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)");
    if (std::regex_match(date, m, dayMonth) && monthNumber(m[2].str()) > 0)
        return m[3].str() + "-" + twoDigits(monthNumber(m[2].str())) + "-" + twoDigits(std::stoi(m[1].str()));
    if (std::regex_match(date, m, monthDay) && monthNumber(m[1].str()) > 0)
        return m[3].str() + "-" + twoDigits(monthNumber(m[1].str())) + "-" + twoDigits(std::stoi(m[2].str()));
    // Day first, as most of the world writes it.
    if (std::regex_match(date, m, slashes))
        return m[3].str() + "-" + twoDigits(std::stoi(m[2].str())) + "-" + twoDigits(std::stoi(m[1].str()));
    return date;
}

// Shifts in six bits per character and takes a byte out whenever eight are ready: "TWFu" gives
// "Man". The standard and the URL-safe alphabet both work, and other characters, "=" and line
// breaks among them, are skipped. Fewer than eight bits left at the end are dropped.
std::string decodeBase64(const std::string& text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        if (v < 0)
            continue;
        // Used bits are not cleared; they fall off the top of the unsigned value, and the 0xFF
        // mask below keeps just the wanted byte.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

namespace demo_facts_local {

// An index past the end gives 0, so the header readers need no check per byte. The cast keeps
// bytes from 0x80 up from turning negative.
unsigned byteAt(const std::string& b, std::size_t i)
{
    using namespace demo_facts_local;
    return i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
}

std::string size(unsigned w, unsigned h)
{
    return std::to_string(w) + "x" + std::to_string(h) + " pixels";
}

std::string imageDescription(const std::string& b)
{
    using namespace demo_facts_local;
    // PNG stores width and height as four bytes each, highest first, from offset 16: 00 00 02 80
    // is 640.
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.size() >= 24)
        return "A PNG image of " + size((byteAt(b, 16) << 24) | (byteAt(b, 17) << 16) | (byteAt(b, 18) << 8) | byteAt(b, 19),
                                        (byteAt(b, 20) << 24) | (byteAt(b, 21) << 16) | (byteAt(b, 22) << 8) | byteAt(b, 23)) + ".";
    // GIF stores two bytes each, lowest first, so 80 02 is 640 here.
    if (b.compare(0, 4, "GIF8") == 0 && b.size() >= 10)
        return "A GIF image of " + size(byteAt(b, 6) | (byteAt(b, 7) << 8), byteAt(b, 8) | (byteAt(b, 9) << 8)) + ".";
    if (byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8) {
        for (std::size_t i = 2; i + 9 < b.size();) {
            if (byteAt(b, i) != 0xFF) {
                ++i;
                continue;
            }
            const unsigned marker = byteAt(b, i + 1);
            // Markers C0 to CF open a frame header with the picture's size, apart from C4, C8 and
            // CC. Height comes before width there, so the later pair of bytes is passed first.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return "A JPEG image of " + size((byteAt(b, i + 7) << 8) | byteAt(b, i + 8), (byteAt(b, i + 5) << 8) | byteAt(b, i + 6)) + ".";
            // A segment's length counts its own two bytes but not the marker's: length 16 moves on
            // by 18.
            i += 2 + ((byteAt(b, i + 2) << 8) | byteAt(b, i + 3));
        }
        return "A JPEG image.";
    }
    if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
        return "A WebP image.";
    return "An image the demo model cannot read.";
}

//! Whether \a b holds \a word at \a at.
bool holdsAt(const std::string& b, std::size_t at, const char* word)
{
    using namespace demo_facts_local;
    // compare() throws when the start lies past the end, so that is tested first.
    return at <= b.size() && b.compare(at, std::strlen(word), word) == 0;
}

//! Where the next non-blank byte of \a b from \a at is.
std::size_t skipBlanks(const std::string& b, std::size_t at)
{
    using namespace demo_facts_local;
    while (at < b.size() && std::isspace(static_cast<unsigned char>(b[at])))
        ++at;
    return at;
}

//! The text shown by a PDF's `Tj` and `TJ` operators, read in one pass.
std::string pdfText(const std::string& b)
{
    using namespace demo_facts_local;
    std::string out;
    auto add = [&out](const std::string& text) {
        if (!text.empty())
            out += (out.empty() ? "" : " ") + text;
    };
    std::string arrayText;
    bool inArray = false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        // Strings inside an array are joined and kept only when TJ follows the bracket: "[(Hel)
        // -20 (lo)] TJ" gives "Hello", the spacing number being passed over.
        if (c == '[') {
            inArray = true;
            arrayText.clear();
        } else if (c == ']' && inArray) {
            inArray = false;
            if (holdsAt(b, skipBlanks(b, i + 1), "TJ"))
                add(arrayText);
        } else if (c == '(') {
            std::string literal;
            int depth = 1;
            // Brackets nested in a literal are counted, so "(a (b) c)" reads as "a (b) c". An
            // unclosed literal runs to the end, where holdsAt() answers false.
            for (++i; i < b.size(); ++i) {
                const char d = b[i];
                // An escaped character is consumed here, so "\)" does not close the literal.
                if (d == '\\' && i + 1 < b.size()) {
                    const char e = b[++i];
                    literal += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    continue;
                }
                if (d == '(')
                    ++depth;
                if (d == ')' && --depth == 0)
                    break;
                literal += d;
            }
            if (inArray)
                arrayText += literal;
            else if (holdsAt(b, skipBlanks(b, i + 1), "Tj"))
                add(literal);
        }
    }
    return out.empty() ? "A PDF document without readable text." : out;
}

} // namespace demo_facts_local

std::string describeMedia(const std::string& mimeType, const std::string& bytes)
{
    using namespace demo_facts_local;
    // Audio is decided by its type alone, before the bytes are looked at. A PDF is also known by
    // its first bytes, so one labelled as an image still goes to pdfText().
    if (mimeType.rfind("audio/", 0) == 0)
        return "NO_SPEECH_DETECTED";
    if (mimeType == "application/pdf" || bytes.compare(0, 5, "%PDF-") == 0)
        return pdfText(bytes);
    if (mimeType.rfind("image/", 0) == 0)
        return imageDescription(bytes);
    return "A file of " + std::to_string(bytes.size()) + " bytes (" + (mimeType.empty() ? "unknown type" : mimeType) + ").";
}

} // namespace pellum::model
