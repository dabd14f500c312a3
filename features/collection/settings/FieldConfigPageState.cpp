/*
 * Holds the state behind the editor of one field of a collection, whether that field is new,
 * already stored, or part of a create form's draft. start() takes the field once its inputs are
 * complete; edits then build a changed field and pass it through changeField and applyChange,
 * which end in fieldChanged so that the getters are read again. A stored field is saved after a
 * short delay, a new one waits for add(), and a form's field is handed to the form. Work on the
 * ports runs in detached coroutines that report back while the page object still exists. leave(),
 * called by the destructor at the latest, stores a valid change that is still waiting.
 */
#include "features/collection/settings/FieldConfigPageState.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/create/CreateCollectionFormState.h"
#include "features/collection/create/FieldKindText.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/settings/FieldKindEdits.h"
#include "features/collection/settings/FieldNaming.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "services/extraction/models/ExtractionStartException.h"

#include <algorithm>
#include <chrono>

namespace pellum::collection {

namespace edits = field_kind_edits;

namespace field_config_page {

// Reads std::current_exception(), so it has to be called from inside a catch block; elsewhere
// there is no exception to describe.
void logFailure(const char* what)
{
    qCWarning(lcCollectionScreens).noquote() << "FIELD SETTINGS:" << what << "failed:"
                                             << QString::fromStdString(errorText(std::current_exception()));
}

//! Runs \a work and then \a done with whether it succeeded, unless \a page is gone by then.
template <typename T>
Future<void> awaitThen(QPointer<FieldConfigPageState> page, Future<T> work, std::function<void(bool)> done,
                       const char* what)
{
    bool ok = true;
    try {
        co_await work;
    } catch (...) {
        ok = false;
        logFailure(what);
    }
    // The callbacks passed as done capture the page's bare this. The page can be destroyed while
    // the work is awaited, and the QPointer is null by then, so this test is what keeps them from
    // touching a dead object. A page that was left but still exists does get its callback.
    if (page && done)
        done(ok);
}

// Starts the wait and returns at once, so code after a call to this runs before the outcome is
// known. Whatever depends on success belongs in done.
template <typename T>
void after(FieldConfigPageState* page, Future<T> work, std::function<void(bool)> done, const char* what)
{
    async::detach(awaitThen(QPointer<FieldConfigPageState>(page), std::move(work), std::move(done), what), what);
}

// A failed count is logged and answered with an empty set, which askAboutFiles treats like a count
// that found no records: the change is applied without a question.
Future<void> misfits(QPointer<FieldConfigPageState> page, Future<QSet<QString>> asking,
                     std::function<void(QSet<QString>)> answered)
{
    QSet<QString> records;
    try {
        records = co_await asking;
    } catch (...) {
        logFailure("misfit file count");
    }
    if (page)
        answered(std::move(records));
}

// There is no catch here: when the count fails, the exception leaves the coroutine before answered
// is reached, so neither the question nor the message about nothing to fill appears.
Future<void> counted(QPointer<FieldConfigPageState> page, Future<int> counting, std::function<void(int)> answered)
{
    const int count = co_await counting;
    if (page)
        answered(count);
}

// Turns the start of a fill into the text key to show. co_await binds tighter than the conditional
// operator, so the awaited bool picks between started and nothing. An ExtractionStartException
// becomes the failed key, while other exceptions leave the coroutine and tell is not called.
// answerFill recognises a failure by the key's ending, so the two must change together.
Future<void> filling(QPointer<FieldConfigPageState> page, Future<bool> starting, std::function<void(QString)> tell)
{
    QString key;
    try {
        key = co_await starting ? QStringLiteral("collections.settings_menu.fill.started")
                                : QStringLiteral("collections.settings_menu.fill.nothing");
    } catch (const extraction::ExtractionStartException&) {
        key = QStringLiteral("collections.settings_menu.fill.failed");
    }
    if (page)
        tell(key);
}

} // namespace field_config_page

using field_config_page::after;

FieldConfigPageState::FieldConfigPageState(QObject* parent) : SettingsPageBase(parent) {}

FieldConfigPageState::~FieldConfigPageState()
{
    // The last change has to be stored here, while the members that leave() reads still exist.
    // When that save ends after the object is gone, its callback is skipped, so a failure is
    // logged but not shown on the page.
    leave();
}

// The inputs can arrive in any order, so this setter and the others each try start(), which
// returns without effect until it has what it needs.
void FieldConfigPageState::setController(CollectionSettingsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit inputsChanged();
    start();
}

void FieldConfigPageState::setStepIndex(int index)
{
    if (m_stepIndex == index)
        return;
    m_stepIndex = index;
    emit inputsChanged();
    start();
}

void FieldConfigPageState::setForm(CreateCollectionFormState* form)
{
    if (m_form == form)
        return;
    m_form = form;
    emit inputsChanged();
    start();
}

void FieldConfigPageState::inputsGiven()
{
    start();
}

void FieldConfigPageState::inputsLeaving()
{
    // Stops the delayed save but leaves m_savePending as it is, so leave() can still store the
    // change if a host is set by then.
    m_timer.cancel();
}

// Takes the field to edit, at most once: after m_field is set, further calls return at once, which
// also keeps the signal below from being connected twice. A form takes precedence and needs no
// other input. Without one, the host, scope and controller must be set and the step must exist;
// with two steps on the stack, index 2 is still out of range and the page waits. A null field also
// leaves the page waiting for a later call.
void FieldConfigPageState::start()
{
    if (m_field || m_left)
        return;
    SchemaFieldPtr given;
    if (m_form) {
        given = m_form->editing();
    } else {
        if (!m_host || !m_scope || !m_controller || m_stepIndex < 0 || m_stepIndex >= m_controller->count())
            return;
        given = m_controller->historyStack()[std::size_t(m_stepIndex)].field();
    }
    if (!given)
        return;
    const std::vector<SchemaFieldPtr> existing = existingFields();
    // A field counts as new when no existing field has its uid, so with an empty list it is new.
    // This flag is set once here and decides later whether edits save themselves or wait for
    // add().
    m_creating = std::none_of(existing.begin(), existing.end(),
                              [&](const SchemaFieldPtr& f) { return f && f->uid() == given->uid(); });
    if (m_creating && given->name().isEmpty()) {
        // A new field is named after its kind, numbered past the names already taken.
        const QString label = screenText(fieldKindLabelKey(*given));
        given = edits::withName(given, resolveUniqueFieldName(label, existing));
    }
    m_field = std::move(given);
    // The primary field and the names taken change with the collection, or with the form.
    if (m_form)
        connect(m_form, &CreateCollectionFormState::draftChanged, this, &FieldConfigPageState::fieldChanged);
    else
        connect(m_scope, &CollectionScopeState::collectionChanged, this, &FieldConfigPageState::fieldChanged);
    emit fieldChanged();
}

// --- what the editors show ---

int FieldConfigPageState::kind() const
{
    return m_field ? int(m_field->type()) : -1;
}

// dynamic_cast gives null for a null pointer as well as for another field kind, so having no field
// and having a field that is not text both end in the empty string. datetime() and fileType() rely
// on the same.
QString FieldConfigPageState::variant() const
{
    const auto* text = dynamic_cast<const TextSchemaField*>(m_field.get());
    if (!text)
        return {};
    return text->isEmail() ? QStringLiteral("email") : text->isUrl() ? QStringLiteral("url") : QString();
}

QString FieldConfigPageState::fieldUid() const
{
    return m_field ? m_field->uid() : QString();
}

QString FieldConfigPageState::kindIcon() const
{
    return m_field ? fieldKindIcon(*m_field) : QString();
}

QString FieldConfigPageState::typeText() const
{
    if (!m_field)
        return {};
    switch (m_field->type()) {
    case FieldType::text: {
        const QString v = variant();
        return v == QLatin1String("email") ? QStringLiteral("Email") : v == QLatin1String("url") ? QStringLiteral("URL") : QStringLiteral("Text");
    }
    case FieldType::number: return QStringLiteral("Number");
    case FieldType::price: return QStringLiteral("Price");
    case FieldType::date: return datetime() ? QStringLiteral("Date and Time") : QStringLiteral("Date");
    case FieldType::boolean: return QStringLiteral("Checkbox");
    case FieldType::location: return QStringLiteral("Location");
    case FieldType::select: return QStringLiteral("Single select");
    case FieldType::multiSelect: return QStringLiteral("Multi select");
    case FieldType::status: return QStringLiteral("Status");
    case FieldType::contact:
    case FieldType::multiContact: return screenText(QStringLiteral("collections.field_types.contact"));
    case FieldType::person:
    case FieldType::multiPerson: return QStringLiteral("Team members");
    case FieldType::file: return QStringLiteral("File");
    }
    return {};
}

QString FieldConfigPageState::name() const
{
    return m_field ? m_field->name() : QString();
}

QString FieldConfigPageState::description() const
{
    return m_field ? m_field->description().value_or(QString()) : QString();
}

QString FieldConfigPageState::affix() const
{
    return m_field ? edits::affixOf(*m_field) : QString();
}

bool FieldConfigPageState::datetime() const
{
    const auto* date = dynamic_cast<const DateSchemaField*>(m_field.get());
    return date && date->dateType() == DateType::datetime;
}

QStringList FieldConfigPageState::domains() const
{
    return m_field ? edits::domainsOf(*m_field) : QStringList();
}

QVariantList FieldConfigPageState::options() const
{
    QVariantList out;
    if (!m_field)
        return out;
    const std::vector<FieldSelectOption> options = edits::optionsOf(*m_field);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const FieldSelectOption& option = options[i];
        out.push_back(QVariantMap{{QStringLiteral("uid"), option.uid},
                                  {QStringLiteral("label"), option.label},
                                  {QStringLiteral("value"), option.value},
                                  {QStringLiteral("colour"), edits::startingColour(option.color, qint64(i))}});
    }
    return out;
}

