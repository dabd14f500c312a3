/*
 * Holds the emoji table in memory and answers lookups and searches on it. parse() turns
 * tab-separated lines into one flat list of emojis plus categories that refer to it by index, and
 * indexOf() and search() return indexes into the same list. Those indexes stay valid because
 * shared() builds its catalog once, on first use, and hands it out as const.
 */
#include "features/chat/message_views/emoji/EmojiCatalog.h"

#include "features/chat/message_views/emoji/EmojiTable.h"

#include <algorithm>

namespace pellum::chatui {

namespace {

// U+FE0F only asks for the colourful form of a character, so the same emoji may come with or
// without it; both sides of a comparison must be stripped.
QString withoutVariationSelectors(QString text)
{
    return text.remove(QChar(0xFE0F));
}

//! 0: the name is the query; 1: a keyword is; 2: a word of the name or a keyword starts
//! with it; 3: one contains it; 4: no match.
int emojiSearchRank(const EmojiCatalog::Emoji& emoji, const QString& query)
{
    const auto partRank = [&query](const QString& text) {
        const QString lower = text.toLower();
        const qsizetype at = lower.indexOf(query);
        if (at < 0)
            return 4;
        // A word starts at the beginning or after anything but a letter or digit: "heart" in
        // "smiling cat with heart-eyes" ranks 2, "art" in "heart" ranks 3.
        return at == 0 || !lower.at(at - 1).isLetterOrNumber() ? 2 : 3;
    };
    if (emoji.name.toLower() == query)
        return 0;
    int best = partRank(emoji.name);
    for (const auto& keyword : emoji.keywords)
        best = std::min(best, keyword.toLower() == query ? 1 : partRank(keyword));
    return best;
}

} // namespace

const EmojiCatalog& EmojiCatalog::shared()
{
    static const EmojiCatalog catalog = [] {
        QStringList lines;
        lines.reserve(kEmojiTableLineCount);
        for (int i = 0; i < kEmojiTableLineCount; ++i)
            lines << QString::fromUtf8(kEmojiTableLines[i]);
        return parse(lines.join(u'\n'));
    }();
    return catalog;
}

EmojiCatalog EmojiCatalog::parse(const QString& table)
{
    EmojiCatalog catalog;
    const auto lines = table.split(u'\n', Qt::SkipEmptyParts);
    for (const auto& line : lines) {
        // Empty fields are kept here, so an emoji without keywords still has its skin tones in the
        // fifth field.
        const auto fields = line.split(u'\t');
        if (fields.size() >= 2 && fields[0] == QLatin1String("G")) {
            catalog.m_categories.push_back({fields[1], {}});
        } else if (fields.size() >= 5 && fields[0] == QLatin1String("E") && !catalog.m_categories.empty()) {
            Emoji emoji{fields[1], fields[2], fields[3].split(u'|', Qt::SkipEmptyParts),
                        fields[4].split(u' ', Qt::SkipEmptyParts)};
            // Leaves an emoji with either all five tones or none, so no reader meets a partial
            // set.
            if (emoji.skinTones.size() != 5)
                emoji.skinTones.clear();
            // The index is the list's size before the emoji is added, so this line must stay ahead
            // of the push_back below.
            catalog.m_categories.back().emojis.push_back(int(catalog.m_emojis.size()));
            catalog.m_emojis.push_back(std::move(emoji));
        }
    }
    return catalog;
}

int EmojiCatalog::indexOf(const QString& text) const
{
    const QString key = withoutVariationSelectors(text);
    for (std::size_t i = 0; i < m_emojis.size(); ++i) {
        if (withoutVariationSelectors(m_emojis[i].text) == key)
            return int(i);
        // A skin tone variant leads to the index of its base emoji.
        for (const auto& tone : m_emojis[i].skinTones)
            if (withoutVariationSelectors(tone) == key)
                return int(i);
    }
    return -1;
}

std::vector<int> EmojiCatalog::search(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    std::vector<int> ranked[4];
    for (std::size_t i = 0; i < m_emojis.size(); ++i) {
        const int rank = emojiSearchRank(m_emojis[i], q);
        // Rank 4 means no match and would lie outside the four buckets.
        if (rank < 4)
            ranked[rank].push_back(int(i));
    }
    // Among the exact matches the shortest names are the plainest ("red heart" before
    // "smiling cat with heart-eyes").
    const auto byNameLength = [this](int a, int b) {
        return m_emojis[std::size_t(a)].name.size() < m_emojis[std::size_t(b)].name.size();
    };
    // Only rank 1, the exact keyword matches, is reordered. The sort is stable, so names of equal
    // length keep their table order, as do the other buckets.
    std::stable_sort(ranked[1].begin(), ranked[1].end(), byNameLength);
    std::vector<int> found;
    for (const auto& bucket : ranked)
        found.insert(found.end(), bucket.begin(), bucket.end());
    return found;
}

} // namespace pellum::chatui
