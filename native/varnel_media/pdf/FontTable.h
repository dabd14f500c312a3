#pragma once
// The per-page table of fonts and their character-code maps, read by the interpreter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel::pdf {

//! \brief A ToUnicode map: character codes (16 bits) to Unicode values (16 bits).
//!
//! Pairs are kept in the order read; the first pair of a code wins, and a pair whose value
//! is 0 means "no mapping". Later pairs of a code already seen can never be found, so they
//! are not stored, which keeps a map at 65,536 pairs and lets lookups use a sorted index.
class CodeMap
{
public:
    struct Pair
    {
        uint16_t code;
        uint16_t value;
    };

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
    std::vector<Pair> m_pairs; // sorted by code after seal()
    std::vector<uint64_t> m_seen;
    size_t m_work = 0;
};

//! \brief One font of a page's Font resources.
struct FontEntry
{
    char name[64] = {}; //!< resource key without the slash, cut to 63 bytes
    CodeMap map;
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
