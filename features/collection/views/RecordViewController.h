#pragma once

#include "core/async/Future.h"
#include "core/ui/PendingTimer.h"
#include "features/collection/views/RecordViewPorts.h"
#include "services/collection/models/Record.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::collection {

//! \brief The editing and review behind one record view: takes each value a field editor
//! hands back, writes the record in debounced saves that run one after another, and
//! carries out the banners' review decisions.
//!
//! It is shared and keeps itself alive while its own work runs, so a save started when
//! the view goes away still finishes. Every step after a wait checks that the view is
//! still shown. Saves and decisions never throw into their caller: a failure is logged
//! and shown as "common.error_occurred".
//!
//! Saving: 300 ms after the last edit, one write carries every field edited since the
//! write before; a write names only those fields, so values stored meanwhile by others
//! (an attach from the chats panel) are kept. A write that fails, or that is held back
//! while a decline runs, puts its fields back for the next one; a failed write is tried
//! once more on the timer, then the failure is shown. No write starts while a decline or
//! a delete runs, nor for a record that is soft-deleted, whose decline is pending, or that
//! was stored and has vanished.
class RecordViewController : public std::enable_shared_from_this<RecordViewController>
{
public:
    static constexpr std::chrono::milliseconds kSaveDelay{300};

    struct Options
    {
        bool isNew = false;
        //! Close the view after a change was accepted or declined.
        bool closeAfterReview = false;
        //! The draft after this one, asked before a decision is made.
        std::function<std::optional<Record>()> nextDraft;
        //! Opens the next draft in place of this view.
        std::function<void(Record next)> onContinue;
        //! Asks the host to close the view.
        std::function<void()> onClose;
        //! The shown record changed and must be drawn again.
        std::function<void()> changed;
    };

    //! The view's record and the collection it belongs to.
    static std::shared_ptr<RecordViewController> create(RecordViewPorts ports, Record record, Options options);
    ~RecordViewController();
    RecordViewController(const RecordViewController&) = delete;
    RecordViewController& operator=(const RecordViewController&) = delete;

    const Record& record() const { return m_record; }
    const QString& listenerKey() const { return m_listenerKey; }
    bool shown() const { return m_shown; }
    bool busy() const { return m_busy; }
    bool declining() const { return m_declining; }
    bool persisted() const { return m_persisted; }
    bool savePending() const { return m_saveTimer.isPending(); }
    bool saveRunning() const { return m_pendingSave.has_value(); }
    const QSet<QString>& editedFields() const { return m_editedFields; }

    //! Registers the listener and counts the opening.
    void start();
    //! Takes an edited value into the shown record and schedules the save.
    void handleFieldSaved(FieldValuePtr value);
    //! Starts the write of the fields edited so far after the running one, or answers the
    //! running one; true when everything it wrote was stored.
    Future<bool> save();
    //! The draft banner's actions.
    Future<void> accept();
    //! \a anchor: the decline control's rectangle in the window, where the reason is asked.
    Future<void> decline(std::optional<QRectF> anchor = std::nullopt);
    //! The pending change banner's actions; \a edited is the change as the user edited it,
    //! none when unchanged; \a stale when the record moved on since; \a proposed the change
    //! as drafted, when known.
    Future<void> acceptChange(QString changeUid, std::optional<extraction::AiRecordChange> edited, bool stale,
                              std::shared_ptr<const extraction::AiRecordChange> proposed = {});
    Future<void> declineChange(QString changeUid, std::optional<QRectF> anchor = std::nullopt);
    //! The delete dialog's answer.
    Future<void> deleteAnswered(bool confirmed);
    //! The user opened the record's source chats.
    void sourcesOpened();
    //! Re-reads the record: replaced when no edit waits; closes when it vanished.
    Future<void> reload();
    //! The host passed a newer copy of the record; taken when no edit waits.
    bool offerRecord(Record record);
    //! The view ends: unlistens, starts a waiting save at once and counts what was left.
    void dispose();

private:
    enum class WriteOutcome { written, failed, held, refused };

    RecordViewController(RecordViewPorts ports, Record record, Options options);

    bool editWaiting() const;
    void count(const QString& name, const QString& detail = {}) const;
    void showError() const;
    //! Ends the view; \a dropEdits for a record that was declined, deleted or is gone,
    //! otherwise waiting edits are written first.
    void close(bool dropEdits);
    void leave(bool dropEdits);
    void continueTo(Record next);
    QVariantMap reviewProperties() const;
    //! Asked before a decision, when the host continues to the next draft.
    std::optional<Record> nextDraftIfContinuing() const;
    void scheduleSave();
    Future<bool> saveHeld();
    static Future<bool> runSave(std::shared_ptr<RecordViewController> self, std::optional<Future<bool>> previous,
                                Record record, QSet<QString> fields);
    static Future<WriteOutcome> write(std::shared_ptr<RecordViewController> self, Record record,
                                      QSet<QString> fields);
    static Future<bool> canSave(std::shared_ptr<RecordViewController> self, QString uid);
    static Future<void> acceptDraft(std::shared_ptr<RecordViewController> self);
    static Future<void> declineDraft(std::shared_ptr<RecordViewController> self, std::optional<QRectF> anchor);
    static Future<void> acceptChangeNow(std::shared_ptr<RecordViewController> self, QString changeUid,
                                        std::optional<extraction::AiRecordChange> edited, bool stale,
                                        std::shared_ptr<const extraction::AiRecordChange> proposed);
    static Future<void> declineChangeNow(std::shared_ptr<RecordViewController> self, QString changeUid,
                                         std::optional<QRectF> anchor);
    static Future<void> deleteNow(std::shared_ptr<RecordViewController> self);
    static Future<void> reloadNow(std::shared_ptr<RecordViewController> self);

    RecordViewPorts m_ports;
    Options m_options;
    Record m_record;
    Record m_openedSnapshot;
    bool m_openedAsDraft = false;
    QString m_listenerKey;
    bool m_persisted = false;
    QSet<QString> m_editedFields;
    ui::PendingTimer m_saveTimer;
    std::optional<Future<bool>> m_pendingSave;
    bool m_createdCounted = false;
    bool m_busy = false;
    bool m_declining = false;
    bool m_deleting = false;
    bool m_leaving = false;
    bool m_shown = true;
    bool m_started = false;
    //! Failed writes since the last one that stored.
    int m_failedWrites = 0;
    std::chrono::milliseconds m_openedAt{};
    bool m_sourcesOpened = false;
};

} // namespace pellum::collection
