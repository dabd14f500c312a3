/*
 * Draws one record of the open collection and passes the user's edits and decisions on. Once a
 * scope with its host and state and a record uid are set, maybeStart reads the record and
 * startWith builds a RecordViewController around it. That controller holds the record, and the
 * getters here compute their answers from it and from the scope's collection on each call. Edits
 * travel from a cached editor through saver() to the controller, whose changed callback leads to
 * recordUpdated, which refreshes editors and bindings. dispose must run before the controller is
 * dropped, since it ends the editors, the review watch and the controller together.
 */
#include "features/collection/views/RecordViewState.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/FieldEditorStates.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScope.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordViewController.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/extensions/ShareFormatExtension.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "services/extraction/models/AiRecordChange.h"

#include <exception>

namespace pellum::collection {

RecordViewState::RecordViewState(QObject* parent) : QObject(parent) {}

RecordViewState::~RecordViewState()
{
    dispose();
}

CollectionScope* RecordViewState::scope() const
{
    return m_scope;
}

void RecordViewState::setScope(CollectionScope* scope)
{
    if (m_scope == scope)
        return;
    // The scope may arrive before its host does, so hostChanged leads to maybeStart as well. Scope
    // and record uid can therefore be set in either order.
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &CollectionScope::hostChanged, this, &RecordViewState::maybeStart);
    emit inputsChanged();
    maybeStart();
}

void RecordViewState::setRecordUid(const QString& uid)
{
    if (m_recordUid == uid)
        return;
    // The host keys a view by its record: another record is another view.
    dispose();
    // dispose needs the controller, so it is dropped after that call and before the new uid is
    // stored. Until the next record is read, loaded() is false and the getters give their empty
    // answers.
    m_controller.reset();
    m_recordUid = uid;
    // A read that was started for the former uid carries the old number, so its result is not
    // shown under the new uid.
    ++m_generation;
    emit inputsChanged();
    emit recordChanged();
    maybeStart();
}

std::optional<Collection> RecordViewState::collection() const
{
    if (!m_scope || !m_scope->state())
        return std::nullopt;
    return m_scope->state()->collectionValue();
}

// Without a host or a text port the key itself is returned and the arguments are dropped, so a
// label still shows something.
QString RecordViewState::text(const QString& key, const QStringList& args) const
{
    const CollectionFeatureHost* host = m_scope ? m_scope->host() : nullptr;
    if (host && host->recordViewPorts().text)
        return host->recordViewPorts().text(key, args);
    return key;
}

QString RecordViewState::t(const QString& key) const
{
    return text(key);
}

void RecordViewState::maybeStart()
{
    // Called from every input that may complete the set, so it returns quietly while one of them
    // is absent. Once a controller exists, a further call changes nothing.
    if (m_controller || m_loading || m_recordUid.isEmpty() || !m_scope || !m_scope->host() || !m_scope->state())
        return;
    const RecordViewPorts& ports = m_scope->host()->recordViewPorts();
    if (!ports.visible)
        return;
    m_loading = true;
    const unsigned generation = m_generation;
    Future<std::optional<Record>> read = ports.visible(m_recordUid);
    // The read can outlast this object, so the callback holds a QPointer and tests it before
    // touching a member. The other callbacks handed out in startWith do the same.
    QPointer<RecordViewState> self(this);
    read.onComplete([self, read, generation] {
        if (!self || self->m_generation != generation)
            return;
        self->m_loading = false;
        // A failed read leaves the view open but not loaded, and its error goes to async::detach.
        // A read that succeeds without finding a record is different: there is nothing to show, so
        // the view asks to be closed.
        if (read.hasError()) {
            async::detach(read, "RecordView read");
            return;
        }
        std::optional<Record> record = read.result();
        if (!record) {
            emit self->closeRequested();
            return;
        }
        try {
            self->startWith(std::move(*record));
        } catch (const std::exception& error) {
            // A host without the record view's ports: the view stays empty.
            qCWarning(lcCollectionScreens) << "RecordView: cannot show" << self->m_recordUid << error.what();
        }
    });
}

