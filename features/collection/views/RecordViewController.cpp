/*
 * Keeps the record on screen, collects the fields edited in it and writes them through the ports,
 * one save after another. An edit replaces m_record and starts a timer; the timer, a review
 * decision or leaving the view calls save(), which chains runSave(), write() and canSave().
 * Decisions and deletion use m_busy, m_declining and m_deleting to shut each other or the writes
 * out, and these flags are read again after waits because they can change meanwhile. The longer
 * tasks are static coroutines that take the controller as a shared pointer, which keeps it alive
 * until they end. start() follows create(), and dispose() ends the view while its last save may
 * still run.
 */
#include "features/collection/views/RecordViewController.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "features/collection/views/RecordReviewMode.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellum::collection {

namespace record_view_controller {

QString describe(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

} // namespace record_view_controller

// The detail follows the name after a space, as in "recordSaved manual"; an empty detail leaves
// the bare name without a trailing space.
void RecordingRecordViewUsage::count(const QString& name, const QString& detail)
{
    m_lines << (detail.isEmpty() ? name : name + QLatin1Char(' ') + detail);
    qCDebug(lcCollectionScreens).noquote() << "record view usage:" << m_lines.last();
}

// The constructor is private, so std::make_shared could not reach it. The object must be owned by
// a shared_ptr before any work starts, since saves and decisions call shared_from_this().
std::shared_ptr<RecordViewController> RecordViewController::create(RecordViewPorts ports, Record record,
                                                                   Options options)
{
    return std::shared_ptr<RecordViewController>(
        new RecordViewController(std::move(ports), std::move(record), std::move(options)));
}

// m_persisted reads m_options rather than the parameter, which has been moved from by then. The
// listener key is built from the object's address, so two controllers alive at once have different
// keys.
RecordViewController::RecordViewController(RecordViewPorts ports, Record record, Options options)
    : m_ports(std::move(ports)), m_options(std::move(options)), m_record(record), m_openedSnapshot(record),
      m_listenerKey(QStringLiteral("record_view_") + QString::number(quintptr(this), 16)),
      m_persisted(!m_options.isNew), m_openedAt(async::Clock::now())
{
    // Ports listed here are called without a check later on. The others, such as showError, text,
    // review.saveEdits and the reports, are tested right before use, so a new port belongs in one
    // of the two groups.
    requirePorts("RecordViewController", {{"visible", bool(m_ports.visible)},
                                          {"stateOf", bool(m_ports.stateOf)},
                                          {"save", bool(m_ports.save)},
                                          {"deleteRecord", bool(m_ports.deleteRecord)},
                                          {"setCollectionListener", bool(m_ports.setCollectionListener)},
                                          {"review.acceptAll", bool(m_ports.review.acceptAll)},
                                          {"review.decline", bool(m_ports.review.decline)}});
    if (!m_ports.usage)
        m_ports.usage = std::make_shared<RecordingRecordViewUsage>();
    // Fixed at opening, so a draft that is reviewed while shown still counts as one that was
    // opened as a draft.
    m_openedAsDraft = !m_options.isNew && !m_record.data().reviewed;
}

RecordViewController::~RecordViewController() = default;

void RecordViewController::start()
{
    if (m_started)
        return;
    m_started = true;
    // The listener holds a weak pointer, so being registered does not keep the controller alive.
    // It is registered here and not in the constructor, where weak_from_this() would still be
    // empty.
    std::weak_ptr<RecordViewController> weak = weak_from_this();
    m_ports.setCollectionListener(m_listenerKey.toStdString(), [weak] {
        if (auto self = weak.lock())
            async::detach(self->reload(), "RecordView reload");
    });
    // A new record counts no opening; its first edit counts it as created, and dispose() counts it
    // as abandoned when no edit came.
    if (m_options.isNew)
        return;
    if (m_openedAsDraft) {
        count(QStringLiteral("draftOpened"));
    } else {
        count(QStringLiteral("recordOpen"));
        count(QStringLiteral("recordOpenedDistinct"), m_record.uid());
    }
}

void RecordViewController::count(const QString& name, const QString& detail) const
{
    m_ports.usage->count(name, detail);
}

// Without a text port the key itself is shown, and without a showError port the failure stays
// silent.
void RecordViewController::showError() const
{
    if (m_ports.showError)
        m_ports.showError(m_ports.text ? m_ports.text(QStringLiteral("common.error_occurred"), {})
                                       : QStringLiteral("common.error_occurred"));
}

// The three conditions cover an edit waiting for the timer, a save still running, and fields put
// back after a failed or held write when no timer is set.
bool RecordViewController::editWaiting() const
{
    return m_saveTimer.isPending() || m_pendingSave.has_value() || !m_editedFields.isEmpty();
}

void RecordViewController::handleFieldSaved(FieldValuePtr value)
{
    if (!value || !m_shown)
        return;
    // Works on a copy of the data: a value for a field already held replaces it in place, any
    // other is appended. With values for fields a and b, an edit of b keeps two values and an edit
    // of c makes three.
    Record::Make make = m_record.data();
    const auto same = std::find_if(make.values.begin(), make.values.end(),
                                   [&value](const FieldValuePtr& held) { return held->fieldUid() == value->fieldUid(); });
    if (same != make.values.end())
        *same = value;
    else
        make.values.push_back(value);
    // The record is replaced before changed() is called, so a redraw from that callback already
    // reads the new value.
    m_record = Record::make(std::move(make));
    if (m_options.changed)
        m_options.changed();
    count(RecordReviewMode::of(m_record).countAsDraft ? QStringLiteral("draftEdit") : QStringLiteral("recordEdit"));
    // m_createdCounted lets this happen once per view, however many fields are filled in.
    if (m_options.isNew && !m_createdCounted) {
        m_createdCounted = true;
        count(QStringLiteral("recordCreated"));
        count(QStringLiteral("recordSaved"), QStringLiteral("manual"));
    }
    // A set, so two edits of one field before the write leave one entry; the write takes the
    // newest value from the record.
    m_editedFields.insert(value->fieldUid());
    scheduleSave();
}

// Edits at 0 ms and 200 ms lead to one write at about 500 ms, as the delay runs from the last of
// them. The weak pointer lets the controller go while the timer waits.
void RecordViewController::scheduleSave()
{
    std::weak_ptr<RecordViewController> weak = weak_from_this();
    m_saveTimer.start(kSaveDelay, [weak] {
        if (auto self = weak.lock())
            async::detach(self->save(), "RecordView save");
    });
}

// With no edited fields this answers the running save, or true when there is none, so a caller can
// wait for "everything stored" without knowing which case holds. With edited fields it queues a
// new write behind the running one.
Future<bool> RecordViewController::save()
{
    m_saveTimer.cancel();
    std::optional<Future<bool>> previous = m_pendingSave;
    if (m_editedFields.isEmpty())
        return previous ? *previous : Future<bool>::ready(true);
    // Emptying the set here separates the writes: fields edited from now on belong to the next
    // save, while this one carries its own copy of the record and field names.
    QSet<QString> fields = std::exchange(m_editedFields, {});
    Future<bool> task = runSave(shared_from_this(), previous, m_record, std::move(fields));
    // A save that has already ended is not kept as pending, since nothing is left to wait for.
    if (task.isReady())
        return task;
    m_pendingSave = task;
    std::weak_ptr<RecordViewController> weak = weak_from_this();
    // Registered before anyone else waits on the task, so it runs first when it ends.
    task.onComplete([weak, task] {
        auto self = weak.lock();
        // Clears only its own entry. If save B was queued while A ran, m_pendingSave holds B when
        // A ends and must stay, or the next save would not wait for B.
        if (self && self->m_pendingSave && self->m_pendingSave->sameAs(task))
            self->m_pendingSave.reset();
    });
    return task;
}

// Waits for the previous save, writes, then decides what becomes of the fields. They go back into
// m_editedFields when the write was held or failed, and are dropped when it was stored or refused.
Future<bool> RecordViewController::runSave(std::shared_ptr<RecordViewController> self,
                                           std::optional<Future<bool>> previous, Record record, QSet<QString> fields)
{
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // The write before this one reports its own failure.
        }
    }
    // Reached only after the previous write ended, so an older copy of the record cannot be stored
    // over a newer one by this chain.
    Future<WriteOutcome> written = write(self, record, fields);
    const WriteOutcome outcome = co_await written;
    switch (outcome) {
    case WriteOutcome::written:
        self->m_failedWrites = 0;
        break;
    case WriteOutcome::held:
        // Held back while a decline runs: written once the decline is cancelled.
        self->m_editedFields.unite(fields);
        break;
    case WriteOutcome::failed:
        self->m_editedFields.unite(fields);
        ++self->m_failedWrites;
        // The first failure raises the count to 1 and sets the timer again; a second in a row
        // makes it 2 and shows the error without another timer. The fields stay in m_editedFields
        // and go out with the next save. During a decline or delete the error is shown at once,
        // because no retry may be scheduled then.
        if (self->m_failedWrites > 1 || self->m_declining || self->m_deleting)
            self->showError();
        else if (self->m_shown)
            self->scheduleSave();
        else
            // The view is gone and no later edit will carry these fields: try once more now.
            async::detach(self->save(), "RecordView save retry");
        break;
    case WriteOutcome::refused:
        break;
    }
    // Held and refused writes answer false as well, so accepting stops unless the edits were
    // really stored.
    co_return outcome == WriteOutcome::written;
}