// Combines the presence test with the kind's own answer, so the editors read false until start()
// has taken a field.
bool FieldConfigPageState::several() const
{
    return m_field && edits::allowsSeveral(*m_field);
}

QString FieldConfigPageState::fileType() const
{
    const auto* file = dynamic_cast<const FileSchemaField*>(m_field.get());
    return file ? files::fileTypeName(file->fileType()) : QString();
}

// A new field shows no error until add() has been pressed once, so the user is not met with
// complaints about empty inputs. A field that already exists shows its errors at once. Blank is
// tested before taken, so a name of spaces reads as required.
QString FieldConfigPageState::nameError() const
{
    if (!m_field || (m_creating && !m_errorsShown))
        return {};
    if (m_field->name().trimmed().isEmpty())
        return screenText(QStringLiteral("common.validation.required"));
    if (fieldNameTaken(m_field->name(), m_field->uid(), existingFields()))
        return screenText(QStringLiteral("collections.field_already_exists"));
    return {};
}

QString FieldConfigPageState::descriptionError() const
{
    if (!m_field || (m_creating && !m_errorsShown) || !description().trimmed().isEmpty())
        return {};
    return screenText(QStringLiteral("collections.field_description_required"));
}

bool FieldConfigPageState::canBeUnique() const
{
    return m_field && edits::canBeUnique(*m_field);
}

