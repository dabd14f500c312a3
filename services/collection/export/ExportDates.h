#pragma once

#include "core/utils/IsoTime.h"

#include <QtCore/QString>

#include <memory>

namespace pellum::collection::recordexport {

//! \brief The two date patterns of an export, in CLDR pattern letters.
struct DatePatterns
{
    //! "en_GB"; empty for the fallback patterns.
    QString locale;
    QString date = QStringLiteral("yyyy-MM-dd");
    QString dateTime = QStringLiteral("yyyy-MM-dd HH:mm");
    bool operator==(const DatePatterns& other) const = default;
};

//! The patterns of the English locale of \a region ("en_" and the region in upper case):
//! the CLDR pattern of the skeleton "yMd", and that pattern, a blank and the pattern of
//! "Hm". The "yyyy-MM-dd" fallback when the locale data has no such locale or anything
//! fails. Reads the locale data, so callers run it off the UI thread.
DatePatterns dateFormats(const QString& region);

//! \brief Writes instants in the local time zone with the patterns of one export.
class DateTexts
{
public:
    explicit DateTexts(const DatePatterns& patterns);
    ~DateTexts();
    DateTexts(DateTexts&&) noexcept;
    DateTexts& operator=(DateTexts&&) noexcept;

    QString date(utils::Instant time) const;
    QString dateTime(utils::Instant time) const;

private:
    struct Formats;
    std::unique_ptr<Formats> m_formats;
};

} // namespace pellum::collection::recordexport