// Turns each way a write can end into an outcome. Exceptions are caught here and become "failed",
// so runSave() can handle them along with the other outcomes.
Future<RecordViewController::WriteOutcome> RecordViewController::write(std::shared_ptr<RecordViewController> self,
                                                                       Record record, QSet<QString> fields)
{
    try {
        if (self->m_declining || self->m_deleting)
            co_return self->m_deleting ? WriteOutcome::refused : WriteOutcome::held;
        Future<bool> allowed = canSave(self, record.uid());
        const bool may = co_await allowed;
        if (!may) {
            // canSave() gives only yes or no, and a decline or delete may have begun while it
            // waited, so the flags are read again to tell a write to repeat later from one to
            // drop.
            if (self->m_deleting)
                co_return WriteOutcome::refused;
            co_return self->m_declining ? WriteOutcome::held : WriteOutcome::refused;
        }
        Future<Record> saved = self->m_ports.save(record, fields);
        const Record stored = co_await saved;
        // From here on a record without a state counts as vanished, not as one that was not stored
        // yet.
        self->m_persisted = true;
        if (self->m_ports.reports.recordSaved)
            self->m_ports.reports.recordSaved(stored, fields);
        co_return WriteOutcome::written;
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote()
            << "RecordView: saving " + record.uid() + " failed: " + record_view_controller::describe(std::current_exception());
    }
    co_return WriteOutcome::failed;
}