bool FieldConfigPageState::unique() const
{
    return m_field && m_field->unique();
}

// Filling needs a field that is already stored in a collection, which rules out new fields and
// those of a create form.
bool FieldConfigPageState::canFill() const
{
    return m_field && !m_creating && !m_form && edits::canBeFilled(*m_field);
}

// The answer comes from wherever the choice is kept at this stage: m_pendingPrimary for a new
// field, the form for a field it already holds, and otherwise the collection. The new-field test
// comes first because a new field in a form is not yet the form's primary field even when the user
// has picked it.
bool FieldConfigPageState::isPrimary() const
{
    if (!m_field)
        return false;
    if (m_creating)
        return m_pendingPrimary == m_field->uid();
    if (m_form)
        return m_form->primaryField() == m_field->uid();
    const Collection* c = collection();
    const SchemaFieldPtr primary = c ? c->primaryField() : nullptr;
    return primary && primary->uid() == m_field->uid();
}

// Applies the same rules as nameError() and descriptionError() but ignores whether errors are
// shown, so it can be false while both texts are empty. The delayed save, leave() and add() all
// depend on it to keep a blank or taken name, or a blank description, from being stored.
bool FieldConfigPageState::canSave() const
{
    return m_field && !m_field->name().trimmed().isEmpty()
           && !fieldNameTaken(m_field->name(), m_field->uid(), existingFields()) && !description().trimmed().isEmpty();
}