void RecordViewState::startWith(Record record)
{
    CollectionFeatureHost* host = m_scope->host();
    QPointer<RecordViewState> self(this);
    RecordViewController::Options options;
    // These flags are copied when the controller is made. Changing isNew or closeAfterReview later
    // does not reach a controller that already runs.
    options.isNew = m_isNew;
    options.closeAfterReview = m_closeAfterReview;
    options.onClose = [self] {
        if (self)
            emit self->closeRequested();
    };
    options.changed = [self] {
        if (self)
            self->recordUpdated();
    };
    // The draft callbacks are set only when the host offers continuing, so otherwise the
    // controller gets none. They read m_recordUid when they are called, not when they are made.
    if (m_continues) {
        options.nextDraft = [self]() -> std::optional<Record> {
            if (!self || !self->m_scope || !self->m_scope->state())
                return std::nullopt;
            return self->m_scope->state()->nextDraftAfter(self->m_recordUid);
        };
        options.onContinue = [self](Record next) {
            if (!self)
                return;
            // The scope's state is told before the signal goes out. A listener of
            // continueRequested may set the next uid on this same object, and m_recordUid would
            // then no longer name the draft being left.
            if (self->m_scope && self->m_scope->state())
                self->m_scope->state()->continuedFrom(self->m_recordUid, next.uid());
            emit self->continueRequested(next.uid());
        };
    }
    // The member is assigned before start(), because recordUpdated returns at once while
    // m_controller is null and a change reported during the start would be lost.
    m_controller = RecordViewController::create(host->recordViewPorts(), std::move(record), std::move(options));
    m_controller->start();
    const CollectionScopePorts& scopePorts = host->scopePorts();
    // The returned function ends the watch. It is kept for dispose, which calls it once and then
    // clears it.
    if (scopePorts.watchReview)
        m_stopWatchingReview = scopePorts.watchReview([self] {
            if (self)
                emit self->pendingChanged();
        });
    host->watchConnectivity(this, [self] {
        if (self)
            emit self->syncChanged();
    });
    // The revision and the row keys are brought up to date before recordChanged, so bindings that
    // run on the signal read the new state. Pending change and sync status have notify signals of
    // their own and need them here too.
    ++m_revision;
    updateRowKeys();
    emit recordChanged();
    emit pendingChanged();
    emit syncChanged();
}

// Runs on each change the controller reports. It pushes the new values into editors that already
// exist instead of making new ones, so the objects QML holds stay the same.
void RecordViewState::recordUpdated()
{
    if (!m_controller)
        return;
    const Record& record = m_controller->record();
    for (auto it = m_textEditors.begin(); it != m_textEditors.end(); ++it) {
        // Stays null when the record no longer has a value for the field, and setValue is then
        // given that null, so the editor does not keep the former value.
        FieldValuePtr value;
        for (const FieldValuePtr& v : record.values())
            if (v->fieldUid() == it.key())
                value = v;
        it.value()->setValue(value);
    }
    for (auto it = m_fieldEditors.begin(); it != m_fieldEditors.end(); ++it) {
        auto [field, value] = fieldAndValue(it.key());
        // An editor whose field has left the collection is skipped and keeps its last state.
        if (field)
            updateFieldEditorState(it.value(), std::move(field), std::move(value));
    }
    ++m_revision;
    updateRowKeys();
    emit recordChanged();
    emit syncChanged();
}

void RecordViewState::updateRowKeys()
{
    QStringList keys;
    for (const QVariant& row : rows())
        keys << row.value<RecordFieldRow>().key;
    // Compares keys and their order, not values. With keys a, b, an edit to the value of b ends
    // here without a signal, while a new field c gives a, b, c and emits rowKeysChanged.
    if (keys == m_rowKeys)
        return;
    m_rowKeys = keys;
    emit rowKeysChanged();
}

QVariant RecordViewState::row(const QString& key) const
{
    // rows() builds the whole list anew on each call, so looking up one row costs as much as
    // building them all.
    for (const QVariant& r : rows())
        if (r.value<RecordFieldRow>().key == key)
            return r;
    return {};
}