Future<bool> RecordViewController::canSave(std::shared_ptr<RecordViewController> self, QString uid)
{
    if (self->m_declining || self->m_deleting)
        co_return false;
    Future<std::optional<RecordReviewState>> read = self->m_ports.stateOf(uid);
    const std::optional<RecordReviewState> state = co_await read;
    // Reading the state takes time in which the user may have started a decline or delete, so the
    // first check does not suffice.
    if (self->m_declining || self->m_deleting)
        co_return false;
    // No state is normal for a new record before its first write, which is allowed. For a
    // persisted one it means that the record is gone, and writing would bring it back.
    if (!state)
        co_return !self->m_persisted;
    if (state->softDeleted)
        co_return false;
    co_return !state->declining;
}

// The time runs from the controller's construction to this call, so it includes any wait for a
// save that precedes the decision.
QVariantMap RecordViewController::reviewProperties() const
{
    QVariantMap properties;
    properties.insert(QStringLiteral("review_ms"), qint64((async::Clock::now() - m_openedAt).count()));
    properties.insert(QStringLiteral("sources_opened"), m_sourcesOpened);
    return properties;
}

void RecordViewController::leave(bool dropEdits)
{
    if (dropEdits) {
        // Otherwise dispose() would find the timer pending and start a save for edits that are
        // meant to be dropped.
        m_saveTimer.cancel();
        return;
    }
    // Edits typed while a decision ran are written before the view goes.
    if (m_saveTimer.isPending() || !m_editedFields.isEmpty())
        async::detach(save(), "RecordView save on leaving");
}

