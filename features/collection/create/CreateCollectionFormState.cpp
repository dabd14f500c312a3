/*
 * Drives the create-collection form from naming a draft to storing the finished collection.
 * submitName() makes the draft, pickKind() or editField() puts one field in hand as m_editing,
 * saveField() moves it into m_fields, and submit() writes the collection, then its fields, then
 * the primary field. Nothing reaches the create and update ports before submit(), so until then
 * the draft lives only in the members. Step changes go through setStep(), which also drops the
 * field in hand and reports the step to the analytics flow. Work with the outside goes through
 * m_ports, which a constructor or the first setHost() fills.
 */
#include "features/collection/create/CreateCollectionFormState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/utils/IsoTime.h"
#include "services/analytics/models/AnalyticsFlow.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/create/FieldKindText.h"
#include "features/collection/list/CollectionFeatureCommon.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/ValidationScheme.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUuid>

#include <algorithm>

namespace pellum::collection {

namespace create_collection_form {

QString freshUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// These names serve both the QML stepName property and the analytics flow's step events, so
// changing one changes what is reported. The empty string after the switch is for a value outside
// the enum.
const char* stepNameOf(CreateCollectionFormState::Step step)
{
    switch (step) {
    case CreateCollectionFormState::CreateStep: return "create";
    case CreateCollectionFormState::BuildMethodStep: return "build_method";
    case CreateCollectionFormState::FieldViewStep: return "fields";
    case CreateCollectionFormState::FieldPickerStep: return "field_picker";
    case CreateCollectionFormState::FieldCreationStep: return "field_config";
    }
    return "";
}

} // namespace create_collection_form

// Leaves m_ready false: steps can change, but no analytics flow starts until setHost() supplies
// the ports.
CreateCollectionFormState::CreateCollectionFormState(QObject* parent) : QObject(parent) {}

CreateCollectionFormState::CreateCollectionFormState(CreateCollectionPorts ports, QString entryPoint, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_ready(true), m_entryPoint(std::move(entryPoint))
{
    // The ports are checked before the flow starts, so a missing one fails the construction before
    // any step is reported.
    checkPorts();
    ensureFlow();
}

CreateCollectionFormState::~CreateCollectionFormState()
{
    // Runs in the destructor's body, while m_ports is still alive, because the flow's events come
    // back through track(). A form that never became ready has no flow to cancel.
    if (m_flow)
        m_flow->cancel({{"ai_option_tapped", m_aiTapped}, {"field_count", static_cast<long long>(m_fields.size())}});
}

void CreateCollectionFormState::checkPorts() const
{
    requirePorts("CreateCollectionFormState",
                 {{"currentOrganisation", bool(m_ports.currentOrganisation)},
                  {"createCollection", bool(m_ports.createCollection)},
                  {"createSchemaField", bool(m_ports.createSchemaField)},
                  {"updateCollection", bool(m_ports.updateCollection)}, {"open", bool(m_ports.open)}});
}

void CreateCollectionFormState::setHost(CollectionFeatureHost* host)
{
    // Only the first non-null host counts; later ones are ignored, so the ports can't change under
    // a draft that is already in progress.
    if (m_host || !host)
        return;
    m_host = host;
    m_ports = host->createPorts();
    checkPorts();
    m_ready = true;
    emit hostChanged();
    // Comes last because it fixes the entry point: once m_flow exists, setEntryPoint() has no
    // effect. A handler of hostChanged can still set it.
    ensureFlow();
}

void CreateCollectionFormState::setEntryPoint(const QString& entryPoint)
{
    // The flow takes the entry point when it is made and is not told of later changes. Callers
    // therefore have to set it before the host.
    if (m_flow || m_entryPoint == entryPoint)
        return;
    m_entryPoint = entryPoint;
    emit hostChanged();
}

void CreateCollectionFormState::ensureFlow()
{
    if (!m_ready)
        return;
    // Creates the flow once but reports the current step on every call, which is how setStep()
    // logs each move. The callback may capture this because the form owns the flow.
    if (!m_flow)
        m_flow = std::make_unique<analytics::AnalyticsFlow>(
            [this](analytics::AnalyticsEvent event, const CreateCollectionPorts::Properties& properties) {
                track(event, properties);
            },
            "collection_create", m_entryPoint.toStdString());
    m_flow->stepViewed(create_collection_form::stepNameOf(m_step));
}

QString CreateCollectionFormState::text(const QString& key) const
{
    // Without a lookup port the key itself is shown, so a label is never blank merely because the
    // port is unset.
    return m_ports.text ? m_ports.text(key) : key;
}

void CreateCollectionFormState::track(analytics::AnalyticsEvent event,
                                      const CreateCollectionPorts::Properties& properties) const
{
    if (m_ports.track)
        m_ports.track(event, properties);
}

void CreateCollectionFormState::setStep(Step step)
{
    // Leaving the configuration step drops the field in hand and its errors, so unsaved edits are
    // lost by design of the step change and not by the caller. saveField() therefore stores the
    // field before it calls this.
    if (step != FieldCreationStep && m_editing) {
        m_editing.reset();
        m_fieldNameError.clear();
        m_fieldDescriptionError.clear();
        emit editingChanged();
    }
    // The step is set before ensureFlow() and the signal, since both the flow and the QML getters
    // read m_step.
    m_step = step;
    ensureFlow();
    emit stepChanged();
}

QString CreateCollectionFormState::stepName() const
{
    return QString::fromLatin1(create_collection_form::stepNameOf(m_step));
}

QString CreateCollectionFormState::title() const
{
    switch (m_step) {
    case CreateStep: return text(QStringLiteral("collections.create"));
    case BuildMethodStep: return {};
    case FieldViewStep: return text(QStringLiteral("collections.build_collection"));
    case FieldPickerStep: return text(QStringLiteral("collections.add_new_fields"));
    case FieldCreationStep:
        return (m_editing ? text(fieldKindLabelKey(*m_editing)) : QString()) + QLatin1Char(' ')
               + text(QStringLiteral("collections.field"));
    }
    return {};
}

QString CreateCollectionFormState::draftName() const
{
    return m_draft ? m_draft->name() : QString();
}

void CreateCollectionFormState::setDescription(const QString& description)
{
    // The text is kept as typed, blanks included; create() and submit() trim it themselves. The
    // comparison stops a QML binding that writes the same value back from causing another signal.
    if (m_description == description)
        return;
    m_description = description;
    emit draftChanged();
}

void CreateCollectionFormState::setReadImages(bool on)
{
    // The three media setters change just their own flag of m_media and signal only on a real
    // change. The policy is sent with the collection in submit().
    if (m_media.image != on) {
        m_media.image = on;
        emit draftChanged();
    }
}

void CreateCollectionFormState::setReadVoiceNotes(bool on)
{
    if (m_media.audio != on) {
        m_media.audio = on;
        emit draftChanged();
    }
}

void CreateCollectionFormState::setReadDocuments(bool on)
{
    if (m_media.pdf != on) {
        m_media.pdf = on;
        emit draftChanged();
    }
}

// Builds the rows afresh on each read: the form's schema fields in the order they are held, then
// all system fields. Two fields give 2 + 6 = 8 rows, while fieldCount() still says 2. Unlike
// CollectionFieldItem::buildList(), recordId comes after the schema fields here and the positions
// are not used for sorting.
QVariantList CreateCollectionFormState::fieldRows() const
{
    const auto lookup = [this](const QString& key) { return text(key); };
    QVariantList rows;
    for (const collection::SchemaFieldPtr& field : m_fields) {
        const CollectionFieldItem item = CollectionFieldItem::schema(field);
        rows.push_back(QVariant::fromValue(CollectionFieldRow{item.key(), item.label(lookup),
                                                              text(fieldKindLabelKey(*field)),
                                                              field->description().value_or(QString()), item.icon(),
                                                              false, m_primary == field->uid()}));
    }
    for (SystemField system : CollectionFieldItem::systemFields()) {
        const CollectionFieldItem item = CollectionFieldItem::system(system);
        rows.push_back(QVariant::fromValue(
            CollectionFieldRow{item.key(), item.label(lookup), QStringLiteral("System"), QString(), item.icon(), true, false}));
    }
    return rows;
}

void CreateCollectionFormState::setFieldSearch(const QString& text)
{
    if (m_fieldSearch == text)
        return;
    m_fieldSearch = text;
    emit fieldSearchChanged();
}

QVariantList fieldKindEntries(const QString& search, const std::function<QString(QString key)>& text)
{
    // Not trimmed: a search with a blank matches only labels holding one.
    const QString& needle = search;
    QVariantList out;
    for (const FieldKindChoice& choice : fieldKindChoices()) {
        // The search runs on the translated label and not on the key. For a label "Long text", the
        // searches "TEXT" and "g t" match, while "text " with a blank at its end does not.
        const QString label = text ? text(choice.labelKey) : choice.labelKey;
        if (!needle.isEmpty() && !label.contains(needle, Qt::CaseInsensitive))
            continue;
        // The kind travels to QML as an integer and comes back through pickKind(), which casts it
        // to FieldType again.
        out.push_back(QVariant::fromValue(FieldKindEntry{int(choice.kind), choice.variant, label, choice.icon}));
    }
    return out;
}

SchemaFieldPtr newPickedField(collection::FieldType kind, const QString& variant, const QString& collectionUid,
                              int index)
{
    // A scheme is set only when both the kind and the variant fit. Another kind with the variant
    // "email", or a text field with any other variant, is created without one.
    std::optional<collection::ValidationScheme> validation;
    if (kind == collection::FieldType::text && variant == QLatin1String("email"))
        validation = collection::ValidationScheme::parse(QStringLiteral("mail:"));
    else if (kind == collection::FieldType::text && variant == QLatin1String("url"))
        validation = collection::ValidationScheme::parse(QStringLiteral("url:"));
    return collection::SchemaField::create(kind, collectionUid, index, validation);
}

QVariantList CreateCollectionFormState::fieldKinds() const
{
    return fieldKindEntries(m_fieldSearch, [this](QString key) { return text(key); });
}

QString CreateCollectionFormState::editingName() const
{
    return m_editing ? m_editing->name() : QString();
}

QString CreateCollectionFormState::editingDescription() const
{
    return m_editing ? m_editing->description().value_or(QString()) : QString();
}

bool CreateCollectionFormState::editingPrimary() const
{
    // With no field in hand this is false, even when the form has a primary field.
    return m_editing && m_primary == m_editing->uid();
}

QString CreateCollectionFormState::prefixOf(const QString& name)
{
    // Counting graphemes keeps an emoji or a letter with a combining accent whole, where cutting
    // after two QChars could split it. For "sales" the boundaries are 1 and 2, giving "SA". For
    // "x" the first is 1 and the second call answers -1, so end stays 1 and the result is "X". An
    // empty name gives an empty prefix.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int end = 0;
    for (int taken = 0; taken < 2; ++taken) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = int(next);
    }
    // Upper-casing comes after the cut and can lengthen the text: "ßa" becomes "SSA", so the
    // prefix is not limited to two characters.
    return name.left(end).toUpper();
}

QString CreateCollectionFormState::assistantPrompt(const QString& name)
{
    return QStringLiteral("Help me create a collection named \"") + name.trimmed() + QLatin1Char('"');
}

void CreateCollectionFormState::submitName(const QString& rawName)
{
    const QString name = rawName.trimmed();
    QString error;
    std::optional<QString> organisation;
    if (name.isEmpty())
        error = text(QStringLiteral("collections.name_required"));
    else if (!(organisation = m_ports.currentOrganisation ? m_ports.currentOrganisation() : std::nullopt))
        error = QString::fromLatin1(kNoOrganisation);
    // A valid name also passes here with an empty error, which clears the message left by an
    // earlier attempt.
    if (m_nameError != error) {
        m_nameError = error;
        emit nameErrorChanged();
    }
    // Past this point there is no error, which means organisation holds a value and can be
    // dereferenced.
    if (!error.isEmpty())
        return;
    if (m_draft && m_draft->organisation() == *organisation) {
        // A rename keeps the draft's uid: the fields made so far point at it.
        collection::Collection::Changes changes;
        changes.name = name;
        changes.prefix = prefixOf(name);
        m_draft = m_draft->copyWith(changes);
    } else {
        collection::Collection::Make make;
        make.name = name;
        make.prefix = prefixOf(name);
        make.uid = create_collection_form::freshUid();
        make.organisation = *organisation;
        make.createdAt = utils::nowInstant();
        m_draft = collection::Collection::make(std::move(make));
    }
    emit draftChanged();
    setStep(BuildMethodStep);
}

void CreateCollectionFormState::buildManually()
{
    // Does nothing outside the build method step, so a late or repeated tap can't pull the form
    // out of another step.
    if (m_step == BuildMethodStep)
        setStep(FieldViewStep);
}

void CreateCollectionFormState::buildWithAssistant()
{
    // m_aiTapped is never reset, so the hand-over happens once per form. The destructor also
    // reports it when the flow is cancelled.
    if (m_aiTapped || !m_draft)
        return;
    m_aiTapped = true;
    // The prompt is built before the signal, while the draft is certain to be there. The dialog is
    // asked to close first, then the assistant's page is opened, and the prompt is sent last
    // without waiting for its answer.
    const QString prompt = assistantPrompt(m_draft->name());
    emit closeRequested(QString());
    m_ports.open(QStringLiteral("/home/ai"));
    if (m_ports.sendAssistantPrompt)
        async::detach(m_ports.sendAssistantPrompt(prompt), "collection prompt to the assistant");
}

void CreateCollectionFormState::back()
{
    // The way back is fixed and not a history: the configuration step returns to the field list,
    // even when the field came from the picker. The name step stays where it is. The draft and the
    // saved fields survive each move.
    switch (m_step) {
    case FieldCreationStep:
    case FieldPickerStep: setStep(FieldViewStep); break;
    case FieldViewStep: setStep(BuildMethodStep); break;
    case BuildMethodStep:
    case CreateStep: setStep(CreateStep); break;
    }
}

void CreateCollectionFormState::addFields()
{
    // Clears the search of an earlier visit, so the picker opens with every kind listed.
    setFieldSearch(QString());
    setStep(FieldPickerStep);
}

void CreateCollectionFormState::pickKind(int kind, const QString& variant)
{
    // The kind comes from QML as a plain integer, so its range is checked before the cast. A draft
    // is needed because the new field carries its uid.
    if (!m_draft || kind < 0 || kind >= int(collection::kAllFieldTypes.size()))
        return;
    // The field takes the current count as its position: with three fields in the form it gets 3.
    // It is only in hand for now and joins m_fields when saveField() or keepField() runs, so going
    // back leaves no trace of it.
    m_editing = newPickedField(collection::FieldType(kind), variant, m_draft->uid(), int(m_fields.size()));
    m_fieldNameError.clear();
    m_fieldDescriptionError.clear();
    emit editingChanged();
    // The step changes after m_editing is set, because title() reads the field's kind as soon as
    // stepChanged is emitted.
    setStep(FieldCreationStep);
}

void CreateCollectionFormState::editField(const QString& uid)
{
    const auto found = std::find_if(m_fields.begin(), m_fields.end(), [&](const auto& f) { return f->uid() == uid; });
    if (found == m_fields.end())
        return;
    // The list entry stays as it is while the field is edited: saveField() works on a changed copy
    // and replaces the entry only when the input is valid. An unknown uid leaves the form as it
    // was.
    m_editing = *found;
    m_fieldNameError.clear();
    m_fieldDescriptionError.clear();
    emit editingChanged();
    setStep(FieldCreationStep);
}

void CreateCollectionFormState::deleteField(const QString& uid)
{
    const auto before = m_fields.size();
    std::erase_if(m_fields, [&](const auto& f) { return f->uid() == uid; });
    if (m_fields.size() == before)
        return;
    // The primary field must not outlive its field, or submit() would send the uid of a field that
    // was never stored.
    if (m_primary == uid)
        m_primary.reset();
    emit draftChanged();
}

bool CreateCollectionFormState::saveField(const QString& rawName, const QString& rawDescription, bool primary)
{
    // Needs a field in hand and the configuration step, so a second press after a successful save
    // answers false and changes nothing.
    if (!m_editing || m_step != FieldCreationStep)
        return false;
    const QString name = rawName.trimmed();
    const QString description = rawDescription.trimmed();
    m_fieldNameError.clear();
    m_fieldDescriptionError.clear();
    if (name.isEmpty()) {
        m_fieldNameError = text(QStringLiteral("collections.field_name_required"));
    } else {
        const QString uid = m_editing->uid();
        const bool taken = std::any_of(m_fields.begin(), m_fields.end(), [&](const auto& f) {
            // The field's own uid is left out, so saving it again under its old name is no clash.
            // With another field called "Price", the input " price " is trimmed and refused.
            return f->uid() != uid && f->name().trimmed().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (taken)
            m_fieldNameError = text(QStringLiteral("collections.field_already_exists"));
    }
    // Checked even when the name has already failed, so both messages can show at once.
    if (description.isEmpty())
        m_fieldDescriptionError = text(QStringLiteral("collections.field_description_required"));
    if (!m_fieldNameError.isEmpty() || !m_fieldDescriptionError.isEmpty()) {
        emit editingChanged();
        return false;
    }
    collection::SchemaField::Changes changes;
    changes.name = name;
    changes.description = std::optional<QString>(description);
    const collection::SchemaFieldPtr saved = m_editing->copyWith(changes);
    // The primary uid is settled before keepField(), whose draftChanged makes QML read the rows
    // again with the right flag. Unticking clears it only if this field held it; another primary
    // field stays.
    if (primary)
        m_primary = saved->uid();
    else if (m_primary == saved->uid())
        m_primary.reset();
    keepField(saved);
    setStep(FieldViewStep);
    return true;
}

void CreateCollectionFormState::keepField(collection::SchemaFieldPtr field)
{
    if (!field)
        return;
    const auto found = std::find_if(m_fields.begin(), m_fields.end(), [&](const auto& f) { return f->uid() == field->uid(); });
    // Matching by uid keeps an edited field at its place in the list, while an unknown one goes to
    // the end.
    if (found != m_fields.end())
        *found = field;
    else
        m_fields.push_back(field);
    // In the configuration step the stored version becomes the field in hand, so further edits
    // start from it. When saveField() is the caller, setStep() drops it right afterwards.
    if (m_step == FieldCreationStep)
        m_editing = field;
    emit draftChanged();
}

void CreateCollectionFormState::setPrimaryField(const QString& uid)
{
    if (m_primary == uid)
        return;
    m_primary = uid;
    // The rows carry the primary flag, so they have to be read again.
    emit draftChanged();
}

void CreateCollectionFormState::create()
{
    // Set on the first press, valid or not, and never taken back, so the form goes on showing what
    // is missing.
    if (!m_showErrors) {
        m_showErrors = true;
        emit draftChanged();
    }
    if (m_description.trimmed().isEmpty() || m_fields.empty())
        return;
    async::detach(submit(), "collection create");
}

Future<std::optional<collection::Collection>> CreateCollectionFormState::submit()
{
    // Repeats the checks of create() because submit() can be called directly. m_submitting turns
    // away a second call while the first is waiting for a port.
    if (m_submitting || !m_draft || m_description.trimmed().isEmpty() || m_fields.empty())
        co_return std::nullopt;
    m_submitting = true;
    m_submitError.clear();
    emit submittingChanged();
    std::optional<collection::Collection> result;
    try {
        collection::Collection::Changes described;
        // The description and media go into a copy, and m_draft stays as it was. After a failure
        // the next attempt therefore starts from the same draft and uid.
        described.description = m_description.trimmed();
        described.media = m_media;
        // Each call is named before it is awaited: temporaries inside an awaited
        // expression are not safe in a coroutine with this compiler.
        Future<collection::Collection> creating = m_ports.createCollection(m_draft->copyWith(described));
        collection::Collection created = co_await async::guarded(this, creating);
        // The fields are written one after another, after the collection they point at. The first
        // failure ends the loop and leads to the catch block, with the earlier writes left in
        // place.
        for (const collection::SchemaFieldPtr& field : m_fields) {
            Future<collection::SchemaFieldPtr> stored = m_ports.createSchemaField(field);
            co_await async::guarded(this, stored);
        }
        // Looked up only after the field writes, so that the copy can include them. Without the
        // port, or when nothing is found, it stays empty and the code below falls back to the
        // created collection.
        std::optional<collection::Collection> cached =
            m_ports.cachedCollection ? m_ports.cachedCollection(created.uid()) : std::nullopt;
        if (m_primary) {
            // The service's copy holds the fields just stored; the collection answered by
            // the create has none, and writing it back would push an empty schema.
            collection::Collection::Changes withPrimary;
            withPrimary.primaryField = m_primary;
            // With no cached copy the base is the answer of the create, so the form's own fields
            // are put in to keep the schema from being written back empty.
            if (!cached) {
                withPrimary.fields = m_fields;
            }
            const collection::Collection base = cached ? *cached : created;
            Future<collection::Collection> updating = m_ports.updateCollection(base.copyWith(withPrimary));
            created = co_await async::guarded(this, updating);
            // Looked up again, because the earlier copy was taken before the primary field was set
            // and the analytics below describe this one.
            cached = m_ports.cachedCollection ? m_ports.cachedCollection(created.uid()) : std::nullopt;
        }
        // The flow completes only once all the writes have succeeded; a failed attempt leaves it
        // open for the next try.
        if (m_flow)
            m_flow->complete();
        // Started without waiting, so neither its duration nor its failure holds back the result.
        if (m_ports.addFillOffer)
            async::detach(m_ports.addFillOffer({created.uid()}), "fill offer of a new collection");
        CreateCollectionPorts::Properties properties{{"method", "manual"},
                                                     {"entry_point", m_entryPoint},
                                                     {"duration_ms", m_flow ? m_flow->elapsedMs() : 0LL},
                                                     {"ai_option_tapped", m_aiTapped}};
        properties.merge(collection::CollectionAnalytics::describe(cached ? *cached : created));
        properties.set("$set_once", CreateCollectionPorts::Properties{
                                        {"first_collection_created_at", utils::isoTimeText(utils::nowInstant())},
                                        {"first_collection_method", "manual"}});
        track(analytics::AnalyticsEvent::collectionCreated, properties);
        // Assigned last in the try block, so an exception from any step above leaves result empty
        // and the form open.
        result = created;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcCollectionScreens).noquote() << "CREATE COLLECTION: manual create failed:"
                                            << QString::fromStdString(errorText(error));
        track(analytics::AnalyticsEvent::collectionCreateFailed,
              {{"method", "manual"}, {"step", "fields"}, {"error_type", collectionFailureType(error)}});
        // The user gets a general message, while the details go to the log and the failure's type
        // to analytics. m_submitError stays until the next submit() clears it.
        m_submitError = text(QStringLiteral("common.error_occurred"));
        if (m_ports.showError)
            m_ports.showError(m_submitError);
    }
    // Reached on success and on failure alike, which lets the user try again. The one signal
    // covers submitError too, as both properties notify through it.
    m_submitting = false;
    emit submittingChanged();
    if (result) {
        // The dialog is asked to close before the new collection's page is opened.
        emit closeRequested(result->uid());
        m_ports.open(collectionDetailsLocation(result->uid()));
    }
    co_return result;
}

void CreateCollectionFormState::dismiss()
{
    // The empty uid says that nothing was created. The draft is left alone, and the flow is
    // cancelled only when the form is destroyed.
    emit closeRequested(QString());
}

} // namespace pellum::collection
