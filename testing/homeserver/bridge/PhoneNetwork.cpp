/*
 * Builds simulated phones from a seed and looks up their contacts and chats by number or name.
 * generatePhone draws the owner, the address book and then the chats with their history from one
 * random generator, so the order of the draws is part of the result: a draw added or removed
 * changes what follows it for the same seed. Lookups by number compare digits alone, through
 * digitsOf, so spaces or a missing plus sign make no difference. The time passed in goes into
 * message timestamps and nowhere else, so names, numbers and chat ids repeat for an equal shape.
 */
#include "testing/homeserver/bridge/PhoneNetwork.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>

namespace pellum::homeserver::bridge {

namespace {

//! Names, a mobile number plan and everyday messages of one country.
struct Country
{
    const char* callingCode;
    //! The national mobile prefixes; the rest of the number is random digits.
    std::vector<const char*> prefixes;
    // How many random digits follow the prefix: calling code 49, prefix 151 and 8 digits give
    // "+49151" and eight more.
    std::size_t subscriberDigits;
    std::vector<const char*> firstNames;
    std::vector<const char*> lastNames;
    std::vector<const char*> messages;
};

// The table is built on the first call and shared afterwards. Its first entry doubles as the
// default: it supplies a made-up owner number, more than half of the contacts and the language for
// a number that matches no calling code. Reordering the entries changes the phones that existing
// seeds give.
const std::vector<Country>& countries()
{
    static const std::vector<Country> kCountries = {
        {"49", {"151", "160", "170", "176", "157"}, 8,
         {"Anna", "Lukas", "Sophie", "Jonas", "Marie", "Felix", "Lea", "Paul", "Hannah", "Maximilian"},
         {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Becker", "Wagner", "Hoffmann"},
         {"Hallo! Wie geht's?", "Bin in zehn Minuten da.", "Kannst du mir die Rechnung schicken?",
          "Danke, bis morgen!", "Das Angebot gilt noch bis Freitag.", "Treffen wir uns um 15 Uhr im Büro?",
          "Ich habe die Unterlagen gerade gesehen, sieht gut aus.", "Grüße aus Hamburg 🌧️"}},
        {"33", {"6", "7"}, 8,
         {"Camille", "Louis", "Chloé", "Hugo", "Léa", "Jules", "Manon", "Arthur"},
         {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit"},
         {"Salut, ça va ?", "On se voit demain matin ?", "Merci pour le devis, je regarde ce soir.",
          "Je suis en retard, désolé !", "Le colis est bien arrivé 👍", "Tu peux m'appeler quand tu as un moment ?"}},
        {"34", {"6", "7"}, 8,
         {"Lucía", "Hugo", "Martina", "Pablo", "Sofía", "Daniel", "Valeria"},
         {"García", "Fernández", "González", "Rodríguez", "López", "Martínez"},
         {"¡Hola! ¿Qué tal todo?", "Te mando la ubicación ahora.", "Perfecto, nos vemos el lunes.",
          "¿Tienes el presupuesto actualizado?", "Gracias por todo 🙏"}},
        {"55", {"11 9", "21 9", "31 9"}, 8,
         {"Gabriel", "Ana", "Rafael", "Beatriz", "Lucas", "Juliana", "Mateus"},
         {"Silva", "Santos", "Oliveira", "Souza", "Lima", "Pereira"},
         {"Oi! Tudo bem?", "Chego aí em meia hora.", "Pode me mandar o contrato?", "Valeu, até amanhã!",
          "Bom dia! ☀️ A reunião continua de pé?"}},
        {"91", {"98", "97", "99", "90"}, 8,
         {"Aarav", "Priya", "Rohan", "Ananya", "Vikram", "Isha", "Arjun"},
         {"Sharma", "Patel", "Iyer", "Reddy", "Gupta", "Nair"},
         {"Hi, are we still on for today?", "Please share the invoice when you can.", "Namaste! Reached the site.",
          "Will call you after the meeting.", "Payment done, please check 🙂"}},
        {"44", {"7700", "7911", "7456"}, 6,
         {"Oliver", "Amelia", "George", "Isla", "Harry", "Ava", "Jack"},
         {"Smith", "Jones", "Taylor", "Brown", "Williams", "Evans"},
         {"Cheers, see you at the pub!", "Running a bit late, sorry.", "Could you send over the quote?",
          "Lovely, thanks ever so much.", "Is the delivery still booked for Tuesday?"}},
        {"1", {"415", "212", "646", "312", "617"}, 7,
         {"Emma", "Liam", "Olivia", "Noah", "Mia", "Ethan", "Harper"},
         {"Johnson", "Miller", "Davis", "Garcia", "Wilson", "Anderson"},
         {"Hey! Quick question about the order.", "Sounds good, talk soon.", "Can we move the call to 3pm?",
          "Just sent the files over.", "Thanks so much! 🎉"}},
        {"81", {"90", "80", "70"}, 8,
         {"Haruto", "Yui", "Sota", "Hina", "Ren", "Aoi"},
         {"Sato", "Suzuki", "Takahashi", "Tanaka", "Watanabe"},
         {"こんにちは！お元気ですか？", "明日の会議は10時からです。", "ありがとうございます！", "資料を送りました。"}},
    };
    return kCountries;
}

// Taken in this order, not at random, so the first group of a phone is always the first name here.
const std::array<const char*, 12> kGroupNames = {
    "Family 🏡", "Office team", "Weekend football ⚽", "Project Atlas", "Book club 📚", "Neighbours",
    "Sales EMEA", "Trip to Lisbon ✈️", "Suppliers", "Kita Elternrat", "Running crew", "Support shift"};

const std::array<const char*, 8> kReactions = {"👍", "❤️", "😂", "🙏", "🎉", "😮", "👏", "🔥"};

// Texts for messages the phone's owner wrote, whatever the language of the chat.
const std::array<const char*, 6> kOwnMessages = {
    "Thanks, got it.", "I'll check and get back to you.", "Perfect 👌", "Can you send me the details?",
    "On my way.", "Let's talk tomorrow."};

std::string makeNumber(std::mt19937_64& rng, const Country& country)
{
    std::uniform_int_distribution<std::size_t> pick(0, country.prefixes.size() - 1);
    std::string number = std::string("+") + country.callingCode + country.prefixes[pick(rng)];
    std::uniform_int_distribution<int> digit(0, 9);
    for (std::size_t i = 0; i < country.subscriberDigits; ++i)
        number += char('0' + digit(rng));
    // Some prefixes contain a space, so the number is reduced to its digits before the plus sign
    // goes back on: "55", "11 9" and eight digits become "+55119" and those eight digits.
    return "+" + digitsOf(number);
}

// Works on a vector as well as on a std::array. The list must not be empty, because size() - 1
// would wrap around to a huge upper bound.
template <typename List>
const char* oneOf(std::mt19937_64& rng, const List& list)
{
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    return list[pick(rng)];
}

// Channels stay within 40 and 220, so each takes exactly two hex digits (28 to dc). The text is
// then 7 characters and its terminator, which fills the buffer exactly.
std::string colourOf(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> channel(40, 220);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(rng), channel(rng), channel(rng));
    return text;
}

std::string lower(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
    // bytes of UTF-8 names would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// Compares against '0' and '9' directly, so the result does not depend on the locale. A text
// without digits gives an empty string.
std::string digitsOf(const std::string& number)
{
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// Stricter than digitsOf: "+49170" passes with five digits, while "+49 170" fails on the space and
// a lone "+" on its zero digits. An empty text fails too.
bool isPhoneIdentifier(const std::string& text)
{
    const std::size_t start = !text.empty() && text.front() == '+' ? 1 : 0;
    const std::size_t digits = text.size() - start;
    if (digits < 5 || digits > 15)
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(start), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result points into contacts, so it is good only while that vector is unchanged. Callers that
// let go of the phone take a copy.
const PhoneContact* Phone::contactByNumber(const std::string& wanted) const
{
    const std::string digits = digitsOf(wanted);
    for (const auto& c : contacts)
        if (digitsOf(c.number) == digits)
            return &c;
    return nullptr;
}

const PhoneContact* Phone::contactByName(const std::string& name) const
{
    const std::string wanted = lower(name);
    // A prefix match in address book order: "anna" finds the first Anna, and an empty name matches
    // the first contact there is.
    for (const auto& c : contacts)
        if (lower(c.name).rfind(wanted, 0) == 0)
            return &c;
    return nullptr;
}

PhoneChat* Phone::directChatWith(const std::string& number)
{
    const std::string digits = digitsOf(number);
    // The digits are taken from the member's number, not from the chat id. Groups are passed over
    // even when the number is one of their members.
    for (auto& chat : chats)
        if (!chat.group && chat.members.size() == 1 && digitsOf(chat.members.front()) == digits)
            return &chat;
    return nullptr;
}

Phone generatePhone(const PhoneShape& shape, std::int64_t nowMs)
{
    std::mt19937_64 rng(shape.seed);
    const auto& all = countries();
    Phone phone;
    // A given number skips the draws that makeNumber would take, so the same seed yields different
    // contacts with and without one.
    phone.number = shape.number.empty() ? makeNumber(rng, all.front()) : "+" + digitsOf(shape.number);
    phone.ownerName = "Phone owner";

    std::set<std::string> numbers{phone.number};
    std::set<std::string> names;
    while (phone.contacts.size() < shape.contacts) {
        // Most contacts share the owner's country, as address books do.
        std::uniform_int_distribution<std::size_t> countryPick(0, all.size() * 2 - 1);
        // The pick runs over twice the table and its upper half falls to entry 0. With 8
        // countries, entry 0 gets 9 of 16 draws and each other entry 1 of 16.
        const std::size_t c = countryPick(rng);
        const Country& country = all[c < all.size() ? c : 0];
        PhoneContact contact;
        // The name may already be taken, so the loop below draws again. After 19 plain retries it
        // appends its counter, starting with " 21", which lets it end even when the name lists are
        // exhausted.
        contact.name = std::string(oneOf(rng, country.firstNames)) + " " + oneOf(rng, country.lastNames);
        // Keep names unique so that a contact can be named to the test control.
        for (int n = 2; names.count(contact.name) > 0; ++n)
            contact.name = std::string(oneOf(rng, country.firstNames)) + " " + oneOf(rng, country.lastNames)
                           + (n > 20 ? " " + std::to_string(n) : "");
        contact.number = makeNumber(rng, country);
        // A number drawn twice drops this contact and the loop tries again. The generator has
        // moved on, so the next attempt differs, and the name was not yet recorded as used.
        if (!numbers.insert(contact.number).second)
            continue;
        // Every tenth contact, taking turns: an emoji, a nickname in quotes, a line break.
        if (shape.oddNames && phone.contacts.size() % 10 == 9) {
            // Contacts 10, 20 and 30 (sizes 9, 19 and 29 here) get turns 0, 1 and 2, then it
            // starts over. The space found below is the one between first and last name.
            const std::size_t turn = phone.contacts.size() / 10 % 3;
            const std::size_t blank = contact.name.find(' ');
            if (turn == 0)
                contact.name += " \xF0\x9F\x8C\xB8";
            else if (turn == 1)
                contact.name.insert(blank, " \"the baker\"");
            else
                contact.name[blank] = '\n';
        }
        // The name is recorded in its final form, after the odd-name change.
        names.insert(contact.name);
        std::bernoulli_distribution withPicture(0.6);
        if (withPicture(rng))
            contact.avatarColour = colourOf(rng);
        phone.contacts.push_back(contact);
    }

    const std::int64_t day = 24LL * 3600 * 1000;
    std::size_t groups = 0;
    for (std::size_t i = 0; i < shape.chats && !phone.contacts.empty(); ++i) {
        PhoneChat chat;
        std::bernoulli_distribution isGroup(0.2);
        // A group needs at least three contacts. Once i has passed the end of the address book
        // there is nobody left for a new direct chat, so the remaining chats become groups.
        const bool makeGroup = phone.contacts.size() >= 3 && (isGroup(rng) || i >= phone.contacts.size());
        if (makeGroup) {
            chat.group = true;
            // The names repeat after twelve groups, with a number added: group index 12 is the
            // first name again with " 2".
            chat.name = kGroupNames[groups % kGroupNames.size()];
            if (groups >= kGroupNames.size())
                chat.name += " " + std::to_string(groups / kGroupNames.size() + 1);
            // The counter in the id keeps groups of one phone apart: the first is 1600000000 +
            // 7919 = 1600007919. It uses no random draw.
            chat.id = digitsOf(phone.number) + "-" + std::to_string(1600000000 + 7919 * (groups + 1)) + "@g.us";
            ++groups;
            std::uniform_int_distribution<std::size_t> size(2, std::min<std::size_t>(8, phone.contacts.size()));
            std::vector<std::size_t> order(phone.contacts.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            // Taking the first few entries of a shuffled index list gives random members without
            // repeats.
            std::shuffle(order.begin(), order.end(), rng);
            for (std::size_t k = 0, n = size(rng); k < n; ++k)
                chat.members.push_back(phone.contacts[order[k]].number);
        } else {
            const PhoneContact& contact = phone.contacts[i % phone.contacts.size()];
            // With one or two contacts, i wraps around to people who already have a chat. Those
            // rounds are skipped, so such a phone has fewer chats than asked for: two contacts and
            // 25 chats give two.
            if (phone.directChatWith(contact.number))
                continue;
            chat.name = contact.name;
            chat.id = digitsOf(contact.number) + "@s.whatsapp.net";
            chat.members.push_back(contact.number);
        }

        // History: the last message within the last three days, older ones minutes to hours apart.
        std::uniform_int_distribution<std::size_t> count(std::max<std::size_t>(1, shape.messagesPerChat / 3),
                                                         std::max<std::size_t>(1, shape.messagesPerChat));
        std::uniform_int_distribution<std::int64_t> lastAgo(60 * 1000, 3 * day);
        std::uniform_int_distribution<std::int64_t> gap(20 * 1000, 5 * 3600 * 1000);
        // 30 messages per chat give 10 to 30. The lower limits of 1 above keep the range valid for
        // small values, and 0 is handled here without a draw.
        const std::size_t n = shape.messagesPerChat == 0 ? 0 : count(rng);
        std::vector<std::int64_t> times(n);
        std::int64_t t = nowMs - lastAgo(rng);
        // Filled from the back, each entry earlier than the one after it, so the history ends up
        // in ascending time order.
        for (std::size_t k = n; k-- > 0;) {
            times[k] = t;
            t -= gap(rng);
        }
        std::uniform_int_distribution<int> roll(0, 99);
        // Valid because a group has at least two members here and a direct chat has one.
        std::uniform_int_distribution<std::size_t> memberPick(0, chat.members.size() - 1);
        for (std::size_t k = 0; k < n; ++k) {
            PhoneMessage m;
            m.timestampMs = times[k];
            const bool own = roll(rng) < 35;
            m.from = own ? std::string() : chat.members[memberPick(rng)];
            const PhoneContact* sender = own ? nullptr : phone.contactByNumber(m.from);
            const int kind = roll(rng);
            // Out of 100: 0 to 5 react to the message before, 6 to 9 reply to the one two back, 10
            // to 13 are images, 14 and 15 locations, the rest text. Messages too early to have a
            // target fall through to the image case, so targets always point backwards.
            if (k > 0 && kind < 6) {
                m.kind = PhoneMessage::Kind::reaction;
                m.text = oneOf(rng, kReactions);
                m.target = k - 1;
            } else if (k > 1 && kind < 10) {
                m.kind = PhoneMessage::Kind::reply;
                m.target = k - 2;
            } else if (kind < 14) {
                m.kind = PhoneMessage::Kind::image;
                m.text = "IMG-" + std::to_string(20240000 + k) + ".png";
            } else if (kind < 16) {
                m.kind = PhoneMessage::Kind::location;
                m.text = "Location";
            }
            if (m.kind == PhoneMessage::Kind::text || m.kind == PhoneMessage::Kind::reply) {
                if (own || !sender) {
                    m.text = oneOf(rng, kOwnMessages);
                } else {
                    // The sender's own language, by their calling code.
                    const Country* home = &all.front();
                    // No calling code in the table is the beginning of another, so at most one
                    // entry matches.
                    for (const auto& country : all)
                        if (m.from.rfind(std::string("+") + country.callingCode, 0) == 0)
                            home = &country;
                    m.text = oneOf(rng, home->messages);
                }
            }
            chat.history.push_back(m);
        }
        phone.chats.push_back(std::move(chat));
    }
    return phone;
}

} // namespace pellum::homeserver::bridge
