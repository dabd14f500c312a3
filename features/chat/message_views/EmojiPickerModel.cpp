/*
 * Flattens the emoji catalog into one list, m_rows, for a view that draws header rows and rows of
 * emojis. A changed column count or query runs rebuild(), which refills m_rows inside a model
 * reset and then emits layoutChangedByInput. Rows carry the number of their category bar entry,
 * which rowOfCategory() and categoryOfRow() use to translate between bar and grid. categories()
 * and rebuild() count entries alike: recents, when there are some, take 0 and push the first
 * catalog category to 1.
 */
#include "features/chat/message_views/EmojiPickerModel.h"

#include "features/chat/message_views/emoji/EmojiCatalog.h"
#include "features/chat/message_views/emoji/EmojiRecents.h"

namespace pellum::chatui {

namespace {

// The match is exact, and a name outside the table gets the generic "category" icon. The result
// points to a string literal, so it stays valid.
const char* emojiCategoryIcon(const QString& name)
{
    static const std::vector<std::pair<const char*, const char*>> icons{
        {"Smileys & Emotion", "emoji_emotions"}, {"People & Body", "emoji_people"}, {"Animals & Nature", "pets"},
        {"Food & Drink", "fastfood"},           {"Travel & Places", "directions_car"}, {"Activities", "sports_soccer"},
        {"Objects", "lightbulb"},               {"Symbols", "emoji_symbols"},       {"Flags", "flag"}};
    for (const auto& [category, icon] : icons)
        if (name == QLatin1String(category))
            return icon;
    return "category";
}

} // namespace

EmojiPickerModel::EmojiPickerModel(QObject* parent) : QAbstractListModel(parent), m_recents(EmojiRecents::load())
{
    // Reads m_recents, which the initialiser list has already loaded.
    rebuild();
}

int EmojiPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EmojiPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case RowKindRole: return row.header ? QStringLiteral("header") : QStringLiteral("emojis");
    case TitleRole: return row.title;
    case EmojisRole: return row.emojis;
    case TonesRole: return row.tones;
    case CategoryRole: return row.entry;
    default: return {};
    }
}

QHash<int, QByteArray> EmojiPickerModel::roleNames() const
{
    return {{RowKindRole, "rowKind"}, {TitleRole, "title"}, {EmojisRole, "emojis"}, {TonesRole, "tones"},
            {CategoryRole, "category"}};
}

void EmojiPickerModel::setColumns(int columns)
{
    // addSection() steps through the emojis by m_columns, so 0 would keep its loop from ever
    // advancing.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
}

void EmojiPickerModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

QVariantList EmojiPickerModel::categories() const
{
    QVariantList list;
    if (!m_recents.isEmpty())
        list << QVariantMap{{QStringLiteral("name"), QStringLiteral("Recent")}, {QStringLiteral("icon"), QStringLiteral("history")}};
    for (const auto& category : EmojiCatalog::shared().categories())
        list << QVariantMap{{QStringLiteral("name"), category.name},
                            {QStringLiteral("icon"), QString::fromLatin1(emojiCategoryIcon(category.name))}};
    return list;
}

int EmojiPickerModel::rowOfCategory(int entry) const
{
    // With headers present, the first match is the section's header row. Search rows carry entry
    // 0, so during a search other entries give -1.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entry == entry)
            return int(i);
    return -1;
}

int EmojiPickerModel::categoryOfRow(int row) const
{
    if (m_rows.empty())
        return 0;
    // A row outside the list is clamped, so -1 gives the first row's entry. The empty check above
    // keeps the upper bound from dropping below 0.
    return m_rows[std::size_t(std::clamp(row, 0, int(m_rows.size()) - 1))].entry;
}

QString EmojiPickerModel::choose(const QString& emoji)
{
    // The grid keeps its rows while the picker is open; the new order shows next time.
    m_recents = EmojiRecents::remember(emoji);
    emit recentsChanged();
    return emoji;
}

void EmojiPickerModel::addSection(const QString& title, const std::vector<QString>& emojis,
                                  const std::vector<QStringList>& tones, int entry, bool withHeader)
{
    if (withHeader)
        m_rows.push_back({true, title, {}, {}, entry});
    // Sixteen emojis in 7 columns become rows of 7, 7 and 2. tones is read at the same index, so
    // it must be at least as long as emojis.
    for (std::size_t i = 0; i < emojis.size(); i += std::size_t(m_columns)) {
        Row row{false, {}, {}, {}, entry};
        for (std::size_t j = i; j < std::min(emojis.size(), i + std::size_t(m_columns)); ++j) {
            row.emojis << emojis[j];
            // The whole QStringList goes in as one QVariant, so a row's tones stay matched to its
            // emojis by position.
            row.tones << tones[j];
        }
        m_rows.push_back(std::move(row));
    }
}

void EmojiPickerModel::rebuild()
{
    // Attached views must not see half-filled rows, so clearing and refilling stay between
    // beginResetModel() and endResetModel().
    beginResetModel();
    m_rows.clear();
    const auto& catalog = EmojiCatalog::shared();
    const auto section = [&catalog](const std::vector<int>& indexes, std::vector<QString>& emojis,
                                    std::vector<QStringList>& tones) {
        for (int i : indexes) {
            emojis.push_back(catalog.all()[std::size_t(i)].text);
            tones.push_back(catalog.all()[std::size_t(i)].skinTones);
        }
    };
    // A query of blanks counts as no query and shows the categories.
    if (!m_query.trimmed().isEmpty()) {
        std::vector<QString> emojis;
        std::vector<QStringList> tones;
        section(catalog.search(m_query), emojis, tones);
        addSection({}, emojis, tones, 0, false);
    } else {
        int entry = 0;
        if (!m_recents.isEmpty()) {
            std::vector<QString> emojis(m_recents.begin(), m_recents.end());
            // Recents are bare text here, so empty tone lists of equal length keep addSection()'s
            // indexing valid.
            addSection(QStringLiteral("Recent"), emojis, std::vector<QStringList>(emojis.size()), entry++, true);
        }
        for (const auto& category : catalog.categories()) {
            std::vector<QString> emojis;
            std::vector<QStringList> tones;
            section(category.emojis, emojis, tones);
            addSection(category.name, emojis, tones, entry++, true);
        }
    }
    endResetModel();
    emit layoutChangedByInput();
}

} // namespace pellum::chatui