// Within a form the names to compare against are those of the form's own fields, as its collection
// is still being put together. With neither a form nor a collection the list is empty.
std::vector<SchemaFieldPtr> FieldConfigPageState::existingFields() const
{
    if (m_form)
        return m_form->fields();
    const Collection* c = collection();
    return c ? c->fields() : std::vector<SchemaFieldPtr>();
}

// --- changes ---

void FieldConfigPageState::setName(const QString& name)
{
    if (m_field)
        changeField(edits::withName(m_field, name));
}

void FieldConfigPageState::setDescription(const QString& description)
{
    if (m_field)
        changeField(edits::withDescription(m_field, description));
}

void FieldConfigPageState::setUnique(bool unique)
{
    if (m_field)
        changeField(m_field->withUnique(unique));
}

void FieldConfigPageState::setAffix(const QString& affix)
{
    // Once the field exists, what its values read as is fixed.
    if (m_field && m_creating)
        changeField(edits::withAffix(m_field, affix));
}

void FieldConfigPageState::setDatetime(bool datetime)
{
    if (m_field && m_creating)
        changeField(edits::withDateType(m_field, datetime ? DateType::datetime : DateType::date));
}

void FieldConfigPageState::setDomains(const QStringList& domains)
{
    if (m_field)
        changeField(edits::withDomains(m_field, domains));
}

// A negative editing index stands for a new option and is passed on as no index. When savedOption
// returns nothing, the field stays as it was and no save is armed.
void FieldConfigPageState::saveOption(int editing, const QString& text, const QString& colour)
{
    if (!m_field)
        return;
    auto saved = edits::savedOption(edits::optionsOf(*m_field), editing < 0 ? std::nullopt : std::optional<int>(editing),
                                    text, colour);
    if (saved)
        changeField(edits::withOptions(m_field, std::move(*saved)));
}

void FieldConfigPageState::deleteOption(int index)
{
    if (!m_field)
        return;
    std::vector<FieldSelectOption> options = edits::optionsOf(*m_field);
    // The index is checked against a fresh copy of the options, because erasing outside the vector
    // would be undefined.
    if (index < 0 || index >= int(options.size()))
        return;
    options.erase(options.begin() + index);
    changeField(edits::withOptions(m_field, std::move(options)));
}

// The target counts positions after the option has been taken out. With A, B, C, moving 0 to 2
// leaves B, C and inserts at 2, giving B, C, A. A target of 9 is clamped to 2 and gives the same,
// and a negative one puts the option first.
void FieldConfigPageState::moveOption(int from, int to)
{
    if (!m_field)
        return;
    std::vector<FieldSelectOption> options = edits::optionsOf(*m_field);
    if (from < 0 || from >= int(options.size()))
        return;
    // The option is copied out before the erase, which would otherwise destroy it.
    FieldSelectOption moved = options[std::size_t(from)];
    options.erase(options.begin() + from);
    to = std::clamp(to, 0, int(options.size()));
    options.insert(options.begin() + to, std::move(moved));
    changeField(edits::withOptions(m_field, std::move(options)));
}

QString FieldConfigPageState::optionColour(int index) const
{
    const std::vector<FieldSelectOption> options = m_field ? edits::optionsOf(*m_field) : std::vector<FieldSelectOption>();
    const bool known = index >= 0 && index < int(options.size());
    // An index outside the list, such as -1 for an option not yet made, is treated as the place
    // after the last one: with three options, startingColour gets no colour and position 3. A
    // known option passes its own colour and position, as options() does, so the two agree.
    return edits::startingColour(known ? options[std::size_t(index)].color : std::nullopt, known ? index : qint64(options.size()));
}

void FieldConfigPageState::setSeveral(bool several)
{
    // One or several is fixed once the field exists.
    if (!m_field || !m_creating)
        return;
    // Compares pointers, not contents: getting the same field back means nothing changed, and then
    // no draft is written and no signal sent.
    if (const SchemaFieldPtr changed = edits::withSeveral(m_field, several); changed != m_field)
        changeField(changed);
}

