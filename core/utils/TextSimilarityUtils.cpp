#include "core/utils/TextSimilarityUtils.h"

#include <algorithm>
#include <cstdint>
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

double ngramOfNormalised(const std::string& a, const std::string& b)
{
    const auto ka = packedNgrams(a);
    const auto kb = packedNgrams(b);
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

double levenshteinOfNormalised(const std::string& a, const std::string& b)
{
    if (a == b)
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    std::vector<std::size_t> previous(shorter.size() + 1);
    std::vector<std::size_t> current(shorter.size() + 1);
    for (std::size_t j = 0; j <= shorter.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= longer.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= shorter.size(); ++j) {
            const std::size_t cost = longer[i - 1] == shorter[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        std::swap(previous, current);
    }
    return 1.0 - static_cast<double>(previous[shorter.size()]) / static_cast<double>(longer.size());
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

bool TextSimilarityUtils::isSimilar(QStringView a, QStringView b)
{
    return _computeSimilarityScore(a, b) >= kSimilarThreshold;
}

} // namespace pellum::utils
