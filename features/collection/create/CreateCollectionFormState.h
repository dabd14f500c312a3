#pragma once

#include "features/collection/create/CreateCollectionPorts.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/models/MediaPolicy.h"

#include "features/collection/state/CollectionFeatureHost.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::analytics {
class AnalyticsFlow;
}

namespace pellum::collection {

//! \brief One row of the form's field list as QML draws it.
class CollectionFieldRow
{
    Q_GADGET
    QML_VALUE_TYPE(collectionFieldRow)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString typeLabel MEMBER typeLabel CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool system MEMBER system CONSTANT)
    Q_PROPERTY(bool primary MEMBER primary CONSTANT)

public:
    QString key;
    QString label;
    QString typeLabel;
    QString description;
    QString icon;
    bool system = false;
    bool primary = false;
};

//! \brief One entry of the field-type picker as QML draws it.
class FieldKindEntry
{
    Q_GADGET
    QML_VALUE_TYPE(fieldKindEntry)
    Q_PROPERTY(int kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString variant MEMBER variant CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)

public:
    int kind = 0;
    QString variant;
    QString label;
    QString icon;
};

//! The picker's entries whose label (by \a text) holds \a search, untrimmed and in any case
//! (all for an empty one), as `FieldKindEntry` values.
QVariantList fieldKindEntries(const QString& search, const std::function<QString(QString key)>& text);
//! A new field of \a kind picked with \a variant ("email" and "url" text fields check
//! their values as "mail:" and "url:") for \a collectionUid at position \a index.
SchemaFieldPtr newPickedField(collection::FieldType kind, const QString& variant, const QString& collectionUid,
                              int index);


//! \brief The create-collection form's state: its steps (name, build method, fields,
//! field-type picker, field configuration in draft mode), the draft collection with its
//! fields, description, media policy and primary field, the submission and its analytics.
//!
//! Going back to the name step and continuing again renames the draft and keeps its uid,
//! so fields made earlier still belong to it. Collection and field writes upsert by uid,
//! so pressing create again after a failure makes one collection, not a second one.
class CreateCollectionFormState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString entryPoint READ entryPoint WRITE setEntryPoint NOTIFY hostChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stepChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(QString draftName READ draftName NOTIFY draftChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY draftChanged)
    Q_PROPERTY(QVariantList fieldRows READ fieldRows NOTIFY draftChanged)
    Q_PROPERTY(int fieldCount READ fieldCount NOTIFY draftChanged)
    Q_PROPERTY(bool showErrors READ showErrors NOTIFY draftChanged)
    Q_PROPERTY(bool readImages READ readImages WRITE setReadImages NOTIFY draftChanged)
    Q_PROPERTY(bool readVoiceNotes READ readVoiceNotes WRITE setReadVoiceNotes NOTIFY draftChanged)
    Q_PROPERTY(bool readDocuments READ readDocuments WRITE setReadDocuments NOTIFY draftChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString submitError READ submitError NOTIFY submittingChanged)
    Q_PROPERTY(QString fieldSearch READ fieldSearch WRITE setFieldSearch NOTIFY fieldSearchChanged)
    Q_PROPERTY(QVariantList fieldKinds READ fieldKinds NOTIFY fieldSearchChanged)
    Q_PROPERTY(QString editingName READ editingName NOTIFY editingChanged)
    Q_PROPERTY(QString editingDescription READ editingDescription NOTIFY editingChanged)
    Q_PROPERTY(bool editingPrimary READ editingPrimary NOTIFY editingChanged)
    Q_PROPERTY(QString fieldNameError READ fieldNameError NOTIFY editingChanged)
    Q_PROPERTY(QString fieldDescriptionError READ fieldDescriptionError NOTIFY editingChanged)

