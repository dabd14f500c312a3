#include "core/utils/TextSimilarityUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using pellum::utils::TextSimilarityUtils;

namespace {

struct PairCase
{
    const char* a;
    const char* b;
    double levenshtein;
    double jaroWinkler;
    double ngram;
    double score;
    bool similar;
};

constexpr double kTolerance = 1e-4;

} // namespace

TEST(TextSimilarity, Normalisation)
{
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("Hello, World!"), "hello world"},
        {QStringLiteral("  Tab\there\u00a0\u2003and  more  "), "tab here and more"},
        {QStringLiteral("Café"), "caf"},
        {QStringLiteral("search_records"), "search_records"},
        {QStringLiteral("a ! b"), "a b"},
        {QStringLiteral("\u212A"), "k"}, // the Kelvin sign lower-cases to an ASCII k
        {QString(), ""},
    };
    for (const auto& [text, normalised] : cases)
        EXPECT_EQ(TextSimilarityUtils::_normalize(text), normalised) << text.toStdString();
}

TEST(TextSimilarity, Trigrams)
{
    EXPECT_EQ(TextSimilarityUtils::_ngrams(u"ab"), (std::set<std::string>{"ab"}));
    EXPECT_EQ(TextSimilarityUtils::_ngrams(u""), (std::set<std::string>{""}));
    EXPECT_EQ(TextSimilarityUtils::_ngrams(u"a bc"), (std::set<std::string>{"a b", " bc"}));
    EXPECT_EQ(TextSimilarityUtils::_ngrams(u"aaaa"), (std::set<std::string>{"aaa"}));
}

TEST(TextSimilarity, MeasuresTable)
{
    const PairCase cases[] = {
        {"flaw", "lawn", 0.5, 0.8333, 1.0 / 3.0, -1.0, false},
        {"martha", "marhta", 4.0 / 6.0, 0.9611, 1.0 / 7.0, -1.0, false},
        {"ab", "abc", 2.0 / 3.0, 0.9111, 0.0, -1.0, false},
        {"search_records", "search_record", 13.0 / 14.0, 0.9857, 11.0 / 12.0, 0.9857, true},
        {"", "", 1.0, 1.0, 1.0, 1.0, true},
        {"Hello, World!", "hello world", 1.0, 1.0, 1.0, 1.0, true},
        {"Café", "cafe", 0.75, 0.9417, 0.5, -1.0, false},
        {"abc", "", 0.0, 0.0, 0.0, -1.0, false},
        {"xyz", "abc", 0.0, 0.0, 0.0, -1.0, false},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_NEAR(TextSimilarityUtils::levenshteinSimilarity(a, b), c.levenshtein, kTolerance);
        EXPECT_NEAR(TextSimilarityUtils::jaroWinklerSimilarity(a, b), c.jaroWinkler, kTolerance);
        EXPECT_NEAR(TextSimilarityUtils::ngramSimilarity(a, b), c.ngram, kTolerance);
        EXPECT_NEAR(TextSimilarityUtils::_computeSimilarityScore(a, b), c.score, kTolerance);
        EXPECT_EQ(TextSimilarityUtils::isSimilar(a, b), c.similar);
        // Every measure is symmetric in its arguments.
        EXPECT_NEAR(TextSimilarityUtils::_computeSimilarityScore(b, a), c.score, kTolerance);
    }
}

