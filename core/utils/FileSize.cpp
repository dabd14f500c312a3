/*
 * Picks the unit by comparing the raw count with each threshold from the smallest up, then prints
 * the quotient.
 */
#include "core/utils/FileSize.h"

namespace pellum::utils {

QString formatFileSize(std::int64_t bytes)
{
    constexpr std::int64_t kKb = 1024;
    constexpr std::int64_t kMb = kKb * 1024;
    constexpr std::int64_t kGb = kMb * 1024;
    // Negative counts end here too: -2048 reads "-2048 B".
    if (bytes < kKb)
        return QString::number(bytes) + QStringLiteral(" B");
    // Divides as doubles to keep the fraction: 1536 / 1024 gives "1.5".
    const auto oneDecimal = [bytes](std::int64_t unit) { return QString::number(double(bytes) / double(unit), 'f', 1); };
    if (bytes < kMb)
        return oneDecimal(kKb) + QStringLiteral(" KB");
    if (bytes < kGb)
        return oneDecimal(kMb) + QStringLiteral(" MB");
    return oneDecimal(kGb) + QStringLiteral(" GB");
}

} // namespace pellum::utils