void FieldConfigPageState::setFileType(const QString& type)
{
    if (m_field && m_creating)
        changeField(edits::withFileType(m_field, files::fileTypeFromString(type)));
}

void FieldConfigPageState::changeField(SchemaFieldPtr changed)
{
    if (!m_field || !changed || m_left)
        return;
    const auto* before = dynamic_cast<const FileSchemaField*>(m_field.get());
    auto after = std::dynamic_pointer_cast<const FileSchemaField>(changed);
    // A question comes first when a stored file field goes from several files to one, or moves to
    // a different file type other than FileType::other. Going from one file to several, or to
    // FileType::other with the file count kept, is applied directly.
    if (!m_creating && !m_form && before && after
        && ((before->multiple() && !after->multiple())
            || (after->fileType() != before->fileType() && after->fileType() != files::FileType::other))) {
        askAboutFiles(std::move(after));
        return;
    }
    applyChange(std::move(changed));
}

// Makes the changed field current. Cancelling the timer first means that a run of edits ends in
// one save, kSaveDelayMs after the last of them.
void FieldConfigPageState::applyChange(SchemaFieldPtr changed)
{
    m_field = std::move(changed);
    m_timer.cancel();
    // updateCurrentDraft takes no index, so it is called just when this page's step is the last on
    // the stack. With three steps, index 2 writes its draft, while index 1 would overwrite the
    // draft of the step above it.
    if (m_controller && m_stepIndex == m_controller->count() - 1)
        m_controller->updateCurrentDraft(CollectionStep::editField(m_field));
    if (m_form) {
        // The form's own field takes each valid change at once; the page stays until the
        // form goes back, so nothing closes under the user's typing.
        if (!m_creating && canSave())
            m_form->keepField(m_field);
        emit fieldChanged();
        return;
    }
    // An invalid change arms nothing: the stored field keeps its last valid state.
    m_savePending = !m_creating && canSave();
    if (m_savePending) {
        m_timer.start(std::chrono::milliseconds(kSaveDelayMs), [this] {
            // Validity is checked again because the collection can gain a field with the same name
            // during the delay. The save takes m_field as it is when the timer fires.
            if (canSave())
                save(m_field, false);
        });
    }
    emit fieldChanged();
}

// The current field stays in place while the records are counted and the question is open; the
// proposed one waits in m_asked. When the port is not provided there is nothing to ask, and the
// change is applied at once.
void FieldConfigPageState::askAboutFiles(std::shared_ptr<const FileSchemaField> changed)
{
    const auto& ports = m_host->settingsPorts();
    if (!ports.holdingMisfitFiles) {
        applyChange(std::move(changed));
        return;
    }
    async::detach(field_config_page::misfits(QPointer<FieldConfigPageState>(this),
                                             ports.holdingMisfitFiles(m_field->collection(), changed),
                                             [this, changed](QSet<QString> records) {
                                                 if (m_left)
                                                     return;
                                                 if (records.isEmpty()) {
                                                     applyChange(changed);
                                                     return;
                                                 }
                                                 m_asked = changed;
                                                 m_askedRecords = std::move(records);
                                                 // The size is read from the member because records
                                                 // has just been moved from.
                                                 emit fileQuestionAsked(int(m_askedRecords.size()), changed->name());
                                             }),
                  "misfit file count");
}

// Takes the open question out of the members first, so a second answer finds nothing and returns.
// Answer 2 applies the change and drops any cut confirmed earlier, answer 1 applies it and
// remembers the records to trim, and any other value leaves the field as it was.
void FieldConfigPageState::answerFileQuestion(int answer)
{
    std::shared_ptr<const FileSchemaField> asked = std::exchange(m_asked, nullptr);
    QSet<QString> records = std::exchange(m_askedRecords, {});
    if (!asked || m_left)
        return;
    if (answer == 2) {
        m_trimField.reset();
        m_trimRecords.clear();
        applyChange(asked);
        return;
    }
    if (answer != 1) {
        // Cancelled: the previous settings are drawn again.
        emit fieldChanged();
        return;
    }
    m_trimField = asked;
    m_trimRecords = std::move(records);
    applyChange(asked);
    // A confirmed cut is saved at once instead of after the delay applyChange has just armed. If
    // the field is not valid yet, the cut stays in m_trimField until a later save.
    if (canSave()) {
        m_timer.cancel();
        save(m_field, true);
    }
}