TEST(TextSimilarity, LongTextsAreJudgedByEditDistance)
{
    const QString sentence = QStringLiteral("the quick brown fox jumps over the lazy dog");
    ASSERT_GT(sentence.size(), 30);
    EXPECT_TRUE(TextSimilarityUtils::isSimilar(sentence, sentence + u'!'));
    EXPECT_DOUBLE_EQ(TextSimilarityUtils::_computeSimilarityScore(sentence, sentence + u'!'), 1.0);

    const QString jumped = QStringLiteral("the quick brown fox jumped over the lazy dog");
    EXPECT_LT(TextSimilarityUtils::ngramSimilarity(sentence, jumped), TextSimilarityUtils::kTrigramGate);
    EXPECT_FALSE(TextSimilarityUtils::isSimilar(sentence, jumped));

    // One changed letter in a long text passes the gate, and the edit distance decides.
    const QString a = QStringLiteral("please find every record about the quarterly budget review meeting");
    const QString b = QStringLiteral("please find every record about the quarterly budget review meetings");
    const double score = TextSimilarityUtils::_computeSimilarityScore(a, b);
    EXPECT_NEAR(score, TextSimilarityUtils::levenshteinSimilarity(a, b), 1e-12);
    EXPECT_NE(score, TextSimilarityUtils::jaroWinklerSimilarity(a, b));
    EXPECT_TRUE(TextSimilarityUtils::isSimilar(a, b));
}

namespace {

//! The edit distance cell by cell, as the reference for the bit-parallel one.
std::size_t plainEditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

TEST(TextSimilarity, TheBitParallelEditDistanceIsExactAcrossWordBoundaries)
{
    // Lengths around the 64-character blocks, alphabets small enough for many matches.
    std::uint32_t state = 7;
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 400; ++round) {
        const std::uint32_t alphabet = 2 + next(6);
        std::string a(next(200), ' ');
        for (char& c : a)
            c = static_cast<char>('a' + next(alphabet));
        std::string b = a;
        // A few edits of every kind, or an unrelated text now and then.
        if (round % 7 == 0) {
            b.assign(next(200), ' ');
            for (char& c : b)
                c = static_cast<char>('a' + next(alphabet));
        } else {
            for (std::uint32_t e = next(8); e > 0; --e) {
                const std::size_t at = b.empty() ? 0 : next(static_cast<std::uint32_t>(b.size()));
                switch (next(3)) {
                case 0: b.insert(at, 1, static_cast<char>('a' + next(alphabet))); break;
                case 1: if (!b.empty()) b.erase(at, 1); break;
                default: if (!b.empty()) b[at] = static_cast<char>('a' + next(alphabet)); break;
                }
            }
        }
        const std::size_t longer = std::max(a.size(), b.size());
        const double expected = a == b ? 1.0 : longer == 0 || a.empty() || b.empty() ? 0.0
                                             : 1.0 - static_cast<double>(plainEditDistance(a, b)) / static_cast<double>(longer);
        ASSERT_DOUBLE_EQ(TextSimilarityUtils::levenshteinSimilarity(QString::fromStdString(a), QString::fromStdString(b)),
                         expected)
            << "a=" << a << " b=" << b;
    }
}

namespace {

//! Texts of \a length characters over a small alphabet, and a copy with \a edits edits of
//! every kind, from a fixed generator.
struct EditedPair
{
    std::string a;
    std::string b;
};

EditedPair editedPair(std::uint32_t seed, std::size_t length, int edits, std::uint32_t alphabet)
{
    std::uint32_t state = seed;
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    EditedPair pair;
    pair.a.assign(length, ' ');
    for (char& c : pair.a)
        c = static_cast<char>('a' + next(alphabet));
    pair.b = pair.a;
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = pair.b.empty() ? 0 : next(static_cast<std::uint32_t>(pair.b.size()));
        switch (next(3)) {
        case 0: pair.b.insert(at, 1, static_cast<char>('a' + next(alphabet))); break;
        case 1: if (!pair.b.empty()) pair.b.erase(at, 1); break;
        default: if (!pair.b.empty()) pair.b[at] = static_cast<char>('a' + next(alphabet)); break;
        }
    }
    return pair;
}

} // namespace

