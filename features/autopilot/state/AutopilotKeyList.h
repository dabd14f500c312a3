#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

namespace pellum::autopilot {

//! \brief A list of keys for a view's repeater that keeps its delegates while the keys stay
//! the same: a new list that equals the one held changes nothing, so a rebuild of the page
//! does not make its cards anew.
class AutopilotKeyList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList keys READ keys WRITE setKeys NOTIFY keysChanged)
    Q_PROPERTY(int count READ count NOTIFY keysChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1 };

    explicit AutopilotKeyList(QObject* parent = nullptr);

    const QStringList& keys() const { return m_keys; }
    void setKeys(const QStringList& keys);
    int count() const { return int(m_keys.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void keysChanged();

private:
    QStringList m_keys;
};

} // namespace pellum::autopilot
