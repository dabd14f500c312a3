#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::contact {

//! \brief Phone numbers in free text: their E.164 form, numbers written alone, the number
//! inside a bridged WhatsApp user id, and every number a text holds.
//!
//! Parsing is libphonenumber's, in the current region (the user's country, as
//! `utils::CountryDetector` decides it) unless a region is given. E.164 forms are cached
//! per region and text for the life of the process; the cache is safe to use from any
//! thread.
class PhoneText
{
public:
    PhoneText() = delete;

    //! The E.164 form of \a text in the current region; none when it is not a valid number.
    static std::optional<QString> e164(const QString& text);
    //! The E.164 form of \a text read in \a region (an ISO 3166 code such as "DE").
    static std::optional<QString> e164(const QString& text, const QString& region);
    //! The E.164 form when the trimmed \a text is nothing but a phone number (digits,
    //! spaces, "-", ".", "(", ")" and a leading "+", six characters or more); else none.
    static std::optional<QString> asNumber(const QString& text);
    //! The number of a bridged WhatsApp user id ("@whatsapp_4915123456789:server"): its 6 to
    //! 15 digits prefixed with "+", in E.164 form where the numbering plan knows the number
    //! and as written otherwise; none for any other id.
    static std::optional<QString> inMatrixId(const QString& userId);
    //! The valid phone numbers written in \a text, in text order, each in E.164 form,
    //! without repeats.
    static QStringList findAll(const QString& text);
};

} // namespace pellum::contact