// --- storing ---

void FieldConfigPageState::save(SchemaFieldPtr field, bool reportFailure)
{
    if (!field || !m_host)
        return;
    if (m_creating)
        addNew(std::move(field));
    else
        storeExisting(std::move(field), reportFailure);
}

void FieldConfigPageState::addNew(SchemaFieldPtr field)
{
    const auto& ports = m_host->settingsPorts();
    // A second press while the add is on its way adds nothing more.
    if (!ports.createField || m_adding)
        return;
    // Cleared again in the callback, on failure too, so that the user can press add once more.
    m_adding = true;
    // The collection is copied because the open one can change or close while the add is under
    // way. The event below therefore counts the fields as they were before this one was added.
    const std::optional<Collection> before = collection() ? std::optional<Collection>(*collection()) : std::nullopt;
    const std::optional<QString> primary = m_pendingPrimary;
    after(this, ports.createField(field),
          [this, field, before, primary](bool ok) {
              m_adding = false;
              if (!ok) {
                  showSaveError();
                  return;
              }
              const auto& p = m_host->settingsPorts();
              // Only the primary field is given: the save applies it to the collection as
              // stored, which holds the new field by then.
              if (primary && before && p.editCollection) {
                  Collection::Changes changes;
                  changes.primaryField = std::optional<QString>(*primary);
                  async::detach(p.editCollection(field->collection(), changes), "primary field save");
              }
              track(analytics::AnalyticsEvent::collectionFieldAdded, *field, before ? &*before : nullptr);
              if (p.addFillFields)
                  async::detach(p.addFillFields(field->collection(), {field->uid()}, {}), "fill offer of a new field");
              goBack();
          },
          "field add");
}

// Looks through the listed collections first and falls back to the open one if it has the same
// uid. The result is a copy, so callers can keep it across asynchronous work.
std::optional<Collection> FieldConfigPageState::storedCollection(const QString& uid) const
{
    if (m_host && m_host->listPorts().collections)
        for (const Collection& c : m_host->listPorts().collections())
            if (c.uid() == uid)
                return c;
    const Collection* open = collection();
    return open && open->uid() == uid ? std::optional<Collection>(*open) : std::nullopt;
}

// Saves a field that already exists, then does what depends on the save having succeeded: trimming
// files and offering a fill. reportFailure selects the label used in the log; the error is shown
// on the page in both cases.
void FieldConfigPageState::storeExisting(SchemaFieldPtr field, bool reportFailure)
{
    const auto& ports = m_host->settingsPorts();
    if (!ports.updateField)
        return;
    // The stored version is looked up before the update starts, since afterwards the collection
    // may already hold the new options and the comparison below would find no difference.
    SchemaFieldPtr stored;
    if (const std::optional<Collection> c = storedCollection(field->collection()))
        for (const SchemaFieldPtr& f : c->fields())
            if (f->uid() == field->uid())
                stored = f;
    // The confirmed cut is moved out of the members, so that another save started meanwhile does
    // not trim the same records again.
    std::shared_ptr<const FileSchemaField> trim = std::exchange(m_trimField, nullptr);
    QSet<QString> trimRecords = std::exchange(m_trimRecords, {});
    after(this, ports.updateField(field),
          [this, field, stored, trim, trimRecords](bool ok) {
              // Pointer equality shows that no newer edit has replaced the field since this save
              // began. If one has, m_savePending belongs to that edit and must not be cleared
              // here.
              if (m_field == field)
                  m_savePending = !ok;
              if (!ok) {
                  if (trim) {
                      // The confirmed cut waits for the next save of the same settings.
                      m_trimField = trim;
                      m_trimRecords = trimRecords;
                  }
                  showSaveError();
                  emit fieldChanged();
                  return;
              }
              const auto& p = m_host->settingsPorts();
              const auto* file = dynamic_cast<const FileSchemaField*>(field.get());
              // Files are cut after the save, and just when the saved settings still match those
              // the user confirmed; a later edit may have changed them in between.
              if (trim && file && p.trimFiles && file->multiple() == trim->multiple() && file->fileType() == trim->fileType())
                  async::detach(p.trimFiles(trim, trimRecords), "file trim");
              if (stored && p.addFillFields) {
                  const QStringList now = edits::optionValues(*field);
                  const QStringList was = edits::optionValues(*stored);
                  // The offer is made when a value has disappeared. Going from a, b to a, c loses
                  // b and asks; going from a, b to a, b, c loses nothing and does not.
                  if (std::any_of(was.begin(), was.end(), [&](const QString& v) { return !now.contains(v); }))
                      async::detach(p.addFillFields(field->collection(), {}, {field->uid()}), "fill offer of changed options");
              }
              emit fieldChanged();
          },
          reportFailure ? "field save after the file question" : "field save");
}

