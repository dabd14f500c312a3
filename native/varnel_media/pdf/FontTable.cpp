#include "native/varnel_media/pdf/FontTable.h"

#include "native/varnel_media/pdf/ContentTokenizer.h"

#include <algorithm>
#include <cstring>

namespace varnel::pdf {
namespace {

// Range expansion is bounded so that a map of many overlapping full ranges cannot keep a
// page busy: 64 times the whole 16-bit code space.
constexpr size_t kMaxMapWork = size_t{64} << 16;

bool readHexNumber(const char* token, uint32_t& out)
{
    uint32_t value = 0;
    bool any = false;
    for (const char* p = token + 1; *p; ++p) {
        const int digit = hexDigitValue(static_cast<unsigned char>(*p));
        if (digit < 0)
            break;
        value = value << 4 | static_cast<uint32_t>(digit);
        any = true;
    }
    out = value;
    return any;
}

} // namespace

bool CodeMap::add(uint32_t code, uint32_t value)
{
    if (++m_work > kMaxMapWork)
        return false;
    const auto key = static_cast<uint16_t>(code);
    if (m_seen.empty())
        m_seen.assign(65536 / 64, 0);
    uint64_t& word = m_seen[key / 64];
    const uint64_t bit = uint64_t{1} << (key % 64);
    if (word & bit)
        return true;
    word |= bit;
    m_pairs.push_back({key, static_cast<uint16_t>(value)});
    return true;
}

void CodeMap::seal()
{
    std::sort(m_pairs.begin(), m_pairs.end(), [](const Pair& a, const Pair& b) { return a.code < b.code; });
    m_seen.clear();
    m_seen.shrink_to_fit();
}

std::optional<uint16_t> CodeMap::lookup(uint16_t code) const
{
    const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), code,
                                     [](const Pair& pair, uint16_t c) { return pair.code < c; });
    if (it == m_pairs.end() || it->code != code || it->value == 0)
        return std::nullopt;
    return it->value;
}

void CodeMap::parseToUnicode(const unsigned char* data, size_t size)
{
    ContentTokenizer tokens(data, size);
    char current[ContentTokenizer::kTokenSize];
    char previous[ContentTokenizer::kTokenSize] = "";
    char beforePrevious[ContentTokenizer::kTokenSize] = "";
    bool inChars = false;
    bool inRanges = false;
    bool full = false;
    while (!full && tokens.next(current)) {
        if (std::strcmp(current, "beginbfchar") == 0) {
            inChars = true;
        } else if (std::strcmp(current, "endbfchar") == 0) {
            inChars = false;
        } else if (std::strcmp(current, "beginbfrange") == 0) {
            inRanges = true;
        } else if (std::strcmp(current, "endbfrange") == 0) {
            inRanges = false;
        } else if (inChars && current[0] == '<' && previous[0] == '<') {
            uint32_t code;
            uint32_t value;
            if (readHexNumber(previous, code) && readHexNumber(current, value)) {
                full = !add(code, value);
                current[0] = '\0';
            }
        } else if (inRanges && current[0] == '<' && previous[0] == '<' && beforePrevious[0] == '<') {
            uint32_t low;
            uint32_t high;
            uint32_t first;
            if (readHexNumber(beforePrevious, low) && readHexNumber(previous, high) && readHexNumber(current, first)
                && low <= high) {
                // Codes are 16 bits: a range is expanded no further than the code space.
                const uint32_t last = std::min<uint32_t>(high, 0xFFFF);
                for (uint32_t c = low; c <= last && !full; ++c)
                    full = !add(c, first + (c - low));
            }
            current[0] = '\0';
        }
        std::strcpy(beforePrevious, previous);
        std::strcpy(previous, current);
    }
    seal();
}

FontEntry* FontTable::add(std::string_view name)
{
    if (m_count >= kMaxFonts)
        return nullptr;
    FontEntry& entry = m_fonts[m_count++];
    const size_t n = std::min(name.size(), sizeof entry.name - 1);
    std::memcpy(entry.name, name.data(), n);
    entry.name[n] = '\0';
    return &entry;
}

const FontEntry* FontTable::find(std::string_view name) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (name == m_fonts[i].name)
            return &m_fonts[i];
    }
    return nullptr;
}

} // namespace varnel::pdf