public:
    enum Step { CreateStep, BuildMethodStep, FieldViewStep, FieldPickerStep, FieldCreationStep };
    Q_ENUM(Step)

    static constexpr const char* kNoOrganisation = "No organisation selected";

    explicit CreateCollectionFormState(QObject* parent = nullptr);
    //! ArgumentError when a required port is unset.
    CreateCollectionFormState(CreateCollectionPorts ports, QString entryPoint, QObject* parent = nullptr);
    //! Cancels the analytics flow with "ai_option_tapped" and "field_count" unless it completed.
    ~CreateCollectionFormState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    const QString& entryPoint() const { return m_entryPoint; }
    void setEntryPoint(const QString& entryPoint);

    int step() const { return m_step; }
    QString stepName() const;
    QString title() const;
    bool canGoBack() const { return m_step != CreateStep; }
    const QString& nameError() const { return m_nameError; }
    QString draftName() const;
    const QString& description() const { return m_description; }
    void setDescription(const QString& description);
    QVariantList fieldRows() const;
    int fieldCount() const { return int(m_fields.size()); }
    const std::vector<collection::SchemaFieldPtr>& fields() const { return m_fields; }
    const std::optional<collection::Collection>& draft() const { return m_draft; }
    const std::optional<QString>& primaryField() const { return m_primary; }
    const collection::MediaPolicy& media() const { return m_media; }
    bool showErrors() const { return m_showErrors; }
    bool readImages() const { return m_media.image; }
    bool readVoiceNotes() const { return m_media.audio; }
    bool readDocuments() const { return m_media.pdf; }
    void setReadImages(bool on);
    void setReadVoiceNotes(bool on);
    void setReadDocuments(bool on);
    bool submitting() const { return m_submitting; }
    const QString& submitError() const { return m_submitError; }
    const QString& fieldSearch() const { return m_fieldSearch; }
    void setFieldSearch(const QString& text);
    QVariantList fieldKinds() const;
    const collection::SchemaFieldPtr& editing() const { return m_editing; }
    QString editingName() const;
    QString editingDescription() const;
    bool editingPrimary() const;
    const QString& fieldNameError() const { return m_fieldNameError; }
    const QString& fieldDescriptionError() const { return m_fieldDescriptionError; }

    //! The prefix of record references: the name's first two user-perceived characters
    //! in upper case (the whole name when shorter).
    static QString prefixOf(const QString& name);
    //! The assistant's prompt for a draft named \a name.
    static QString assistantPrompt(const QString& name);

    //! The name step's "continue": checks the name and makes (or renames) the draft.
    Q_INVOKABLE void submitName(const QString& name);
    Q_INVOKABLE void buildManually();
    //! Hands the draft to the assistant: closes the form, opens "/home/ai" and sends the prompt.
    Q_INVOKABLE void buildWithAssistant();
    Q_INVOKABLE void back();
    Q_INVOKABLE void addFields();
    //! The picker's answer: a kind (FieldType's order) and its variant.
    Q_INVOKABLE void pickKind(int kind, const QString& variant);
    Q_INVOKABLE void editField(const QString& uid);
    Q_INVOKABLE void deleteField(const QString& uid);
    //! The draft field page's save: a trimmed name no other draft field carries (without
    //! case) and a description are required; then the field is saved (replaced in place or
    //! appended), made primary when asked, and the form goes back to the field list.
    Q_INVOKABLE bool saveField(const QString& name, const QString& description, bool primary);
    //! The field configuration's hand-back: \a field replaces the form's field with its uid
    //! (or joins the form) and stays the field in hand; the step does not change.
    void keepField(collection::SchemaFieldPtr field);
    //! Makes the field \a uid the form's primary field.
    void setPrimaryField(const QString& uid);
    //! The field view's create button: shows the errors, and submits when the
    //! description and at least one field are there.
    Q_INVOKABLE void create();
    //! The submission itself; answers the created collection, none when it did not happen.
    Future<std::optional<collection::Collection>> submit();
    //! The close button or a dismissal.
    Q_INVOKABLE void dismiss();

signals:
    void hostChanged();
    void stepChanged();
    void nameErrorChanged();
    void draftChanged();
    void submittingChanged();
    void fieldSearchChanged();
    void editingChanged();
    //! The dialog is to close; \a createdUid is empty unless a collection was created.
    void closeRequested(const QString& createdUid);

private:
    void checkPorts() const;
    void setStep(Step step);
    void ensureFlow();
    QString text(const QString& key) const;
    void track(analytics::AnalyticsEvent event, const CreateCollectionPorts::Properties& properties) const;

    CollectionFeatureHost* m_host = nullptr;
    CreateCollectionPorts m_ports;
    bool m_ready = false;
    QString m_entryPoint;
    Step m_step = CreateStep;
    std::optional<collection::Collection> m_draft;
    std::vector<collection::SchemaFieldPtr> m_fields;
    QString m_description;
    std::optional<QString> m_primary;
    collection::MediaPolicy m_media{false, false, false};
    bool m_submitting = false;
    bool m_aiTapped = false;
    bool m_showErrors = false;
    QString m_nameError;
    QString m_submitError;
    QString m_fieldSearch;
    collection::SchemaFieldPtr m_editing;
    QString m_fieldNameError;
    QString m_fieldDescriptionError;
    std::unique_ptr<analytics::AnalyticsFlow> m_flow;
};

} // namespace pellum::collection

Q_DECLARE_METATYPE(pellum::collection::CollectionFieldRow)
Q_DECLARE_METATYPE(pellum::collection::FieldKindEntry)
