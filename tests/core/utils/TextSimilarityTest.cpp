#include "core/utils/TextSimilarityUtils.h"

#include <gtest/gtest.h>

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
