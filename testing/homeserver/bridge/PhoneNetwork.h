#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellum::homeserver::bridge {

//! Someone in a simulated phone's address book.
struct PhoneContact
{
    std::string name;
    //! E.164: "+" and the digits.
    std::string number;
    //! The avatar's colour as "#rrggbb"; empty for a contact without a picture.
    std::string avatarColour;
};

//! One message of a chat's history on the phone.
struct PhoneMessage
{
    enum class Kind { text, image, location, reaction, reply };
    Kind kind = Kind::text;
    //! The contact's number, or empty for the phone's owner.
    std::string from;
    std::string text;
    std::int64_t timestampMs = 0;
    //! reaction and reply: the index of the message they answer, in the same history.
    std::size_t target = 0;
};

struct PhoneChat
{
    //! The network's chat id: "<digits>@s.whatsapp.net" for a person, "<digits>-<n>@g.us" for a group.
    std::string id;
    bool group = false;
    //! A group's subject; a person's chat carries the contact's name.
    std::string name;
    //! The numbers of the other members.
    std::vector<std::string> members;
    std::vector<PhoneMessage> history;
};

//! \brief A phone on the simulated network: its owner, address book and chats.
struct Phone
{
    std::string number;
    std::string ownerName;
    std::vector<PhoneContact> contacts;
    std::vector<PhoneChat> chats;

    const PhoneContact* contactByNumber(const std::string& number) const;
    //! The first contact whose name starts with \a name, ignoring case (ASCII).
    const PhoneContact* contactByName(const std::string& name) const;
    //! The person-to-person chat with \a number, or null.
    PhoneChat* directChatWith(const std::string& number);
};

//! What a generated phone holds; the same seed gives the same phone.
struct PhoneShape
{
    std::uint64_t seed = 1;
    std::size_t contacts = 40;
    std::size_t chats = 25;
    //! Messages of history per chat, at most; each chat gets between a third of it and all of it.
    std::size_t messagesPerChat = 30;
    //! The owner's number; empty makes one.
    std::string number;
    //! Some contacts named as people name themselves on their phones: with an emoji, a
    //! nickname in quotes or a line break.
    bool oddNames = false;
};

//! A phone with realistic names, numbers of several countries and messages in several
//! languages. About one chat in five is a group; history ends within the last days.
Phone generatePhone(const PhoneShape& shape, std::int64_t nowMs);

//! The digits of a number ("+49 170-1234" gives "491701234").
std::string digitsOf(const std::string& number);
//! Whether \a text is a phone number as the provisioning API takes one: an optional "+"
//! and 5 to 15 digits, nothing else.
bool isPhoneIdentifier(const std::string& text);

} // namespace pellum::homeserver::bridge
