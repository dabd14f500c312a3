#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QVariantList>

namespace pellum::collection {

//! \brief The rows of the contact picker's list as a model that keeps its delegates: a
//! new list with the same contacts in the same order only changes the rows' data (a tick,
//! a rename), so the list keeps its scroll position and any open hover card; another
//! list resets the model. Each row is a map; its keys are the roles.
class ContactRowsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ContactRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! Takes \a rows (maps with at least "uid").
    void update(const QVariantList& rows);

private:
    QVariantList m_rows;
};

} // namespace pellum::collection