void RecordViewController::close(bool dropEdits)
{
    if (m_leaving)
        return;
    // Shared by close() and continueTo(), so only the first of them acts. It is set before the
    // callbacks, which may lead back into this controller.
    m_leaving = true;
    leave(dropEdits);
    if (m_options.onClose)
        m_options.onClose();
}

void RecordViewController::continueTo(Record next)
{
    if (m_leaving)
        return;
    m_leaving = true;
    leave(false);
    if (m_options.onContinue)
        m_options.onContinue(std::move(next));
}

std::optional<Record> RecordViewController::nextDraftIfContinuing() const
{
    // Both callbacks are needed: a next draft is of no use when the host cannot open it, and the
    // caller then closes the view.
    if (m_options.onContinue && m_options.nextDraft)
        return m_options.nextDraft();
    return std::nullopt;
}

void RecordViewController::sourcesOpened()
{
    count(QStringLiteral("sourcesOpened"));
    m_sourcesOpened = true;
}

Future<void> RecordViewController::accept()
{
    return acceptDraft(shared_from_this());
}

Future<void> RecordViewController::acceptDraft(std::shared_ptr<RecordViewController> self)
{
    if (self->m_busy)
        co_return;
    self->m_busy = true;
    try {
        // Read before the first wait, so the answer reflects the drafts as they stood before this
        // one was accepted.
        const std::optional<Record> next = self->nextDraftIfContinuing();
        Future<bool> saved = self->save();
        const bool stored = co_await saved;
        if (!self->m_shown)
            co_return;
        // The view stays open and usable, with the unsaved fields still on screen.
        if (!stored) {
            // Accepting now would accept the record without the edits on screen.
            self->m_busy = false;
            self->showError();
            co_return;
        }
        QVariantMap properties = self->reviewProperties();
        // Compares the record as it was opened with the one now shown. Entries from the report
        // replace review properties of the same name.
        if (self->m_ports.reports.draftEdits)
            properties.insert(self->m_ports.reports.draftEdits(self->m_openedSnapshot, self->m_record));
        Future<bool> accepted = self->m_ports.review.acceptAll(
            {self->m_record.collectionUid(), QStringLiteral("single"), {self->m_record.uid()}, {}, properties, std::nullopt});
        const bool done = co_await accepted;
        if (!self->m_shown)
            co_return;
        // A false answer is not treated as an error: the view just becomes usable again.
        if (!done) {
            self->m_busy = false;
            co_return;
        }
        // m_busy stays set on this way out, which keeps dispose() from counting the draft as left
        // undecided.
        if (next)
            self->continueTo(*next);
        else
            self->close(false);
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: accepting " + self->m_record.uid() + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
        self->m_busy = false;
        self->showError();
    }
}

Future<void> RecordViewController::decline(std::optional<QRectF> anchor)
{
    return declineDraft(shared_from_this(), anchor);
}

