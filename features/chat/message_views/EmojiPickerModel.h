#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::chatui {

//! \brief The emoji picker's grid as rows of `columns` cells: a header row then the emoji
//! rows of each category (the recent emojis first, when there are any), or only the rows of
//! the search results while a query is set.
class EmojiPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY layoutChangedByInput)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY layoutChangedByInput)
    Q_PROPERTY(QStringList recents READ recents NOTIFY recentsChanged)
    //! The category bar: {name, icon} each, the recent emojis' entry first when shown.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY layoutChangedByInput)

public:
    enum Role { RowKindRole = Qt::UserRole + 1, TitleRole, EmojisRole, TonesRole, CategoryRole };

    explicit EmojiPickerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int columns() const { return m_columns; }
    void setColumns(int columns);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QStringList recents() const { return m_recents; }
    QVariantList categories() const;

    //! The first row of category bar entry \a entry; -1 when there is none.
    Q_INVOKABLE int rowOfCategory(int entry) const;
    //! The category bar entry that row \a row belongs to.
    Q_INVOKABLE int categoryOfRow(int row) const;
    //! Remembers \a emoji among the recent ones and gives it back.
    Q_INVOKABLE QString choose(const QString& emoji);

signals:
    void layoutChangedByInput();
    void recentsChanged();

private:
    struct Row
    {
        bool header = false;
        QString title;
        QStringList emojis;
        QVariantList tones;
        int entry = 0; //!< category bar entry
    };
    void rebuild();
    void addSection(const QString& title, const std::vector<QString>& emojis, const std::vector<QStringList>& tones,
                    int entry, bool withHeader);

    int m_columns = 7;
    QString m_query;
    QStringList m_recents;
    std::vector<Row> m_rows;
};

} // namespace pellum::chatui