QString RecordViewState::title() const
{
    const std::optional<Collection> c = collection();
    return m_controller && c ? RecordDisplay::primaryTitle(m_controller->record(), *c, *environmentOf(m_scope ? m_scope->host() : nullptr)) : QString();
}

RecordReviewMode RecordViewState::mode() const
{
    // Without a record the mode is reviewed, so no review state is claimed before the read is
    // done.
    return m_controller ? RecordReviewMode::of(m_controller->record()) : RecordReviewMode::reviewed;
}

QVariantList RecordViewState::rows() const
{
    const std::optional<Collection> c = collection();
    QVariantList out;
    if (!m_controller || !c)
        return out;
    const RecordFieldRow::Text texts = [this](const QString& key, const QStringList& args) { return text(key, args); };
    for (const RecordFieldRow& row : RecordFieldRow::build(*c, m_controller->record(), texts, *environmentOf(m_scope ? m_scope->host() : nullptr)))
        out << QVariant::fromValue(row);
    return out;
}

RecordSyncStatus RecordViewState::syncStatus() const
{
    // Counts as synced while there is no record or host to judge by.
    if (!m_controller || !m_scope || !m_scope->host())
        return RecordSyncStatus::synced;
    return recordSyncStatusOf(m_controller->record(), m_scope->host()->isConnected());
}

std::shared_ptr<const extraction::AiRecordChange> RecordViewState::pendingChange() const
{
    // A record whose mode shows the banner is itself still under review, so no pending change is
    // offered for it. A result that is not null also proves that the controller, the scope and the
    // host exist, which acceptChangeAs relies on.
    if (!m_controller || mode().showBanner || !m_scope || !m_scope->host())
        return nullptr;
    const CollectionScopePorts& ports = m_scope->host()->scopePorts();
    if (!ports.pendingChanges)
        return nullptr;
    return ports.pendingChanges().value(m_recordUid);
}

QString RecordViewState::pendingChangeUid() const
{
    const std::shared_ptr<const extraction::AiRecordChange> change = pendingChange();
    return change ? change->uid() : QString();
}

const Record* RecordViewState::shownRecord() const
{
    // Points into the controller's own record. Callers should use it at once and not keep it, as
    // setRecordUid lets go of the controller.
    return m_controller ? &m_controller->record() : nullptr;
}

QString RecordViewState::acceptLabel() const
{
    if (!m_continues || !m_scope || !m_scope->state())
        return {};
    // The numbers fill the text's placeholders in order: for the second of five drafts the
    // arguments are "2" and "5". A total of zero or less means there is no progress to tell, and
    // the label is empty.
    const auto [position, total] = m_scope->state()->draftProgress(m_recordUid);
    if (total <= 0)
        return {};
    return text(QStringLiteral("collections.review.accept_progress"), {QString::number(position), QString::number(total)});
}

bool RecordViewState::busy() const
{
    return m_controller && m_controller->busy();
}

std::pair<SchemaFieldPtr, FieldValuePtr> RecordViewState::fieldAndValue(const QString& fieldUid) const
{
    const std::optional<Collection> c = collection();
    if (!m_controller || !c)
        return {};
    SchemaFieldPtr field;
    // Neither loop stops at its first match, so if a uid occurred twice, the last one would be
    // taken.
    for (const SchemaFieldPtr& f : c->fields())
        if (f->uid() == fieldUid)
            field = f;
    FieldValuePtr value;
    for (const FieldValuePtr& v : m_controller->record().values())
        if (v->fieldUid() == fieldUid)
            value = v;
    return {std::move(field), std::move(value)};
}

std::function<void(FieldValuePtr)> RecordViewState::saver() const
{
    // The weak pointer keeps an editor from prolonging the controller's life. It is bound to the
    // controller of this moment: an edit that arrives after that one is gone is dropped and does
    // not reach the next record's controller.
    std::weak_ptr<RecordViewController> controller = m_controller;
    return [controller](FieldValuePtr v) {
        if (auto c = controller.lock())
            c->handleFieldSaved(std::move(v));
    };
}

