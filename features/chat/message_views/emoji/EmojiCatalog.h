#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellum::chatui {

//! \brief The emojis a person can pick, by category in the order of the Unicode emoji test
//! file, with their English names and search keywords. Read once from the generated table.
class EmojiCatalog
{
public:
    struct Emoji
    {
        QString text;
        QString name;
        QStringList keywords;
        //! The five one-tone forms, light to dark; empty for emojis without skin tones.
        QStringList skinTones;
    };
    struct Category
    {
        QString name;
        std::vector<int> emojis; //!< indexes into all()
    };

    //! The catalogue of the table built into the program.
    static const EmojiCatalog& shared();
    //! The catalogue of a table in the generated format.
    static EmojiCatalog parse(const QString& table);

    const std::vector<Emoji>& all() const { return m_emojis; }
    const std::vector<Category>& categories() const { return m_categories; }
    //! The emoji whose text is \a text, a base or one of its toned forms, ignoring emoji
    //! variation selectors; -1 when none.
    int indexOf(const QString& text) const;
    //! The emojis whose name or a keyword contains \a query (case-insensitive, trimmed):
    //! first those named so, then those with that keyword (shortest name first), then those
    //! with a word starting with it, then the rest, in table order. An empty query finds
    //! nothing.
    std::vector<int> search(const QString& query) const;

private:
    std::vector<Emoji> m_emojis;
    std::vector<Category> m_categories;
};

} // namespace pellum::chatui
