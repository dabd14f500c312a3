#pragma once

#include "core/ui/PendingTimer.h"
#include "features/collection/create/CreateCollectionFormState.h"
#include "features/collection/settings/SettingsPageBase.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {

class CollectionSettingsController;
class FileSchemaField;

//! \brief The configuration of one schema field of a stored collection, a new one (stored
//! only when the user adds it) or an existing one (every valid change stored 500 ms after
//! it, and when the page goes).
//!
//! The field comes from the settings navigator's entry at `stepIndex`; every change is kept
//! there as the entry's draft, so a rebuilt page shows the unsaved state. Given a `form`
//! instead (draft mode), the field is the create form's field in hand: a field already in
//! the form takes every valid change at once and stays on the page until the form goes back,
//! a new one joins the form with the add button; nothing is stored. A change goes
//! through `changeField`, which asks first when an existing file field would leave stored
//! files that no longer fit (`fileQuestionAsked`, answered by `answerFileQuestion`). A name
//! must be non-blank and free among the collection's other fields (trimmed, in any case),
//! a description non-blank; an invalid field is never stored.
class FieldConfigPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/settings/CollectionSettingsController.h")
    Q_PROPERTY(pellum::collection::CollectionSettingsController* controller READ controller WRITE setController
                   NOTIFY inputsChanged)
    Q_PROPERTY(int stepIndex READ stepIndex WRITE setStepIndex NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::CreateCollectionFormState* form READ form WRITE setForm NOTIFY inputsChanged)
    Q_PROPERTY(bool draft READ draft NOTIFY inputsChanged)
    Q_PROPERTY(bool started READ started NOTIFY fieldChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY fieldChanged)
    //! The working copy's settings, as the kind's editor shows them.
    Q_PROPERTY(int kind READ kind NOTIFY fieldChanged)
    Q_PROPERTY(QString variant READ variant NOTIFY fieldChanged)
    Q_PROPERTY(QString fieldUid READ fieldUid NOTIFY fieldChanged)
    //! The kind's glyph and the type row's text ("Text", "Date and Time", ...).
    Q_PROPERTY(QString kindIcon READ kindIcon NOTIFY fieldChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY fieldChanged)
    Q_PROPERTY(QString name READ name NOTIFY fieldChanged)
    Q_PROPERTY(QString description READ description NOTIFY fieldChanged)
    Q_PROPERTY(QString affix READ affix NOTIFY fieldChanged)
    Q_PROPERTY(bool datetime READ datetime NOTIFY fieldChanged)
    Q_PROPERTY(QStringList domains READ domains NOTIFY fieldChanged)
    //! One map per option: uid, label, value, colour (a name of the twelve, or empty).
    Q_PROPERTY(QVariantList options READ options NOTIFY fieldChanged)
    Q_PROPERTY(bool several READ several NOTIFY fieldChanged)
    //! The file kind's name ("image", "video", "audio", "document", "other").
    Q_PROPERTY(QString fileType READ fileType NOTIFY fieldChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY fieldChanged)
    Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY fieldChanged)
    Q_PROPERTY(bool errorsShown READ errorsShown NOTIFY fieldChanged)
    Q_PROPERTY(bool savePending READ savePending NOTIFY fieldChanged)
    //! The footer: the unique row (kinds that may be unique), the fill row (existing
    //! fields of kinds chat reads may fill), the primary line or row.
    Q_PROPERTY(bool canBeUnique READ canBeUnique NOTIFY fieldChanged)
    Q_PROPERTY(bool unique READ unique NOTIFY fieldChanged)
    Q_PROPERTY(bool canFill READ canFill NOTIFY fieldChanged)
    Q_PROPERTY(bool isPrimary READ isPrimary NOTIFY fieldChanged)