TextWidgetState* RecordViewState::textEditor(const QString& fieldUid)
{
    // The same editor is returned on each call until dispose, so QML may ask repeatedly. A null
    // answer is not stored, so a field that is missing now can still get an editor later.
    if (TextWidgetState* known = m_textEditors.value(fieldUid))
        return known;
    auto [field, value] = fieldAndValue(fieldUid);
    // The cast gives null both for a missing field and for one that is not a text field, so the
    // single test covers both.
    auto text = std::dynamic_pointer_cast<const TextSchemaField>(field);
    if (!text)
        return nullptr;
    const RecordViewPorts& ports = m_scope->host()->recordViewPorts();
    auto* editor = new TextWidgetState(text, value, saver(), m_recordUid, ports.openUrl,
                                       environmentOf(m_scope->host()), this);
    m_textEditors.insert(fieldUid, editor);
    return editor;
}

CheckboxWidgetState* RecordViewState::checkboxEditor(const QString& fieldUid)
{
    if (CheckboxWidgetState* known = m_checkboxes.value(fieldUid))
        return known;
    auto [field, value] = fieldAndValue(fieldUid);
    if (!field)
        return nullptr;
    auto* editor = new CheckboxWidgetState(field, value, saver(), m_recordUid, this);
    m_checkboxes.insert(fieldUid, editor);
    return editor;
}

QObject* RecordViewState::fieldEditor(const QString& fieldUid)
{
    if (QObject* known = m_fieldEditors.value(fieldUid))
        return known;
    auto [field, value] = fieldAndValue(fieldUid);
    if (!field)
        return nullptr;
    FieldEditorInputs inputs;
    inputs.field = std::move(field);
    inputs.value = std::move(value);
    inputs.onChanged = saver();
    inputs.entity = m_recordUid;
    // The editor gets its own copy of the record as it stands now, because the controller's record
    // can change while the editor lives.
    inputs.record = std::make_shared<const Record>(m_controller->record());
    inputs.showAll = true;
    QObject* editor = makeFieldEditorState(m_scope->host()->fieldEditorPorts(), std::move(inputs),
                                           text(QStringLiteral("common.unknown_user")), this);
    // Kinds without an editor state give null, which stays out of the map because recordUpdated
    // hands its entries to updateFieldEditorState.
    if (editor)
        m_fieldEditors.insert(fieldUid, editor);
    return editor;
}

void RecordViewState::accept()
{
    if (m_controller) {
        async::detach(m_controller->accept(), "RecordView accept");
        // busy is announced through recordChanged, so the signal makes the controls read it again
        // right after the call has started.
        emit recordChanged();
    }
}

void RecordViewState::decline(const QRectF& anchor, bool hasAnchor)
{
    if (m_controller)
        async::detach(m_controller->decline(hasAnchor ? std::optional(anchor) : std::nullopt), "RecordView decline");
}

void RecordViewState::acceptChange()
{
    acceptChangeAs(std::nullopt);
}

void RecordViewState::acceptChangeAs(std::optional<extraction::AiRecordChange> edited)
{
    // The change is fetched once and held by shared pointer, so the staleness test, the uid and
    // the controller all work on the same change even if the pending list moves on.
    const std::shared_ptr<const extraction::AiRecordChange> change = pendingChange();
    if (!m_controller || !change)
        return;
    // Stale against the change as it was drafted: the user's edits leave its base values.
    const bool stale = change->isStaleAgainst(m_controller->record(), *environmentOf(m_scope->host()));
    async::detach(m_controller->acceptChange(change->uid(), std::move(edited), stale, change), "RecordView accept change");
    emit recordChanged();
}

void RecordViewState::declineChange(const QRectF& anchor, bool hasAnchor)
{
    const QString uid = pendingChangeUid();
    if (m_controller && !uid.isEmpty())
        async::detach(m_controller->declineChange(uid, hasAnchor ? std::optional(anchor) : std::nullopt),
                      "RecordView decline change");
}

