#pragma once

#include "features/chat/controllers/ChatFeatureEnvironment.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::chatui {

//! \brief A plain list of the visible rooms' names and ids that holds the chat list's place
//! in the chat home, with the start state the home reads: started, failed, accounts. One
//! that QML makes takes the chat screens' environment from its engine when it starts.
class ChatRoomNamesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY stateChanged)

public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, UnreadRole };

    using Ports = ChatFeatureEnvironment;

    explicit ChatRoomNamesModel(QObject* parent = nullptr);
    ~ChatRoomNamesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool initialized() const { return m_initialized; }
    bool failed() const { return m_failed; }
    int accountCount() const { return m_accountCount; }

    //! Starts the chat service and reads the rooms; again after a failure.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();

signals:
    void stateChanged();

private:
    const ChatFeatureEnvironment& environment();
    //! Reads the number of linked accounts again, for an account linked or removed.
    void recountAccounts();

    ChatFeatureEnvironment m_environment;
    bool m_environmentFromEngine = false;
    bool m_watchingAccounts = false;
    struct Row
    {
        QString id;
        QString name;
        qint64 unread = 0;
    };
    std::vector<Row> m_rows;
    bool m_initialized = false;
    bool m_failed = false;
    int m_accountCount = -1;
};

} // namespace pellum::chatui
