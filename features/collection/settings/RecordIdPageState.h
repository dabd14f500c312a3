#pragma once

#include "core/ui/PendingTimer.h"
#include "features/collection/settings/SettingsPageBase.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief The record ID page of a collection's settings: the prefix in front of the record
//! numbers, and the record ID as the collection's primary field.
//!
//! A prefix is stored trimmed 500 ms after the last keystroke and when the page goes; a
//! blank one is never stored. It counts as saved once the store took it; a failed save
//! shows "common.error_occurred" and goes again at the next change or when the page goes.
//! A prefix changed elsewhere replaces the input only while it is unfocused and holds no
//! unsaved edit.
class RecordIdPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString prefix READ prefix NOTIFY prefixReplaced)
    //! The collection has no primary field, so the record ID is it.
    Q_PROPERTY(bool recordIdIsPrimary READ recordIdIsPrimary NOTIFY primaryChanged)

public:
    static constexpr int kSaveDelayMs = 500;

    explicit RecordIdPageState(QObject* parent = nullptr);
    ~RecordIdPageState() override;

    const QString& prefix() const { return m_prefix; }
    bool recordIdIsPrimary() const;

    Q_INVOKABLE void editPrefix(const QString& text);
    Q_INVOKABLE void setFocused(bool focused);
    //! Stores the collection with no primary field.
    Q_INVOKABLE void setAsPrimary();
    //! The page goes: a pending valid prefix is saved at once.
    Q_INVOKABLE void leave();

signals:
    void prefixReplaced();
    void primaryChanged();

private:
    void inputsLeaving() override;
    void inputsGiven() override;
    void save();
    void onCollectionChanged();

    bool m_started = false;
    bool m_left = false;
    bool m_focused = false;
    QString m_prefix;
    TrackedText m_saved;
    ui::PendingTimer m_timer;
    QMetaObject::Connection m_collectionWatch;
};

} // namespace pellum::collection