public:
    static constexpr int kSaveDelayMs = 500;

    explicit FieldConfigPageState(QObject* parent = nullptr);
    ~FieldConfigPageState() override;

    CollectionSettingsController* controller() const { return m_controller; }
    void setController(CollectionSettingsController* controller);
    int stepIndex() const { return m_stepIndex; }
    void setStepIndex(int index);
    CreateCollectionFormState* form() const { return m_form; }
    void setForm(CreateCollectionFormState* form);
    //! The create form's field: handed back to the form, never stored, never copied or
    //! deleted here, never filled from chats.
    bool draft() const { return bool(m_form); }

    bool started() const { return bool(m_field); }
    bool isCreating() const { return m_creating; }
    const SchemaFieldPtr& field() const { return m_field; }
    int kind() const;
    QString variant() const;
    QString fieldUid() const;
    QString kindIcon() const;
    QString typeText() const;
    QString name() const;
    QString description() const;
    QString affix() const;
    bool datetime() const;
    QStringList domains() const;
    QVariantList options() const;
    bool several() const;
    QString fileType() const;
    QString nameError() const;
    QString descriptionError() const;
    bool errorsShown() const { return m_errorsShown; }
    bool savePending() const { return m_savePending; }
    bool canBeUnique() const;
    bool unique() const;
    bool canFill() const;
    bool isPrimary() const;
    //! Valid name and non-blank description.
    bool canSave() const;
    //! The fields whose names this one must not repeat: the open collection's, or in draft
    //! mode the create form's.
    std::vector<SchemaFieldPtr> existingFields() const;

    //! Every edit of the kind's editor and the footer's unique switch lands here.
    void changeField(SchemaFieldPtr changed);

    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE void setDescription(const QString& description);
    Q_INVOKABLE void setUnique(bool unique);
    //! A new number's suffix or a new price's prefix.
    Q_INVOKABLE void setAffix(const QString& affix);
    Q_INVOKABLE void setDatetime(bool datetime);
    Q_INVOKABLE void setDomains(const QStringList& domains);
    //! The option editor closed with \a text and \a colour: adds an option (\a editing
    //! -1) or changes the one at \a editing; a blank text changes nothing.
    Q_INVOKABLE void saveOption(int editing, const QString& text, const QString& colour);
    Q_INVOKABLE void deleteOption(int index);
    //! Moves the option at \a from to \a to (counted once it has been taken out).
    Q_INVOKABLE void moveOption(int from, int to);
    //! The colour an option editor opens with, for the option at \a index (or a new one
    //! there).
    Q_INVOKABLE QString optionColour(int index) const;
    Q_INVOKABLE void setSeveral(bool several);
    Q_INVOKABLE void setFileType(const QString& type);

    //! The add button of a new field: shows the errors and adds it when it is valid. In draft
    //! mode the save button of a field already in the form: it is handed back and the form
    //! goes back, when it is valid.
    Q_INVOKABLE void add();
    //! The new field is left unsaved.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void setAsPrimary();
    //! Stores a copy under the next free numbered name and goes back.
    Q_INVOKABLE void duplicate();
    //! The delete confirmation's answer: yes deletes the field and goes back.
    Q_INVOKABLE void answerDelete(bool yes);
    //! The file question's answer: 0 cancel (the change is dropped), 1 trim (the change is
    //! stored at once and the misfit files are cut), 2 keep (stored files stay).
    Q_INVOKABLE void answerFileQuestion(int answer);
    //! Counts the records the field could be filled in from chats and asks
    //! (`fillAsked`), or tells there is nothing to fill.
    Q_INVOKABLE void offerFill();
    Q_INVOKABLE void answerFill(bool yes);
    //! The questions' texts for \a records records of the field named \a name.
    Q_INVOKABLE QString fileQuestionText(int records, const QString& name) const;
    Q_INVOKABLE QString fillQuestionText(int records, const QString& name) const;
    //! The page goes: a pending valid change of an existing field is saved at once.
    Q_INVOKABLE void leave();

signals:
    void fieldChanged();
    //! An existing file field's change would leave \a records records with files that no
    //! longer fit.
    void fileQuestionAsked(int records, const QString& fieldName);
    void fillAsked(int records, const QString& fieldName);

private:
    void inputsGiven() override;
    void inputsLeaving() override;
    void start();
    void applyChange(SchemaFieldPtr changed);
    void askAboutFiles(std::shared_ptr<const FileSchemaField> changed);
    void save(SchemaFieldPtr field, bool reportFailure);
    void addNew(SchemaFieldPtr field);
    void storeExisting(SchemaFieldPtr field, bool reportFailure);
    void goBack();
    //! The collection \a uid as the collection service holds it now (the open one without
    //! the service's list).
    std::optional<Collection> storedCollection(const QString& uid) const;
    //! The field's event: its collection, type, and the collection's field count and age;
    //! never the field's name, which is the user's own words.
    void track(analytics::AnalyticsEvent event, const SchemaField& field, const Collection* collection) const;
    void showInfo(const QString& key) const;
    //! The one or other form of a counted text, the count in its "{}".
    QString countedText(const QString& key, int count) const;

    QPointer<CollectionSettingsController> m_controller;
    QPointer<CreateCollectionFormState> m_form;
    int m_stepIndex = -1;
    bool m_left = false;
    bool m_creating = false;
    bool m_errorsShown = false;
    bool m_savePending = false;
    bool m_adding = false;
    SchemaFieldPtr m_field;
    std::optional<QString> m_pendingPrimary;
    //! The file field as the user confirmed it with trim, and the records to trim.
    std::shared_ptr<const FileSchemaField> m_trimField;
    QSet<QString> m_trimRecords;
    //! The change waiting for the file question's answer, and the records it concerns.
    std::shared_ptr<const FileSchemaField> m_asked;
    QSet<QString> m_askedRecords;
    std::optional<Collection> m_fillCollection;
    ui::PendingTimer m_timer;
};

} // namespace pellum::collection