Future<void> RecordViewController::declineDraft(std::shared_ptr<RecordViewController> self,
                                                std::optional<QRectF> anchor)
{
    if (self->m_busy)
        co_return;
    self->m_busy = true;
    // Set before the running save is awaited, so a write that is still reading the record's state
    // sees it and is held back. One that is already storing finishes before the decline is asked
    // for.
    self->m_declining = true;
    bool declined = false;
    try {
        self->m_saveTimer.cancel();
        if (self->m_pendingSave) {
            Future<bool> running = *self->m_pendingSave;
            co_await running;
        }
        Future<bool> asked = self->m_ports.review.decline({self->m_record.collectionUid(), QStringLiteral("single"),
                                                           {self->m_record.uid()}, {}, self->reviewProperties(), anchor});
        declined = co_await asked;
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: declining " + self->m_record.uid() + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
        self->showError();
    }
    // A thrown decline also arrives here with declined still false, and is then handled like a
    // cancelled one.
    if (!self->m_shown)
        co_return;
    if (declined) {
        self->close(true);
        co_return;
    }
    self->m_busy = false;
    self->m_declining = false;
    // Covers both edits made while the reason was asked and fields that a held write put back;
    // their timer was cancelled or their write never began.
    if (!self->m_editedFields.isEmpty())
        self->scheduleSave();
}

Future<void> RecordViewController::acceptChange(QString changeUid,
                                                std::optional<extraction::AiRecordChange> edited, bool stale,
                                                std::shared_ptr<const extraction::AiRecordChange> proposed)
{
    return acceptChangeNow(shared_from_this(), std::move(changeUid), std::move(edited), stale, std::move(proposed));
}

Future<void> RecordViewController::acceptChangeNow(std::shared_ptr<RecordViewController> self, QString changeUid,
                                                   std::optional<extraction::AiRecordChange> edited, bool stale,
                                                   std::shared_ptr<const extraction::AiRecordChange> proposed)
{
    if (self->m_busy)
        co_return;
    self->m_busy = true;
    // Clears m_busy on every way out, including early returns and exceptions. The plain pointer is
    // valid because self, a coroutine parameter, outlives the locals.
    struct ClearBusy
    {
        RecordViewController* owner;
        ~ClearBusy() { owner->m_busy = false; }
    } clearBusy{self.get()};
    try {
        const std::optional<Record> next = self->nextDraftIfContinuing();
        Future<bool> saved = self->save();
        const bool stored = co_await saved;
        if (!self->m_shown)
            co_return;
        if (!stored) {
            self->showError();
            co_return;
        }
        // acceptAll gets only the change's uid, so the user's version has to be kept under that
        // uid first. If it is not kept, nothing is accepted.
        if (edited) {
            if (!self->m_ports.review.saveEdits)
                throw StateError("Edits of a change cannot be saved here");
            Future<bool> saving = self->m_ports.review.saveEdits(changeUid, *edited);
            const bool kept = co_await saving;
            if (!kept || !self->m_shown)
                co_return;
        }
        QVariantMap properties = self->reviewProperties();
        properties.insert(QStringLiteral("stale"), stale);
        Future<bool> accepted = self->m_ports.review.acceptAll(
            {self->m_record.collectionUid(), QStringLiteral("single"), {}, {changeUid}, properties, std::nullopt});
        const bool done = co_await accepted;
        // Stands before the check of m_shown, so an accepted change is reported even when the view
        // went away meanwhile.
        if (done && edited && proposed && self->m_ports.reports.changeAccepted)
            self->m_ports.reports.changeAccepted(*proposed, *edited);
        if (!self->m_shown)
            co_return;
        if (done && next) {
            self->continueTo(*next);
        } else if (done && self->m_options.closeAfterReview) {
            self->close(false);
        } else {
            // The view stays, so the record is read again to show what the accepted change made of
            // it.
            Future<void> reread = reloadNow(self);
            co_await reread;
        }
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: accepting change " + changeUid + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
        self->showError();
    }
}

Future<void> RecordViewController::declineChange(QString changeUid, std::optional<QRectF> anchor)
{
    return declineChangeNow(shared_from_this(), std::move(changeUid), anchor);
}

