#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>
#include <set>
#include <span>
#include <string>

namespace pellum::utils {

//! \brief Stateless measures of how alike two short texts are, each from 0 to 1.
//!
//! Every measure compares normalised texts: lower case, only ASCII letters, digits, "_"
//! and single spaces. Used to match a tool name a model invented against the known ones
//! and to notice a model repeating itself.
class TextSimilarityUtils
{
public:
    TextSimilarityUtils() = delete;

    //! 1 - edit distance / length of the longer normalised text.
    static double levenshteinSimilarity(QStringView a, QStringView b);
    //! Jaro similarity with the Winkler prefix bonus (prefix up to 4, factor 0.1).
    static double jaroWinklerSimilarity(QStringView a, QStringView b);
    //! Jaccard index of the trigram sets.
    static double ngramSimilarity(QStringView a, QStringView b);

    //! -1 when the trigram similarity is below 0.85; else Levenshtein similarity when the
    //! longer text as given has more than 30 characters, Jaro-Winkler otherwise.
    static double _computeSimilarityScore(QStringView a, QStringView b);
    //! True when the combined score is at least 0.9.
    static bool isSimilar(QStringView a, QStringView b);
    //! True when each text is similar to the next (isSimilar), each read once; true for
    //! fewer than two.
    static bool isSimilarChain(std::span<const QString> texts);

    static std::string _normalize(QStringView text);
    //! Every run of 3 characters of the normalised text, or the text itself when shorter.
    static std::set<std::string> _ngrams(QStringView text);
    //! The edit distance of two normalised texts when it is at most \a bound, else some
    //! number above \a bound.
    static std::size_t _editDistanceWithin(const std::string& a, const std::string& b, std::size_t bound);

    static constexpr double kTrigramGate = 0.85;
    static constexpr double kSimilarThreshold = 0.9;
    static constexpr int kLevenshteinAbove = 30;
};

} // namespace pellum::utils
