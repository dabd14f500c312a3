#include "core/utils/TextSimilarityUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace pellum::utils {

namespace {

//! White space as ECMAScript's \s knows it.
bool isScriptSpace(char16_t c)
{
    switch (c) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isAsciiWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

//! A trigram set as sorted, unique packed keys: the length in the top byte, so a text
//! shorter than three characters never equals a trigram.
std::vector<std::uint32_t> packedNgrams(const std::string& s)
{
    std::vector<std::uint32_t> keys;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() < 3) {
        std::uint32_t key = static_cast<std::uint32_t>(s.size()) << 24;
        for (std::size_t i = 0; i < s.size(); ++i)
            key |= byte(i) << (16 - 8 * i);
        keys.push_back(key);
        return keys;
    }
    keys.reserve(s.size() - 2);
    for (std::size_t i = 0; i + 3 <= s.size(); ++i)
        keys.push_back((3u << 24) | (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

double jaccardOfKeys(const std::vector<std::uint32_t>& ka, const std::vector<std::uint32_t>& kb)
{
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < ka.size() && j < kb.size();) {
        if (ka[i] == kb[j]) {
            ++common, ++i, ++j;
        } else if (ka[i] < kb[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    const std::size_t united = ka.size() + kb.size() - common;
    return united == 0 ? 1.0 : static_cast<double>(common) / static_cast<double>(united);
}

double ngramOfNormalised(const std::string& a, const std::string& b)
{
    return jaccardOfKeys(packedNgrams(a), packedNgrams(b));
}

//! The edit distance of \a a and \a b when it is at most \a bound, else a number above
//! \a bound; without a bound, exact. Myers' bit-parallel algorithm in 64-bit blocks
//! (Hyyrö's form for whole texts): each character of the longer text advances one column of
//! vertical deltas of the shorter one, 64 rows per machine word, so two 50 KB texts take
//! about 40 million word steps instead of 2.5 billion cells.
//!
//! With a bound, a column only works the blocks of its band: a path of cost at most the
//! bound through diagonal d (column minus row) costs at least |d| + |d - (n - m)|, so only
//! the diagonals from -p to (n - m) + p can hold it, p = (bound - (n - m)) / 2. Blocks above
//! the band are left behind with a growing top row (the cost of going right along it), and
//! blocks below it are taken up with the rows under the last one counting down from it:
//! both are costs of real paths, so no cell is ever too low, and every cell of a path that
//! stays in the band is exact. Two similar 50 KB texts take a tenth of the word steps.
std::size_t editDistanceOfNormalised(std::string_view a, std::string_view b,
                                     std::size_t bound = std::numeric_limits<std::size_t>::max())
{
    // A shared prefix and suffix change nothing: repeated replies often share both.
    while (!a.empty() && !b.empty() && a.front() == b.front())
        a.remove_prefix(1), b.remove_prefix(1);
    while (!a.empty() && !b.empty() && a.back() == b.back())
        a.remove_suffix(1), b.remove_suffix(1);
    const std::string_view text = a.size() >= b.size() ? a : b;
    const std::string_view pattern = a.size() >= b.size() ? b : a;
    if (pattern.empty())
        return text.size();
    const std::size_t m = pattern.size();
    const std::size_t n = text.size();
    const std::size_t skew = n - m;
    if (skew > bound)
        return skew;
    // Rows from j - skew - p to j + p (1-based) make the band of column j.
    const std::size_t p = bound >= m + n ? m + n : (bound - skew) / 2;

    const std::size_t blocks = (m + 63) / 64;
    // Match masks per character of the pattern; row 0 stands for every other character.
    std::array<std::uint16_t, 256> row{};
    std::size_t rows = 1;
    for (const char c : pattern) {
        std::uint16_t& r = row[static_cast<unsigned char>(c)];
        if (r == 0)
            r = static_cast<std::uint16_t>(rows++);
    }
    std::vector<std::uint64_t> peq(rows * blocks, 0);
    for (std::size_t i = 0; i < m; ++i)
        peq[row[static_cast<unsigned char>(pattern[i])] * blocks + i / 64] |= std::uint64_t(1) << (i % 64);

    const auto blockRows = [&](std::size_t k) { return k + 1 == blocks ? m - 64 * k : std::size_t(64); };
    const auto lastBlockOf = [&](std::size_t j) { return (std::min(m, j + p) - 1) / 64; };
    std::vector<std::uint64_t> plus(blocks, ~std::uint64_t(0));
    std::vector<std::uint64_t> minus(blocks, 0);
    const std::uint64_t lastBit = std::uint64_t(1) << ((m - 1) % 64);
    std::size_t first = 0;
    std::size_t last = lastBlockOf(1);
    // The value of the band's bottom cell, the last row of block `last`.
    std::size_t distance = 0;
    for (std::size_t k = 0; k <= last; ++k)
        distance += blockRows(k);
    for (std::size_t j = 1; j <= n; ++j) {
        const std::size_t top = j > skew + p ? j - skew - p : 1;
        first = std::max(first, (top - 1) / 64);
        // A block taken up below the last one: its rows count down from the last row.
        for (const std::size_t wanted = lastBlockOf(j); last < wanted;)
            distance += blockRows(++last);
        const std::uint64_t* eqs = &peq[row[static_cast<unsigned char>(text[j - 1])] * blocks];
        // The horizontal delta into each block, as two bits (+1, -1). The top row of every
        // column grows by one: the distance to an empty pattern, or the cost of going right
        // along the row above the band. Without branches: the loop is the whole cost.
        std::uint64_t pos = 1;
        std::uint64_t neg = 0;
        for (std::size_t k = first; k <= last; ++k) {
            const std::uint64_t pv = plus[k];
            const std::uint64_t mv = minus[k];
            const std::uint64_t xv = eqs[k] | mv;
            const std::uint64_t eq = eqs[k] | neg;
            const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
            std::uint64_t ph = mv | ~(xh | pv);
            std::uint64_t mh = pv & xh;
            const std::uint64_t high = k + 1 == blocks ? lastBit : std::uint64_t(1) << 63;
            const std::uint64_t outPos = (ph & high) != 0;
            const std::uint64_t outNeg = (mh & high) != 0;
            ph = (ph << 1) | pos;
            mh = (mh << 1) | neg;
            plus[k] = mh | ~(xv | ph);
            minus[k] = ph & xv;
            pos = outPos;
            neg = outNeg;
        }
        distance = distance + pos - neg;
    }
    return distance;
}

double levenshteinOfNormalised(const std::string& a, const std::string& b)
{
    if (a == b)
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    const std::size_t longer = std::max(a.size(), b.size());
    return 1.0 - static_cast<double>(editDistanceOfNormalised(a, b)) / static_cast<double>(longer);
}

//! Whether the Levenshtein similarity of \a a and \a b is at least \a threshold, the
//! same answer as comparing levenshteinOfNormalised: the distance is only worked out as far
//! as the threshold allows, a bound with a margin over the longest distance that passes.
//! The band starts at a quarter of that bound and doubles until the distance fits in it
//! (Ukkonen's doubling): the work follows the distance found, not the one allowed.
bool levenshteinAtLeast(const std::string& a, const std::string& b, double threshold)
{
    if (a == b)
        return 1.0 >= threshold;
    if (a.empty() || b.empty())
        return 0.0 >= threshold;
    const std::size_t longer = std::max(a.size(), b.size());
    const std::size_t bound = static_cast<std::size_t>(std::max(0.0, (1.0 - threshold) * static_cast<double>(longer))) + 2;
    std::size_t distance = 0;
    for (std::size_t tried = std::min(bound, std::max<std::size_t>(64, bound / 4));; tried = std::min(bound, 2 * tried)) {
        distance = editDistanceOfNormalised(a, b, tried);
        if (distance <= tried || tried == bound)
            break;
    }
    return distance <= bound && 1.0 - static_cast<double>(distance) / static_cast<double>(longer) >= threshold;
}

double jaroWinklerOfNormalised(const std::string& a, const std::string& b)
{
    if (a == b)
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    const auto la = static_cast<long>(a.size());
    const auto lb = static_cast<long>(b.size());
    const long window = std::max(0L, std::max(la, lb) / 2 - 1);
    std::vector<char> matchedA(a.size(), 0);
    std::vector<char> matchedB(b.size(), 0);
    long matches = 0;
    for (long i = 0; i < la; ++i) {
        const long end = std::min(i + window + 1, lb);
        for (long j = std::max(0L, i - window); j < end; ++j) {
            if (!matchedB[j] && a[i] == b[j]) {
                matchedA[i] = matchedB[j] = 1;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0)
        return 0.0;
    long differing = 0;
    for (long i = 0, j = 0; i < la; ++i) {
        if (!matchedA[i])
            continue;
        while (!matchedB[j])
            ++j;
        if (a[i] != b[j])
            ++differing;
        ++j;
    }
    const double m = static_cast<double>(matches);
    const double t = static_cast<double>(differing) / 2.0;
    const double jaro = (m / static_cast<double>(la) + m / static_cast<double>(lb) + (m - t) / m) / 3.0;
    long prefix = 0;
    while (prefix < 4 && prefix < std::min(la, lb) && a[prefix] == b[prefix])
        ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

} // namespace

std::string TextSimilarityUtils::_normalize(QStringView text)
{
    // Lower-casing first lets letters such as the Kelvin sign become ASCII and stay.
    const QString lower = text.toString().toLower();
    std::string out;
    out.reserve(static_cast<std::size_t>(lower.size()));
    bool pendingSpace = false;
    for (const QChar qc : lower) {
        const char16_t c = qc.unicode();
        if (isScriptSpace(c)) {
            pendingSpace = true;
        } else if (isAsciiWord(c)) {
            if (pendingSpace && !out.empty())
                out += ' ';
            pendingSpace = false;
            out += static_cast<char>(c);
        }
        // Anything else is removed without breaking a run of white space around it.
    }
    return out;
}

std::set<std::string> TextSimilarityUtils::_ngrams(QStringView text)
{
    const std::string s = _normalize(text);
    if (s.size() < 3)
        return {s};
    std::set<std::string> out;
    for (std::size_t i = 0; i + 3 <= s.size(); ++i)
        out.insert(s.substr(i, 3));
    return out;
}

double TextSimilarityUtils::levenshteinSimilarity(QStringView a, QStringView b)
{
    return levenshteinOfNormalised(_normalize(a), _normalize(b));
}

double TextSimilarityUtils::jaroWinklerSimilarity(QStringView a, QStringView b)
{
    return jaroWinklerOfNormalised(_normalize(a), _normalize(b));
}

double TextSimilarityUtils::ngramSimilarity(QStringView a, QStringView b)
{
    return ngramOfNormalised(_normalize(a), _normalize(b));
}

double TextSimilarityUtils::_computeSimilarityScore(QStringView a, QStringView b)
{
    const std::string na = _normalize(a);
    const std::string nb = _normalize(b);
    if (ngramOfNormalised(na, nb) < kTrigramGate)
        return -1.0;
    if (std::max(a.size(), b.size()) > kLevenshteinAbove)
        return levenshteinOfNormalised(na, nb);
    return jaroWinklerOfNormalised(na, nb);
}

namespace {

//! A text as the combined score reads it: normalised, with its trigram keys and its length
//! as given.
struct Prepared
{
    std::string normalised;
    std::vector<std::uint32_t> trigrams;
    qsizetype length = 0;

    explicit Prepared(QStringView text)
        : normalised(TextSimilarityUtils::_normalize(text)), trigrams(packedNgrams(normalised)), length(text.size())
    {
    }
};

//! The answer of isSimilar, each text read once.
bool similarPrepared(const Prepared& a, const Prepared& b)
{
    if (jaccardOfKeys(a.trigrams, b.trigrams) < TextSimilarityUtils::kTrigramGate)
        return false;
    if (std::max(a.length, b.length) > TextSimilarityUtils::kLevenshteinAbove)
        return levenshteinAtLeast(a.normalised, b.normalised, TextSimilarityUtils::kSimilarThreshold);
    return jaroWinklerOfNormalised(a.normalised, b.normalised) >= TextSimilarityUtils::kSimilarThreshold;
}

} // namespace

bool TextSimilarityUtils::isSimilar(QStringView a, QStringView b)
{
    return similarPrepared(Prepared(a), Prepared(b));
}

bool TextSimilarityUtils::isSimilarChain(std::span<const QString> texts)
{
    if (texts.size() < 2)
        return true;
    Prepared before(texts[0]);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        Prepared next(texts[i]);
        if (!similarPrepared(before, next))
            return false;
        before = std::move(next);
    }
    return true;
}

std::size_t TextSimilarityUtils::_editDistanceWithin(const std::string& a, const std::string& b, std::size_t bound)
{
    return editDistanceOfNormalised(a, b, bound);
}

} // namespace pellum::utils
