#pragma once

#include "core/async/Future.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::collection {

//! \brief One review decision asked of the review controls: records or changes of one
//! collection, from one surface ("single" for the record view), with the analytics
//! properties of the decision.
struct ReviewRequest
{
    QString collection;
    QString source;
    QStringList recordUids;
    QStringList changeUids;
    QVariantMap properties;
    //! The pressed control's rectangle in the window, where a reason picker opens.
    std::optional<QRectF> anchor;
};

//! \brief The review controls' actions the record view calls. Each answers whether the
//! decision was made; the actions tell the user of their own failures.
struct ReviewActions
{
    //! Accepts every record and change of the request.
    std::function<Future<bool>(ReviewRequest)> acceptAll;
    //! Declines them (asking for a reason where the controls offer one).
    std::function<Future<bool>(ReviewRequest)> decline;
    //! Stores the user's edits of change \a changeUid: the change as the banner holds it.
    std::function<Future<bool>(QString changeUid, extraction::AiRecordChange edited)> saveEdits;
};

//! \brief What the record view tells analytics of the user's corrections of AI work. Each
//! port is optional.
struct RecordViewReports
{
    //! The edit figures of a draft opened as \a opened and accepted as \a accepted, added to
    //! the acceptance's properties.
    std::function<QVariantMap(const Record& opened, const Record& accepted)> draftEdits;
    //! \a fields of \a record were saved.
    std::function<void(const Record& record, const QSet<QString>& fields)> recordSaved;
    //! The change \a proposed was accepted as the user edited it, \a accepted.
    std::function<void(const extraction::AiRecordChange& proposed, const extraction::AiRecordChange& accepted)>
        changeAccepted;
};

//! \brief Where the record view's usage counts go ("draftOpened", "recordEdit",
//! "recordSaved manual", ...). The program counts them with its usage counters; a view
//! given none keeps a recorder, which tests read.
class RecordViewUsage
{
public:
    virtual ~RecordViewUsage() = default;
    //! \a name with an optional \a detail (a record uid, a source).
    virtual void count(const QString& name, const QString& detail = {}) = 0;
};

//! \brief Keeps every count as a line ("recordEdit", "recordOpenedDistinct r1"), in order.
class RecordingRecordViewUsage : public RecordViewUsage
{
public:
    void count(const QString& name, const QString& detail = {}) override;
    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

//! \brief What the record view needs of storage, the review controls, the clipboard and
//! the message bars.
struct RecordViewPorts
{
    // --- required ---

    //! The stored record with that uid as the signed-in user may see it, or none.
    std::function<Future<std::optional<Record>>(QString uid)> visible;
    //! The review state of the stored record, or none when it is not stored.
    std::function<Future<std::optional<RecordReviewState>>(QString uid)> stateOf;
    //! Stores the record with only \a changedFields taking the edit (the stored values of
    //! every other field are kept) and tells the collection's listeners.
    std::function<Future<Record>(Record record, QSet<QString> changedFields)> save;
    std::function<Future<void>(Record record)> deleteRecord;
    //! Sets (or, with an empty callback, removes) the named listener of the collection
    //! service.
    std::function<void(const std::string& key, std::function<void()> callback)> setCollectionListener;
    ReviewActions review;

    // --- optional ---

    std::function<void(QString text)> showInfo;
    std::function<void(QString text)> showError;
    std::function<void(QString text)> copyText;
    //! Opens a mail or web address in the system's application for it.
    std::function<void(QUrl url)> openUrl;
    //! A text of the table with its "{}" filled by \a args in order.
    std::function<QString(QString key, QStringList args)> text;
    //! A recorder when unset.
    std::shared_ptr<RecordViewUsage> usage;
    RecordViewReports reports;
};

} // namespace pellum::collection
