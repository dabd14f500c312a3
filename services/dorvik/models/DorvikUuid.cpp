#include "services/dorvik/models/DorvikUuid.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>

#include <array>
#include <cstdint>

namespace pellum::dorvik {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

//! The bytes as lower-case hex in the 8-4-4-4-12 form, with the version and the variant set.
std::string formatted(Bytes bytes, std::uint8_t version)
{
    bytes[6] = static_cast<std::uint8_t>((version << 4) | (bytes[6] & 0x0f));
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3f)); // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

} // namespace

std::string newUuidV4()
{
    // These ids tell messages, calls and spans apart; none is a secret. They come from the
    // process's generator (seeded from the system's): the system's own source costs a trip
    // to the processor's or the kernel's generator for every id, and a chunk of a run
    // takes one for each of its messages.
    std::array<quint64, 2> words{};
    QRandomGenerator::global()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
    return formatted(bytes, 4);
}

std::string newUuidV7()
{
    Bytes bytes{};
    const auto millis = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (8 * (5 - i)));
    QRandomGenerator* random = QRandomGenerator::system();
    for (std::size_t i = 6; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random->bounded(256));
    return formatted(bytes, 7);
}

} // namespace pellum::dorvik
