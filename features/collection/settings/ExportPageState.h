#pragma once

#include "features/collection/settings/CollectionSettingsPorts.h"
#include "features/collection/settings/SettingsPageBase.h"
#include "features/collection/state/CollectionScopePorts.h"
#include "services/collection/export/ExportText.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief What the export of the open collection reads of its view when it starts: the
//! selection, the filters and search, and whether the user's drafts go with it.
struct ExportInputs
{
    QString collectionUid;
    QStringList selectedReviewed;
    QStringList selectedUnreviewed;
    bool hasSelection = false;
    std::vector<FieldValuePtr> fieldFilters;
    QString search;
    //! The unreviewed pseudo-filter: true, false or absent.
    std::optional<bool> unreviewedFilter;
    bool takesDrafts = false;
    std::optional<QString> me;
};

//! The uids of every record of the collection that match the view's field filters and
//! search under \a scope, newest record number first, read 500 at a time.
Future<QStringList> matchingUids(std::function<Future<std::vector<Record>>(EntityQuery)> getEntities,
                                 ExportInputs inputs, ReviewScope scope);
//! The records an export holds: the selection's reviewed uids (and its drafts when they
//! are taken); an empty list when only drafts are shown and they are not taken; none for
//! every exportable record when nothing narrows the view; else the matching reviewed
//! uids (unless only drafts are shown) followed by the matching drafts when taken.
Future<std::optional<QStringList>> resolveRecordUids(std::function<Future<std::vector<Record>>(EntityQuery)> getEntities,
                                                     ExportInputs inputs);

//! \brief The export page of a collection's settings: how many records the export holds,
//! whether the user's own drafts go with it, and the CSV and Excel tiles whose download
//! and share-to-chat buttons write the file (through `exportRecords`) and hand it on.
//!
//! The count follows the scope's selection, count, filters and the review service's
//! draft counts. The user's matching drafts are counted when they are taken, and also
//! when the view lists them beside the reviewed records (its total then holds both); the
//! draft count is asked again only when its inputs change, and an answer for older
//! inputs is dropped. One export runs at a time. An export goes on when
//! the page goes meanwhile: a download's file is then deleted without a dialog, and no
//! message is shown.
class ExportPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(int exportCount READ exportCount NOTIFY changed)
    Q_PROPERTY(bool hasDrafts READ hasDrafts NOTIFY changed)
    //! The switch: on when the user includes drafts and there are some.
    Q_PROPERTY(bool includeDrafts READ includeDraftsShown NOTIFY changed)
    //! "csv", "xlsx" or "" when no tile is open.
    Q_PROPERTY(QString expandedFormat READ expandedFormat NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    //! The running export's format and action ("download", "shareToChat"); "" when none.
    Q_PROPERTY(QString runningFormat READ runningFormat NOTIFY changed)
    Q_PROPERTY(QString runningAction READ runningAction NOTIFY changed)
    //! The running export's fraction; -1 when none is known.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    //! "Preparing 42%".
    Q_PROPERTY(QString preparingLabel READ preparingLabel NOTIFY changed)
    //! The tiles' buttons work: something to export and no export running.
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)

public:
    enum class Action { download, shareToChat };

    explicit ExportPageState(QObject* parent = nullptr);
    ~ExportPageState() override;

    QString countLine() const;
    int exportCount() const;
    bool hasDrafts() const;
    bool takesDrafts() const;
    bool includeDraftsShown() const { return m_includeDrafts && hasDrafts(); }
    QString expandedFormat() const;
    bool running() const { return m_running.has_value(); }
    QString runningFormat() const;
    QString runningAction() const;
    double progress() const { return m_progress.value_or(-1.0); }
    QString preparingLabel() const;
    bool canExport() const { return exportCount() > 0 && !running(); }
    int draftCount() const { return m_draftCount; }

    //! Opens the tile of \a format ("csv", "xlsx"), or closes it when it is open.
    Q_INVOKABLE void toggleTile(const QString& format);
    Q_INVOKABLE void setIncludeDrafts(bool on);
    Q_INVOKABLE void toggleIncludeDrafts();
    //! Writes the export and offers it in the save dialog; the temporary file is deleted
    //! afterwards. Nothing while an export runs.
    Q_INVOKABLE void download(const QString& format);
    //! Writes the export and, while the page lives, hands the stored file to the share
    //! sheet (`shareReady`). Nothing while an export runs.
    Q_INVOKABLE void shareToChat(const QString& format);

    //! The user's choices on the page: "includeDrafts" (as chosen, whether or not there
    //! are drafts) and "expanded" (the open tile's format, or "").
    Q_INVOKABLE QVariantMap choices() const;
    //! Takes back choices given by `choices`, as a page made again for the same step.
    Q_INVOKABLE void restoreChoices(const QVariantMap& choices);

    //! The inputs of the export as the view shows them now.
    ExportInputs inputs() const;
    //! Started by download and shareToChat; the path of the written file, or none when
    //! nothing was exported or the export failed (its message shown while the page lives).
    static Future<std::optional<QString>> runExport(QPointer<ExportPageState> page, recordexport::RecordExportFormat format,
                                                    Action action);

signals:
    void changed();
    //! The stored export file, for the share sheet at the pressed button.
    void shareReady(const QVariantList& files);

private:
    void inputsLeaving() override;
    void inputsGiven() override;
    void refresh();
    void syncDraftCount();
    //! The pseudo-filter is absent and the user has drafts, which the view then lists too.
    bool viewListsDrafts() const;
    //! The reviewed records the view shows, without the user's drafts it lists with them.
    int reviewedCount() const;
    void setProgress(double fraction);
    void finishRun();
    const CollectionSettingsPorts* settingsPorts() const;
    const CollectionScopePorts* scopePorts() const;
    QString text(const QString& key, const QString& arg = {}) const;
    static Future<void> countDrafts(QPointer<ExportPageState> page, Future<int> count, QString key);
    static Future<void> downloadFile(QPointer<ExportPageState> page, recordexport::RecordExportFormat format);
    static Future<void> shareFile(QPointer<ExportPageState> page, recordexport::RecordExportFormat format);

    bool m_started = false;
    std::optional<recordexport::RecordExportFormat> m_expanded;
    std::optional<std::pair<recordexport::RecordExportFormat, Action>> m_running;
    std::optional<double> m_progress;
    bool m_includeDrafts = false;
    int m_draftCount = 0;
    std::optional<QString> m_draftKey;
    std::vector<QMetaObject::Connection> m_watches;
    std::function<void()> m_stopWatchingReview;
};

} // namespace pellum::collection
