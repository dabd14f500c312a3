#pragma once
// The per-page table of fonts and their character-code maps, read by the interpreter.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel::pdf {

//! \brief Values by 16-bit character code where the first value given for a code wins.
//!
//! Later values of a code already seen can never be found, so they are not stored; lookups
//! use a sorted index built by seal().
template <typename Value>
class FirstWinsTable
{
public:
    void add(uint16_t code, Value value)
    {
        if (m_seen.empty())
            m_seen.assign(65536 / 64, 0);
        uint64_t& word = m_seen[code / 64];
        const uint64_t bit = uint64_t{1} << (code % 64);
        if (word & bit)
            return;
        word |= bit;
        m_entries.push_back({code, value});
    }
    void seal()
    {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
        m_seen.clear();
        m_seen.shrink_to_fit();
    }
    const Value* find(uint16_t code) const
    {
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), code,
                                         [](const Entry& e, uint16_t c) { return e.code < c; });
        return it != m_entries.end() && it->code == code ? &it->value : nullptr;
    }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        uint16_t code;
        Value value;
    };
    std::vector<Entry> m_entries;
    std::vector<uint64_t> m_seen;
};

//! \brief A ToUnicode map: character codes (16 bits) to Unicode values (16 bits).
//!
//! Pairs are kept in the order read; the first pair of a code wins, and a pair whose value
//! is 0 means "no mapping". Later pairs of a code already seen can never be found, so they
//! are not stored, which keeps a map at 65,536 pairs and lets lookups use a sorted index.
class CodeMap
{
public:
    //! Adds a pair; false once the map refuses more work (the map then stays as it is).
    bool add(uint32_t code, uint32_t value);
    //! Ends loading: builds the lookup index.
    void seal();
    bool empty() const { return m_pairs.empty(); }
    size_t size() const { return m_pairs.size(); }
    //! The mapped value of `code`, or nothing when unmapped (or mapped to 0).
    std::optional<uint16_t> lookup(uint16_t code) const;

    //! Reads bfchar and bfrange sections of a decoded ToUnicode stream into the map.
    void parseToUnicode(const unsigned char* data, size_t size);

private:
    FirstWinsTable<uint16_t> m_pairs;
    size_t m_work = 0;
};

//! \brief Advance widths of a font's character codes, in thousandths of the font size.
//!
//! Fonts that carry widths (simple fonts' Widths, composite fonts' W and DW) let the
//! interpreter place the end of shown text where the font puts it, instead of estimating it
//! from character classes; PDF writers that position every glyph (Qt's among them) need it.
class GlyphWidths
{
public:
    //! Sets the width of `code` unless it already has one.
    void set(uint32_t code, double width);
    void setDefault(double width) { m_default = width; }
    //! Ends loading: builds the lookup index.
    void seal() { m_widths.seal(); }
    bool known() const { return !m_widths.empty() || !std::isnan(m_default); }
    //! The width of `code`, or nothing when the font does not say.
    std::optional<double> width(uint16_t code) const;
    //! Bytes per character code in shown strings: 2 for composite fonts, else 1.
    int codeBytes = 1;

private:
    FirstWinsTable<double> m_widths;
    double m_default = std::numeric_limits<double>::quiet_NaN();
};

//! \brief One font of a page's Font resources.
struct FontEntry
{
    char name[64] = {}; //!< resource key without the slash, cut to 63 bytes
    CodeMap map;
    GlyphWidths widths;
};

//! \brief At most 32 fonts of one page, in the order of the page's Font dictionary.
class FontTable
{
public:
    static constexpr size_t kMaxFonts = 32;

    //! Adds a font named `name`; nullptr when the table is full.
    FontEntry* add(std::string_view name);
    //! The first font whose name equals `name`, or nullptr.
    const FontEntry* find(std::string_view name) const;
    size_t size() const { return m_count; }

private:
    std::array<FontEntry, kMaxFonts> m_fonts;
    size_t m_count = 0;
};

} // namespace varnel::pdf
