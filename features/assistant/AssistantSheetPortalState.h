#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::assistant {

//! \brief Whether a page's assistant sheet shows: the page owns the assistant page of the
//! app's location, and on the narrow shell, while the assistant is shown, its chat lies
//! over the page as a sheet.
//!
//! The page owned is the chat of `roomId`, one collection with exactly one open record (or
//! none), or with neither id the collections page. Locations outside "/home/" keep the last
//! answer.
class AssistantSheetPortalState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY changed)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY changed)
    Q_PROPERTY(QString collectionId READ collectionId WRITE setCollectionId NOTIFY changed)
    Q_PROPERTY(QString recordId READ recordId WRITE setRecordId NOTIFY changed)
    Q_PROPERTY(bool narrow READ narrow WRITE setNarrow NOTIFY changed)
    Q_PROPERTY(bool assistantVisible READ assistantVisible WRITE setAssistantVisible NOTIFY changed)
    Q_PROPERTY(bool owns READ owns NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool sheetShown READ sheetShown NOTIFY changed)

public:
    explicit AssistantSheetPortalState(QObject* parent = nullptr) : QObject(parent) {}

    QString location() const { return m_location; }
    void setLocation(const QString& location);
    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& id);
    QString collectionId() const { return m_collectionId; }
    void setCollectionId(const QString& id);
    QString recordId() const { return m_recordId; }
    void setRecordId(const QString& id);
    bool narrow() const { return m_narrow; }
    void setNarrow(bool narrow);
    bool assistantVisible() const { return m_assistantVisible; }
    void setAssistantVisible(bool visible);

    //! The assistant page of the last location under "/home/" is this page's own.
    bool owns() const { return m_owns; }
    //! On the narrow shell with its own page: the assistant, when shown, is this sheet.
    bool active() const { return m_narrow && m_owns; }
    bool sheetShown() const { return active() && m_assistantVisible; }

signals:
    void changed();

private:
    void evaluate();

    QString m_location;
    //! The last location under "/home/", which decides what is owned.
    QString m_homeLocation;
    QString m_roomId;
    QString m_collectionId;
    QString m_recordId;
    bool m_narrow = false;
    bool m_assistantVisible = false;
    bool m_owns = false;
};

} // namespace pellum::assistant
