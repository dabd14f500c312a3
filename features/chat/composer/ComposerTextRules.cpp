/*
 * Keeps mention ranges in step with the composer's text by comparing the text before and after an
 * edit. The common prefix and suffix bound the changed stretch; from them a one-character deletion
 * can take its whole mention along, and ranges can be dropped or moved after edits in general. The
 * query search uses the same ranges to leave finished mentions alone.
 */
#include "features/chat/composer/ComposerTextRules.h"

#include <algorithm>

namespace pellum::chatui::ComposerTextRules {

namespace {

int commonPrefix(const QString& a, const QString& b)
{
    const int n = int(std::min(a.size(), b.size()));
    int p = 0;
    while (p < n && a[p] == b[p])
        ++p;
    return p;
}

// The prefix is taken off the limit so that both stretches cannot claim the same character: from
// "aa" to "a" the prefix is 1 and the suffix 0.
int commonSuffix(const QString& a, const QString& b, int prefix)
{
    const int limit = int(std::min(a.size(), b.size())) - prefix;
    int s = 0;
    while (s < limit && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    return s;
}

bool readsAsMention(const QString& text, const ComposerMention& m)
{
    return m.start >= 0 && m.end <= text.size() && m.start < m.end
        && QStringView(text).mid(m.start, m.end - m.start) == QString(QLatin1Char('@') + m.displayName);
}

} // namespace

std::optional<MentionDeletion> wholeMentionDeletion(const QString& before, const QString& after,
                                                    const std::vector<ComposerMention>& mentions)
{
    if (mentions.empty() || before == after)
        return std::nullopt;
    const int p = commonPrefix(before, after);
    const int s = commonSuffix(before, after, p);
    // The second test refuses an edit that ends one character shorter but also replaced text. "Hi
    // @Ann!" to "Hi @An!" gives p = 6 and s = 1, and 8 = 6 + 1 + 1, so the mention at 3 to 7 is
    // hit and "Hi !" remains with the caret at 3.
    if (before.size() != after.size() + 1 || before.size() != p + s + 1)
        return std::nullopt;
    const auto hit = std::find_if(mentions.begin(), mentions.end(),
                                  [p](const ComposerMention& m) { return m.start <= p && p < m.end; });
    if (hit == mentions.end())
        return std::nullopt;
    const ComposerMention removed = *hit;
    const int length = removed.end - removed.start;
    MentionDeletion out;
    out.text = before.left(removed.start) + before.mid(removed.end);
    out.caret = removed.start;
    for (auto it = mentions.begin(); it != mentions.end(); ++it) {
        if (it == hit)
            continue;
        ComposerMention m = *it;
        // Once 3 to 7 is removed, a mention at 8 to 12 moves to 4 to 8.
        if (m.start >= removed.end) {
            m.start -= length;
            m.end -= length;
        }
        out.mentions.push_back(m);
    }
    return out;
}

std::vector<ComposerMention> reanchor(const QString& before, const QString& after,
                                      const std::vector<ComposerMention>& mentions)
{
    const int p = commonPrefix(before, after);
    const int s = commonSuffix(before, after, p);
    const int delta = int(after.size() - before.size());
    std::vector<ComposerMention> out;
    for (ComposerMention m : mentions) {
        // A mention that ends within the common prefix keeps its place, so typing right after it
        // does no harm. Otherwise it must start in the common suffix to survive: "x" put before
        // "@Bo" gives p = 0 and s = 3, and 0 to 3 becomes 1 to 4.
        if (p < m.end) {
            if (m.start < before.size() - s)
                continue;
            m.start += delta;
            m.end += delta;
        }
        if (readsAsMention(after, m))
            out.push_back(m);
    }
    return out;
}

std::optional<MentionQuery> mentionQuery(const QString& text, int selectionStart, int selectionEnd,
                                         const std::vector<ComposerMention>& mentions)
{
    const int c = selectionStart;
    if (selectionStart != selectionEnd || c < 0 || c > text.size())
        return std::nullopt;
    // The search starts left of the caret, so an "@" just after it does not count. At caret 0 the
    // start is held at 0, because a negative one would count from the text's end; the next test
    // then refuses that case.
    const int a = int(text.lastIndexOf(QLatin1Char('@'), c - 1 >= 0 ? c - 1 : 0));
    if (c == 0 || a < 0)
        return std::nullopt;
    if (std::any_of(mentions.begin(), mentions.end(), [a](const ComposerMention& m) { return m.start <= a && a < m.end; }))
        return std::nullopt;
    // An "@" inside a word, as in "name@host", opens no query.
    if (a > 0 && !text[a - 1].isSpace())
        return std::nullopt;
    // For "Hi @An" with the caret at 6, a is 3 and the query "An"; right after the "@" the query
    // is empty but still valid.
    const QString typed = text.mid(a + 1, c - a - 1);
    if (std::any_of(typed.begin(), typed.end(), [](QChar ch) { return ch.isSpace(); }))
        return std::nullopt;
    return MentionQuery{a, typed};
}

// Nothing is dropped here: a mention that began in the lost front comes out with a negative start.
std::vector<ComposerMention> shifted(const std::vector<ComposerMention>& mentions, int by)
{
    std::vector<ComposerMention> out = mentions;
    for (auto& m : out) {
        m.start -= by;
        m.end -= by;
    }
    return out;
}

} // namespace pellum::chatui::ComposerTextRules