TEST(TextSimilarity, TheBoundedEditDistanceIsExactUpToItsBoundAndAboveItPast)
{
    // Texts across several 64-row blocks, so that the band leaves blocks behind and takes
    // new ones up; bounds below, at and above the distance.
    struct Case
    {
        std::size_t length;
        int edits;
        std::uint32_t alphabet;
    };
    const Case cases[] = {{0, 3, 4}, {5, 2, 2}, {70, 4, 3}, {300, 12, 4}, {700, 40, 6}, {700, 200, 3}, {1500, 30, 20}};
    std::uint32_t seed = 11;
    for (const Case& c : cases) {
        for (int round = 0; round < 6; ++round) {
            const EditedPair pair = editedPair(seed++, c.length, c.edits, c.alphabet);
            const std::size_t exact = plainEditDistance(pair.a, pair.b);
            for (const std::size_t bound : {std::size_t(0), exact / 2, exact == 0 ? 0 : exact - 1, exact, exact + 1,
                                            exact * 3, pair.a.size() + pair.b.size()}) {
                const std::size_t within = TextSimilarityUtils::_editDistanceWithin(pair.a, pair.b, bound);
                if (exact <= bound)
                    ASSERT_EQ(within, exact) << "length " << c.length << " edits " << c.edits << " bound " << bound;
                else
                    ASSERT_GT(within, bound) << "length " << c.length << " edits " << c.edits << " bound " << bound;
                ASSERT_EQ(TextSimilarityUtils::_editDistanceWithin(pair.b, pair.a, bound), within);
            }
        }
    }
}

TEST(TextSimilarity, LongTextsAreSimilarExactlyWhenTheirFullScoreSaysSo)
{
    // Around the threshold: 10% of a 600-character text is 60 edits. At 4,000 characters
    // the distance is first looked for in a narrower band that then widens.
    std::uint32_t seed = 5;
    int similar = 0;
    int different = 0;
    for (const auto& [length, edits] : std::vector<std::pair<std::size_t, int>>{
             {600, 0}, {600, 10}, {600, 40}, {600, 55}, {600, 60}, {600, 65}, {600, 70}, {600, 90}, {600, 200},
             {4000, 30}, {4000, 150}, {4000, 300}, {4000, 380}, {4000, 420}, {4000, 600}}) {
        for (int round = 0; round < 4; ++round) {
            const EditedPair pair = editedPair(seed++, length, edits, 12);
            const QString a = QString::fromStdString(pair.a);
            const QString b = QString::fromStdString(pair.b);
            const bool expected = TextSimilarityUtils::_computeSimilarityScore(a, b) >= TextSimilarityUtils::kSimilarThreshold;
            ASSERT_EQ(TextSimilarityUtils::isSimilar(a, b), expected) << length << " characters, " << edits << " edits";
            (expected ? similar : different) += 1;
        }
    }
    // Both answers came up, so the threshold was crossed.
    EXPECT_GT(similar, 0);
    EXPECT_GT(different, 0);
}

TEST(TextSimilarity, AChainIsSimilarWhenEachTextIsSimilarToTheNext)
{
    const QString base = QString::fromStdString(editedPair(3, 800, 0, 26).a);
    const QString near = QString::fromStdString(editedPair(3, 800, 10, 26).b);
    const QString nearer = QString::fromStdString(editedPair(3, 800, 4, 26).b);
    const QString other = QString::fromStdString(editedPair(99, 800, 0, 26).a);
    struct Case
    {
        std::vector<QString> texts;
        bool similar;
    };
    const Case cases[] = {
        {{}, true},
        {{base}, true},
        {{base, near}, true},
        {{base, near, nearer}, true},
        {{base, other, base}, false},
        {{base, near, other}, false},
        {{other, base, near}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextSimilarityUtils::isSimilarChain(c.texts), c.similar) << c.texts.size() << " texts";
        bool pairwise = true;
        for (std::size_t i = 1; i < c.texts.size(); ++i)
            pairwise = pairwise && TextSimilarityUtils::isSimilar(c.texts[i - 1], c.texts[i]);
        EXPECT_EQ(pairwise, c.similar) << c.texts.size() << " texts";
    }
}