QString RecordViewState::shareText() const
{
    const std::optional<Collection> c = collection();
    if (!m_controller || !c)
        return {};
    return shareContent(m_controller->record(), *c, *environmentOf(m_scope ? m_scope->host() : nullptr)).text;
}

QVariantList RecordViewState::shareFiles() const
{
    QVariantList out;
    if (!m_controller)
        return out;
    for (const FieldValuePtr& value : m_controller->record().values()) {
        const auto* files = dynamic_cast<const FileValue*>(value.get());
        if (!files)
            continue;
        for (const files::RemoteFile& file : files->files()) {
            // Each file becomes a plain map that QML can read. The local path is set only for a
            // file that has one.
            QVariantMap plain = file.toLocalJson().toVariantMap();
            if (file.localFile)
                plain.insert(QStringLiteral("localFile"), *file.localFile);
            out << plain;
        }
    }
    return out;
}

bool RecordViewState::canSendToChat() const
{
    return !shareText().trimmed().isEmpty() || !shareFiles().isEmpty();
}

QVariantMap RecordViewState::sendContext()
{
    // Each call counts one opening when there is a usage port, so it belongs in the action that
    // opens the share sheet and not in a binding.
    if (!m_controller)
        return QVariantMap();
    const QVariantMap context =
        analytics::variantMapOf(CollectionAnalytics::sendContext(m_controller->record(), "picker", "record_view", {}));
    if (m_scope && m_scope->host()) {
        const RecordViewPorts& ports = m_scope->host()->recordViewPorts();
        if (ports.usage)
            ports.usage->count(QStringLiteral("recordShareOpened"));
    }
    return context;
}

void RecordViewState::retrySync()
{
    if (!m_scope || !m_scope->host())
        return;
    CollectionFeatureHost* host = m_scope->host();
    if (!host->isConnected()) {
        emit warning(text(QStringLiteral("collections.record_not_synced")));
        return;
    }
    host->syncPorts().retry();
}

void RecordViewState::copy()
{
    const QString shared = shareText();
    // Trimming serves the test alone: the text goes to the clipboard with its own spacing.
    if (shared.trimmed().isEmpty() || !m_scope || !m_scope->host())
        return;
    const RecordViewPorts& ports = m_scope->host()->recordViewPorts();
    if (ports.copyText)
        ports.copyText(shared);
    if (ports.usage)
        ports.usage->count(QStringLiteral("recordCopied"));
    // The clipboard and the count do not depend on the view being visible, but the message does:
    // it is left out once the controller says it is no longer shown.
    if (ports.showInfo && m_controller && m_controller->shown())
        ports.showInfo(text(QStringLiteral("collections.settings_menu.share_preview.copied")));
}

void RecordViewState::answerDelete(bool confirmed)
{
    if (m_controller)
        async::detach(m_controller->deleteAnswered(confirmed), "RecordView delete");
}

void RecordViewState::openChats()
{
    if (!m_controller)
        return;
    m_controller->sourcesOpened();
    emit chatsRequested();
}

// Runs from setRecordUid, from the destructor and from QML, so it may run twice for one record.
// The emptied maps and the cleared watch leave a second run nothing but the controller's own
// dispose to call. The controller itself stays set, so the getters still answer while the view is
// taken down.
void RecordViewState::dispose()
{
    // The view's items may still be bound to the editors while they are taken down, so
    // the editors go after them.
    for (TextWidgetState* editor : std::as_const(m_textEditors)) {
        editor->dispose();
        editor->deleteLater();
    }
    m_textEditors.clear();
    for (CheckboxWidgetState* editor : std::as_const(m_checkboxes))
        editor->deleteLater();
    m_checkboxes.clear();
    for (QObject* editor : std::as_const(m_fieldEditors))
        editor->deleteLater();
    m_fieldEditors.clear();
    if (m_stopWatchingReview) {
        m_stopWatchingReview();
        m_stopWatchingReview = {};
    }
    if (m_controller)
        m_controller->dispose();
}

} // namespace pellum::collection
