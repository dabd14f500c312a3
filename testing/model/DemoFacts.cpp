#include "testing/model/DemoFacts.h"

#include <algorithm>
#include <cctype>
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

bool isMonth(const std::string& word)
{
    for (const char* m : kMonths)
        if (word == m || (word.size() >= 3 && std::string(m).compare(0, word.size(), word) == 0 && word.size() == 3))
            return true;
    return false;
}

void addOnce(std::vector<std::string>& list, const std::string& value)
{
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::string attribute(const std::string& tag, const std::string& name)
{
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(tag, m, pattern) ? m[1].str() : std::string();
}

std::string unescape(std::string text)
{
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
    text = std::regex_replace(text, pattern, " ");
}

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

using namespace demo_facts_local;

bool DemoFacts::any() const
{
    return !phones.empty() || !emails.empty() || !dates.empty() || !amounts.empty() || !locations.empty();
}

DemoFacts readFacts(const std::string& input)
{
    DemoFacts facts;
    std::string text = input;
    static const std::regex location(R"(<location\b([^>]*?)(?:/>|>([^<]*)</location>))");
    takeAll(text, location, [&](const std::smatch& m) {
        std::string label = attribute(m[1].str(), "label");
        if (label.empty())
            label = m[2].str();
        if (label.empty()) {
            const std::string lat = attribute(m[1].str(), "lat");
            const std::string lng = attribute(m[1].str(), "lng");
            if (!lat.empty())
                label = lat + "," + lng;
        }
        addOnce(facts.locations, unescape(label));
    });
    // Other tags are markup, not facts.
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    text = unescape(text);
    static const std::regex email(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
    takeAll(text, email, [&](const std::smatch& m) { addOnce(facts.emails, m.str()); });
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
        if (digits >= 7 && digits <= 15)
            addOnce(facts.phones, found);
    });
    static const std::regex introduced(R"((?:[Mm]y name is|I am|I'm|[Tt]his is) ([A-Z][a-z]+(?: [A-Z][a-z]+)*))");
    for (std::sregex_iterator it(text.begin(), text.end(), introduced), end; it != end; ++it)
        addOnce(facts.names, (*it)[1].str());
    static const std::regex run(R"([A-Z][a-z]+(?:[ -][A-Z][a-z]+)+)");
    for (std::sregex_iterator it(text.begin(), text.end(), run), end; it != end; ++it) {
        std::vector<std::string> words;
        std::string word;
        for (char c : it->str() + " ") {
            if (c == ' ') {
                words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        while (!words.empty() && (leadingWords().count(words.front()) || isMonth(words.front())))
            words.erase(words.begin());
        while (!words.empty() && isMonth(words.back()))
            words.pop_back();
        if (words.size() >= 2) {
            std::string name = words[0];
            for (std::size_t i = 1; i < words.size(); ++i)
                name += " " + words[i];
            bool inside = false;
            for (const auto& known : facts.names)
                inside = inside || known.find(name) != std::string::npos || name.find(known) != std::string::npos;
            if (!inside)
                facts.names.push_back(name);
        }
    }
    return facts;
}

std::vector<DemoChatMessage> readChatMessages(const std::string& text)
{
    std::vector<DemoChatMessage> out;
    static const std::regex element(R"(<chat_message\b([^>]*)>([\s\S]*?)</chat_message>)");
    static const std::regex sender(R"(<sender\b[^>]*/>)");
    static const std::regex content(R"(<content>([\s\S]*?)</content>)");
    static const std::regex file(R"(<(image|document|voice_note|video|contact_card)\b([^>]*)>([^<]*)</\1>)");
    for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it) {
        DemoChatMessage m;
        m.id = attribute((*it)[1].str(), "id");
        const std::string body = (*it)[2].str();
        std::smatch s;
        if (std::regex_search(body, s, sender)) {
            m.senderName = unescape(attribute(s.str(), "name"));
            m.senderPhone = unescape(attribute(s.str(), "phone"));
        }
        if (std::regex_search(body, s, content))
            m.content = s[1].str();
        for (std::sregex_iterator f(m.content.begin(), m.content.end(), file), fend; f != fend; ++f) {
            const std::string id = attribute((*f)[2].str(), "id");
            m.files.push_back(id.empty() ? (*f)[3].str() : id);
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string isoDate(const std::string& date)
{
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

unsigned byteAt(const std::string& b, std::size_t i)
{
    return i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
}

std::string size(unsigned w, unsigned h)
{
    return std::to_string(w) + "x" + std::to_string(h) + " pixels";
}

std::string imageDescription(const std::string& b)
{
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.size() >= 24)
        return "A PNG image of " + size((byteAt(b, 16) << 24) | (byteAt(b, 17) << 16) | (byteAt(b, 18) << 8) | byteAt(b, 19),
                                        (byteAt(b, 20) << 24) | (byteAt(b, 21) << 16) | (byteAt(b, 22) << 8) | byteAt(b, 23)) + ".";
    if (b.compare(0, 4, "GIF8") == 0 && b.size() >= 10)
        return "A GIF image of " + size(byteAt(b, 6) | (byteAt(b, 7) << 8), byteAt(b, 8) | (byteAt(b, 9) << 8)) + ".";
    if (byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8) {
        for (std::size_t i = 2; i + 9 < b.size();) {
            if (byteAt(b, i) != 0xFF) {
                ++i;
                continue;
            }
            const unsigned marker = byteAt(b, i + 1);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return "A JPEG image of " + size((byteAt(b, i + 7) << 8) | byteAt(b, i + 8), (byteAt(b, i + 5) << 8) | byteAt(b, i + 6)) + ".";
            i += 2 + ((byteAt(b, i + 2) << 8) | byteAt(b, i + 3));
        }
        return "A JPEG image.";
    }
    if (b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
        return "A WebP image.";
    return "An image the demo model cannot read.";
}

std::string pdfText(const std::string& b)
{
    std::string out;
    static const std::regex shown(R"(\(((?:[^()\\]|\\.)*)\)\s*Tj|\[((?:[^\]\\]|\\.)*)\]\s*TJ)");
    static const std::regex piece(R"(\(((?:[^()\\]|\\.)*)\))");
    auto add = [&out](std::string s) {
        s = std::regex_replace(s, std::regex(R"(\\(.))"), "$1");
        if (!s.empty())
            out += (out.empty() ? "" : " ") + s;
    };
    for (std::sregex_iterator it(b.begin(), b.end(), shown), end; it != end; ++it) {
        if ((*it)[1].matched) {
            add((*it)[1].str());
        } else {
            const std::string parts = (*it)[2].str();
            std::string joinedText;
            for (std::sregex_iterator p(parts.begin(), parts.end(), piece), pend; p != pend; ++p)
                joinedText += (*p)[1].str();
            add(joinedText);
        }
    }
    return out.empty() ? "A PDF document without readable text." : out;
}

} // namespace demo_facts_local

std::string describeMedia(const std::string& mimeType, const std::string& bytes)
{
    if (mimeType.rfind("audio/", 0) == 0)
        return "NO_SPEECH_DETECTED";
    if (mimeType == "application/pdf" || bytes.compare(0, 5, "%PDF-") == 0)
        return pdfText(bytes);
    if (mimeType.rfind("image/", 0) == 0)
        return imageDescription(bytes);
    return "A file of " + std::to_string(bytes.size()) + " bytes (" + (mimeType.empty() ? "unknown type" : mimeType) + ").";
}

} // namespace pellum::model
