#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <optional>

namespace pellum::contact {

//! \brief Phone numbers in free text: their E.164 form, numbers written alone, the number
//! inside a bridged WhatsApp user id, and every number a text holds.
//!
//! Parsing is libphonenumber's. A number written with "+" is read as international; any
//! other is read in the current region, which only the contact book's region resolution
//! sets (setRegion()). Until it has, such numbers are no numbers.
//!
//! E.164 forms (and the answer "no number") are cached under the region and the text as
//! passed in. The cache is never trimmed entry by entry: a lookup that finds more than
//! kCacheLimit entries empties it first. Static state only; safe to use from any thread.
class PhoneText
{
public:
    PhoneText() = delete;

    //! How many entries the cache may hold before the next lookup empties it.
    static constexpr std::size_t kCacheLimit = 10000;

    //! A valid number as the parser read it.
    struct Parsed
    {
        //! The region the number belongs to ("DE"); "001" for a non-geographic number.
        QString region;
        int countryCode = 0;
        //! The national significant number: digits only, without any national prefix.
        QString nationalNumber;

        //! "+", the country calling code and the national significant number.
        QString e164() const;
        bool operator==(const Parsed&) const = default;
    };

    //! The E.164 form of \a text in the current region; none when it is not a valid number.
    static std::optional<QString> e164(const QString& text);
    //! The valid number \a text (trimmed) holds: read as international when it starts with
    //! "+", else as a national number of the current region (none without a region).
    static std::optional<Parsed> parse(const QString& text);
    //! The parser's region whose code is \a code trimmed and upper-cased; none when the
    //! parser knows no such region.
    static std::optional<QString> isoOf(const QString& code);
    //! The E.164 form when the trimmed \a text is nothing but a phone number (digits,
    //! spaces, "-", ".", "(", ")" and a leading "+", six characters or more); else none.
    static std::optional<QString> asNumber(const QString& text);
    //! The number of a bridged WhatsApp user id ("@whatsapp_4915123456789:server"): its 6 to
    //! 15 digits read as an international number; none for any other id and for digits that
    //! are no valid number.
    static std::optional<QString> inMatrixId(const QString& userId);
    //! The phone numbers written in \a text, in text order, without repeats. A run of at
    //! least six digits (single separators between them) not glued to a letter, digit, "_"
    //! or "+" is a number when it, or it without some trailing digit groups (an extension),
    //! has an E.164 form. While no region is set, a run without "+" that has none is kept
    //! as written.
    static QStringList findAll(const QString& text);

    //! Makes the parser's region of \a code (isoOf()) the current region; a code the parser
    //! does not know, or none, leaves no region. Only the contact book's region resolution
    //! calls this (and tests).
    static void setRegion(const std::optional<QString>& code);
    //! The current region's code; none while no region is set.
    static std::optional<QString> region();
    //! How many entries the cache holds.
    static std::size_t cacheSize();
};

} // namespace pellum::contact