void FieldConfigPageState::add()
{
    // Besides a new field, the create form's own field leaves through this once it is valid.
    if (!m_field || (!m_creating && !m_form) || m_left)
        return;
    // Set before the validity test, so that a press on an incomplete new field brings up its
    // errors instead of seeming to do nothing.
    m_errorsShown = true;
    emit fieldChanged();
    if (!canSave())
        return;
    if (m_form) {
        m_form->keepField(m_field);
        if (m_pendingPrimary == m_field->uid())
            m_form->setPrimaryField(m_field->uid());
        goBack();
        return;
    }
    addNew(m_field);
}

void FieldConfigPageState::cancel()
{
    goBack();
}

// A field the form already holds becomes primary there at once. For a new field the choice is just
// remembered, because it can be applied only after the field has been added, by add() or addNew().
// For a stored field the collection is saved with this one change.
void FieldConfigPageState::setAsPrimary()
{
    if (!m_field || (!m_host && !m_form))
        return;
    if (m_form && !m_creating) {
        m_form->setPrimaryField(m_field->uid());
        return;
    }
    if (m_creating) {
        m_pendingPrimary = m_field->uid();
        emit fieldChanged();
        return;
    }
    const Collection* c = collection();
    if (!c || !m_host->settingsPorts().editCollection)
        return;
    Collection::Changes changes;
    changes.primaryField = std::optional<QString>(m_field->uid());
    after(this, m_host->settingsPorts().editCollection(c->uid(), changes),
          [this](bool ok) {
              if (!ok)
                  showSaveError();
              emit fieldChanged();
          },
          "primary field save");
}

void FieldConfigPageState::duplicate()
{
    if (!m_field || m_creating || m_form || !m_host || !m_host->settingsPorts().createField)
        return;
    m_timer.cancel();
    m_savePending = false;
    const std::vector<SchemaFieldPtr> existing = existingFields();
    // After the highest index, so that gaps in the stored indexes never give two fields one place.
    int index = 0;
    // With stored indexes 0, 1 and 4 the copy gets 5; using the number of fields would give 3, and
    // the copy after that would land on 4. With no fields the index stays 0.
    for (const SchemaFieldPtr& f : existing)
        index = std::max(index, f->index() + 1);
    SchemaFieldPtr copy = SchemaField::duplicate(*m_field, index,
                                                 resolveDuplicateFieldName(m_field->name(), existing));
    after(this, m_host->settingsPorts().createField(copy),
          [this, copy](bool ok) {
              if (!ok) {
                  showSaveError();
                  return;
              }
              if (const auto& fill = m_host->settingsPorts().addFillFields)
                  async::detach(fill(copy->collection(), {copy->uid()}, {}), "fill offer of a copied field");
              goBack();
          },
          "field copy");
}

void FieldConfigPageState::answerDelete(bool yes)
{
    if (!yes || !m_field || m_creating || m_form || !m_host || !m_host->settingsPorts().deleteField)
        return;
    // Stops the delayed save and clears the flag leave() looks at, so that neither writes to the
    // field while it is being deleted.
    m_timer.cancel();
    m_savePending = false;
    // Keeps the deleted field alive for the event, whatever m_field holds when the deletion ends.
    const SchemaFieldPtr field = m_field;
    after(this, m_host->settingsPorts().deleteField(field->uid()),
          [this, field](bool ok) {
              if (!ok) {
                  showSaveError();
                  return;
              }
              track(analytics::AnalyticsEvent::collectionFieldDeleted, *field, collection());
              goBack();
          },
          "field delete");
}