// Only the change is declined and the record lives on, so m_declining is left alone and edits of
// the record can still be saved. Closing writes waiting edits first for the same reason.
Future<void> RecordViewController::declineChangeNow(std::shared_ptr<RecordViewController> self, QString changeUid,
                                                    std::optional<QRectF> anchor)
{
    try {
        Future<bool> asked = self->m_ports.review.decline({self->m_record.collectionUid(), QStringLiteral("single"), {},
                                                           {changeUid}, self->reviewProperties(), anchor});
        const bool declined = co_await asked;
        if (self->m_shown && declined && self->m_options.closeAfterReview)
            self->close(false);
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: declining change " + changeUid + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
        self->showError();
    }
}

// The answer is counted before the checks, so a cancelled dialog is counted too. m_deleting turns
// away a second confirmation while the first delete runs.
Future<void> RecordViewController::deleteAnswered(bool confirmed)
{
    count(confirmed ? QStringLiteral("recordDeleted") : QStringLiteral("recordDeleteCancelled"));
    if (!confirmed || !m_shown || m_deleting)
        return Future<void>::ready();
    return deleteNow(shared_from_this());
}

Future<void> RecordViewController::deleteNow(std::shared_ptr<RecordViewController> self)
{
    // No write may start from here on, and one already running is waited for, so it
    // cannot store the record again after it was deleted.
    self->m_deleting = true;
    self->m_saveTimer.cancel();
    self->m_editedFields.clear();
    try {
        if (self->m_pendingSave) {
            Future<bool> running = *self->m_pendingSave;
            co_await running;
        }
        Future<void> deleted = self->m_ports.deleteRecord(self->m_record);
        co_await deleted;
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: deleting " + self->m_record.uid() + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
        // Only a failed delete lifts the block. After a successful one the flag stays set, so a
        // late save is refused.
        self->m_deleting = false;
        self->showError();
        co_return;
    }
    if (self->m_shown)
        self->close(true);
}

Future<void> RecordViewController::reload()
{
    return reloadNow(shared_from_this());
}

Future<void> RecordViewController::reloadNow(std::shared_ptr<RecordViewController> self)
{
    try {
        Future<std::optional<Record>> read = self->m_ports.visible(self->m_record.uid());
        std::optional<Record> stored = co_await read;
        if (!self->m_shown)
            co_return;
        if (!stored) {
            // A new record that was not stored yet is missing as a matter of course and keeps its
            // view. During a delete, deleteNow() closes the view itself.
            if (self->m_persisted && !self->m_deleting)
                self->close(true);
            co_return;
        }
        self->offerRecord(std::move(*stored));
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote() << "RecordView: reading " + self->m_record.uid() + " failed: " +
                                                        record_view_controller::describe(std::current_exception());
    }
}

bool RecordViewController::offerRecord(Record record)
{
    // Taking the copy while an edit waits would replace the typed values in m_record, and the next
    // write would then store the old ones under the edited field names.
    if (!m_shown || editWaiting() || record.uid() != m_record.uid())
        return false;
    m_record = std::move(record);
    if (m_options.changed)
        m_options.changed();
    return true;
}

void RecordViewController::dispose()
{
    if (!m_shown)
        return;
    // Set before the save is started, so a first failed write is retried at once in runSave()
    // instead of waiting for a timer. It also makes a second call return without effect.
    m_shown = false;
    if (m_started)
        m_ports.setCollectionListener(m_listenerKey.toStdString(), {});
    // save() cancels the timer, so a save already started by leave() is not started again here.
    if (m_saveTimer.isPending())
        async::detach(save(), "RecordView save on close");
    if (m_options.isNew && !m_createdCounted)
        count(QStringLiteral("recordAddAbandoned"));
    // A decision still under way or just carried out holds m_busy and is not counted, nor is a
    // draft that became reviewed while it was shown.
    if (m_openedAsDraft && !m_busy && !m_record.data().reviewed)
        count(QStringLiteral("draftLeftUndecided"));
}

} // namespace pellum::collection
