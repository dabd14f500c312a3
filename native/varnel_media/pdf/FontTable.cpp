/*
 * Turns a font's ToUnicode stream into a sorted code map, and keeps glyph widths and the fonts of
 * one page for lookup by code or name. Loading comes first: pairs and widths are added, seal()
 * sorts them, and from then on lookups run a binary search that relies on that order. Sealing also
 * drops the record of codes already seen, so a map or width table takes no more values afterwards.
 * parseToUnicode() seals the map itself, while widths are sealed by whoever loads them.
 */
#include "native/varnel_media/pdf/FontTable.h"

#include "native/varnel_media/pdf/ContentTokenizer.h"

#include <algorithm>
#include <cstring>

namespace varnel::pdf {
namespace {

// Range expansion is bounded so that a map of many overlapping full ranges cannot keep a
// page busy: 64 times the whole 16-bit code space.
constexpr size_t kMaxMapWork = size_t{64} << 16;

// Skips the opening '<' unchecked, so the token must not be empty. Reading stops at the first
// character that is not a hex digit, and a token without digits gives false.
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
    // Repeated codes count as work too, although they store nothing; otherwise overlapping ranges
    // could loop on without reaching the bound.
    if (++m_work > kMaxMapWork)
        return false;
    m_pairs.add(static_cast<uint16_t>(code), static_cast<uint16_t>(value));
    return true;
}

void CodeMap::seal()
{
    m_pairs.seal();
}

std::optional<uint16_t> CodeMap::lookup(uint16_t code) const
{
    const uint16_t* value = m_pairs.find(code);
    // A stored 0 still occupies its code, so a later non-zero pair for that code stays hidden and
    // the code remains unmapped.
    if (!value || *value == 0)
        return std::nullopt;
    return *value;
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
    // A range whose destination is an array ("<lo> <hi> [<v0> <v1> ...]") maps its codes
    // one by one to the array's values; PDF writers (Qt's among them) emit these.
    bool inArray = false;
    uint32_t arrayCode = 0;
    uint32_t arrayHigh = 0;
    while (!full && tokens.next(current)) {
        if (inArray) {
            uint32_t value;
            if (std::strcmp(current, "]") == 0) {
                inArray = false;
            } else if (current[0] == '<' && readHexNumber(current, value) && arrayCode <= arrayHigh) {
                full = !add(arrayCode++, value);
            }
            // Blanked so that array values cannot serve as codes of the entry after the array.
            current[0] = '\0';
        } else if (std::strcmp(current, "beginbfchar") == 0) {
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
                // A used value must not become the next code. In "<01> <0041> <02> <0042>",
                // blanking <0041> makes <02> wait for <0042>.
                current[0] = '\0';
            }
        } else if (inRanges && std::strcmp(current, "[") == 0 && previous[0] == '<' && beforePrevious[0] == '<') {
            inArray = readHexNumber(beforePrevious, arrayCode) && readHexNumber(previous, arrayHigh);
            arrayHigh = std::min<uint32_t>(arrayHigh, 0xFFFF);
        } else if (inRanges && current[0] == '<' && previous[0] == '<' && beforePrevious[0] == '<') {
            uint32_t low;
            uint32_t high;
            uint32_t first;
            if (readHexNumber(beforePrevious, low) && readHexNumber(previous, high) && readHexNumber(current, first)
                && low <= high) {
                // Codes are 16 bits: a range is expanded no further than the code space.
                const uint32_t last = std::min<uint32_t>(high, 0xFFFF);
                // The range <10> <12> <0041> gives 0x10 to 0x41, 0x11 to 0x42 and 0x12 to 0x43.
                // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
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

void GlyphWidths::set(uint32_t code, double width)
{
    if (code <= 0xFFFF)
        m_widths.add(static_cast<uint16_t>(code), width);
}

std::optional<double> GlyphWidths::width(uint16_t code) const
{
    // A stored width of 0 is an answer and does not fall back to the default; NaN marks a default
    // that was not set.
    if (const double* w = m_widths.find(code))
        return *w;
    if (!std::isnan(m_default))
        return m_default;
    return std::nullopt;
}

FontEntry* FontTable::add(std::string_view name)
{
    if (m_count >= kMaxFonts)
        return nullptr;
    // Entries live in a fixed array inside the table, so the returned pointer stays good while
    // later fonts are added.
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