// --- fill from chats ---

void FieldConfigPageState::offerFill()
{
    if (!canFill() || !m_host)
        return;
    const auto& ports = m_host->settingsPorts();
    const std::optional<Collection> found = storedCollection(m_field->collection());
    if (!found || !ports.pendingFill)
        return;
    const QString name = m_field->name();
    async::detach(field_config_page::counted(QPointer<FieldConfigPageState>(this), ports.pendingFill(*found, m_field->uid()),
                                             [this, found, name](int count) {
                                                 if (m_left)
                                                     return;
                                                 if (count == 0) {
                                                     showInfo(QStringLiteral("collections.settings_menu.fill.nothing"));
                                                     return;
                                                 }
                                                 m_fillCollection = found;
                                                 emit fillAsked(count, name);
                                             }),
                  "fill count");
}

void FieldConfigPageState::answerFill(bool yes)
{
    // Either answer uses up the question, so a yes repeated later starts no second fill.
    std::optional<Collection> target = std::exchange(m_fillCollection, std::nullopt);
    if (!yes || !target || !m_field || m_left || !m_host || !m_host->settingsPorts().startFill)
        return;
    async::detach(field_config_page::filling(QPointer<FieldConfigPageState>(this),
                                             m_host->settingsPorts().startFill(*target, m_field->uid()),
                                             [this](const QString& key) {
                                                 if (key.endsWith(QLatin1String(".failed"))) {
                                                     if (m_host->settingsPorts().showError)
                                                         m_host->settingsPorts().showError(screenText(key));
                                                 } else
                                                     showInfo(key);
                                             }),
                  "fill start");
}

QString FieldConfigPageState::fileQuestionText(int records, const QString& name) const
{
    return countedText(QStringLiteral("varnel.collection.edit.files_question"), records).replace(QLatin1String("{fields}"), name);
}

QString FieldConfigPageState::fillQuestionText(int records, const QString& name) const
{
    return countedText(QStringLiteral("collections.settings_menu.fill.message"), records).replace(QLatin1String("{field}"), name);
}

// Exactly 1 takes the .one form, while 0, 2 and above take .other. The callers put the field name
// in after the translation. Without a host the key itself is returned.
QString FieldConfigPageState::countedText(const QString& key, int count) const
{
    const QString form = key + (count == 1 ? QLatin1String(".one") : QLatin1String(".other"));
    return m_host ? m_host->t(form, QString::number(count)) : form;
}

// --- leaving ---

void FieldConfigPageState::goBack()
{
    if (m_left)
        return;
    if (m_form)
        m_form->back();
    else if (m_controller && m_stepIndex == m_controller->count() - 1)
        m_controller->navigateBack();
}

// Runs its work once. The flag is looked at besides the timer because it stays set after a failed
// save and after inputsLeaving() has stopped the timer, two cases where a change is still not
// stored. A new field or one in a form is not saved here.
void FieldConfigPageState::leave()
{
    if (m_left)
        return;
    const bool pending = takePending(m_timer);
    if (m_field && !m_creating && !m_form && (pending || m_savePending) && canSave() && m_host)
        storeExisting(m_field, false);
    m_left = true;
}

void FieldConfigPageState::track(analytics::AnalyticsEvent event, const SchemaField& field,
                                 const Collection* collection) const
{
    // Without a collection, the event carries the id from the field and leaves out the field count
    // and age. The age is in whole days, rounded down: 47 hours give 1.
    if (!m_host || !m_host->listPorts().track)
        return;
    CollectionListPorts::Properties properties{{"collection_id", collection ? collection->uid() : field.collection()},
                                               {"field_type", storedValue(field.type())}};
    if (collection) {
        properties.set("field_count", static_cast<long long>(collection->fields().size()));
        const auto age = std::chrono::system_clock::now() - collection->createdAt();
        properties.set("days_since_created",
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::hours>(age).count() / 24));
    }
    m_host->listPorts().track(event, properties);
}

void FieldConfigPageState::showInfo(const QString& key) const
{
    if (m_host && m_host->settingsPorts().showInfo)
        m_host->settingsPorts().showInfo(screenText(key));
}

} // namespace pellum::collection
