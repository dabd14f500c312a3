#pragma once

#include <string>
#include <vector>

namespace pellum::model {

//! What the demo model reads out of one text.
struct DemoFacts
{
    std::vector<std::string> names;
    std::vector<std::string> phones;
    std::vector<std::string> emails;
    std::vector<std::string> dates;
    std::vector<std::string> amounts;
    std::vector<std::string> locations;

    //! Whether it holds anything beyond names.
    bool any() const;
};

//! One `chat_message` element of a prompt.
struct DemoChatMessage
{
    std::string id;
    std::string senderName;
    std::string senderPhone;
    //! The `content` element's text.
    std::string content;
    //! The ids of the files it carries (`image id`), or their names.
    std::vector<std::string> files;
};

//! The facts of \a text by the rules of the README; `<location>` tags give places.
DemoFacts readFacts(const std::string& text);
//! The `chat_message` elements of \a text, in order.
std::vector<DemoChatMessage> readChatMessages(const std::string& text);
//! "14 March 2026", "March 14, 2026" and "14/03/2026" as "2026-03-14"; other texts unchanged.
std::string isoDate(const std::string& date);

//! A description of an image, voice note or document from its bytes (see the README).
std::string describeMedia(const std::string& mimeType, const std::string& bytes);
//! The bytes of base64 text (padding and line breaks allowed).
std::string decodeBase64(const std::string& text);

} // namespace pellum::model
