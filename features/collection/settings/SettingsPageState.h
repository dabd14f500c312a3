#pragma once

#include "features/collection/settings/SettingsPageBase.h"
#include "core/ui/PendingTimer.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {


//! \brief The root page of a collection's settings: the collection's name and description,
//! saved without a save button, the values its entries show, and the deletion.
//!
//! An edit is saved 500 ms after the last keystroke (on the application clock), at once
//! when its input loses the focus, and when the page goes (`leave`). Texts are stored
//! trimmed; an empty one is never stored and shows its error. A text counts as saved only
//! once the store took it: a failed save shows "common.error_occurred" and the text goes
//! again at the next change or focus loss. A change of the collection made elsewhere
//! replaces an input only while it is unfocused and holds no unsaved edit.
class SettingsPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY nameReplaced)
    Q_PROPERTY(QString description READ description NOTIFY descriptionReplaced)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY errorsChanged)
    //! "Table" or "Gallery".
    Q_PROPERTY(QString layoutLabel READ layoutLabel NOTIFY entriesChanged)
    //! The schema fields plus the five built-in ones.
    Q_PROPERTY(int fieldsCount READ fieldsCount NOTIFY entriesChanged)
    Q_PROPERTY(QString visibilityTitle READ visibilityTitle NOTIFY entriesChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY entriesChanged)
    //! Only with at least one schema field.
    Q_PROPERTY(bool showExport READ showExport NOTIFY entriesChanged)
    Q_PROPERTY(bool autopilotOn READ autopilotOn NOTIFY entriesChanged)

public:
    static constexpr int kSaveDelayMs = 500;

    explicit SettingsPageState(QObject* parent = nullptr);
    ~SettingsPageState() override;

    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    const QString& nameError() const { return m_nameError; }
    const QString& descriptionError() const { return m_descriptionError; }
    QString layoutLabel() const;
    int fieldsCount() const;
    QString visibilityTitle() const;
    int visibleCount() const;
    bool showExport() const;
    bool autopilotOn() const;
    const QString& lastSavedName() const { return m_savedName; }
    const QString& lastSavedDescription() const { return m_savedDescription; }

    //! Every keystroke of an input: validates and starts its save timer again.
    Q_INVOKABLE void editName(const QString& text);
    Q_INVOKABLE void editDescription(const QString& text);
    //! A change of an input's focus; losing it saves at once.
    Q_INVOKABLE void setNameFocused(bool focused);
    Q_INVOKABLE void setDescriptionFocused(bool focused);
    //! The page goes: the timers stop and a valid edit is saved once more.
    Q_INVOKABLE void leave();
    //! The delete dialog's answer (true, false, or undefined when it was dismissed): yes
    //! closes the panel (`closeRequested`), goes to the collection list and deletes.
    Q_INVOKABLE void answerDelete(const QVariant& answer);

signals:
    //! The state put a new text into an input (the view moves the cursor to its end).
    void nameReplaced();
    void descriptionReplaced();
    void errorsChanged();
    void entriesChanged();
    void closeRequested();

private:
    void inputsGiven() override;
    void inputsLeaving() override;
    void validate();
    void save();
    void onCollectionChanged();

    bool m_started = false;
    bool m_left = false;
    QString m_name;
    QString m_description;
    QString m_savedName;
    QString m_savedDescription;
    //! The texts of the save on its way, so that a second trigger does not send them again.
    std::optional<QString> m_sendingName;
    std::optional<QString> m_sendingDescription;
    QString m_nameError;
    QString m_descriptionError;
    bool m_nameFocused = false;
    bool m_descriptionFocused = false;
    ui::PendingTimer m_nameTimer;
    ui::PendingTimer m_descriptionTimer;
    QMetaObject::Connection m_collectionWatch;
    QMetaObject::Connection m_layoutWatch;
    QMetaObject::Connection m_tableWatch;
    QMetaObject::Connection m_galleryWatch;
    std::function<void()> m_stopAutopilotWatch;
};

} // namespace pellum::collection
