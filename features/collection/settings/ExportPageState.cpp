/*
 * Counts the records an export would take, runs the export and hands the file to the save dialog
 * or the share sheet. Scope and review signals lead to refresh(), which brings the draft count up
 * to date and then emits changed(). A run goes from download() or shareToChat() through
 * runExport(), which copies its inputs, resolves the record uids and calls the export engine. The
 * run's coroutines hold the page through a QPointer and test it after waiting, since the page may
 * go while an export continues.
 */
#include "features/collection/settings/ExportPageState.h"

#include "core/async/Async.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/export/ExportErrors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcRecordExport, "pellum.collection.export")

namespace pellum::collection {

namespace export_page_local {

using recordexport::RecordExportFormat;

// Both the limit of one query and the test for the last page in matchingUids().
constexpr int kPage = 500;

std::optional<RecordExportFormat> formatNamed(const QString& name)
{
    if (name == QLatin1String("csv"))
        return RecordExportFormat::csv;
    if (name == QLatin1String("xlsx"))
        return RecordExportFormat::xlsx;
    return std::nullopt;
}

// Part of the key that tells one draft count from another. It depends on the filters' order, so
// reordering them can cause a recount; a null filter counts as 0.
std::size_t filtersHash(const std::vector<FieldValuePtr>& filters)
{
    std::size_t seed = filters.size();
    for (const FieldValuePtr& filter : filters)
        seed ^= (filter ? filter->hash() : 0) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

void removeQuietly(const QString& path)
{
    QFile::remove(path);
}

} // namespace export_page_local

// Reads the matching records page by page and keeps their uids. The arguments are taken by value
// because a coroutine outlives the call expression that made them.
Future<QStringList> matchingUids(std::function<Future<std::vector<Record>>(EntityQuery)> getEntities,
                                 ExportInputs inputs, ReviewScope scope)
{
    QStringList uids;
    if (!getEntities)
        co_return uids;
    int offset = 0;
    while (true) {
        EntityQuery query;
        query.scope = scope;
        query.entityTypeUids = {inputs.collectionUid};
        query.fieldFilters = inputs.fieldFilters;
        if (!inputs.search.isEmpty())
            query.textQuery = inputs.search;
        // Offsets fit together when each query sorts the same way, so the order is fixed here.
        query.sort = EntitySort::numberDesc;
        query.limit = export_page_local::kPage;
        query.offset = offset;
        const std::vector<Record> page = co_await getEntities(std::move(query));
        for (const Record& record : page)
            uids.append(record.uid());
        offset += int(page.size());
        // A page that is not full is the last one. 1200 matches take queries of 500, 500 and 200;
        // exactly 1000 take a third, empty one.
        if (int(page.size()) < export_page_local::kPage)
            break;
    }
    co_return uids;
}

// Answers none for the whole collection and a list for a chosen part. An empty list means that
// nothing matches, so callers must not treat the two alike.
Future<std::optional<QStringList>> resolveRecordUids(std::function<Future<std::vector<Record>>(EntityQuery)> getEntities,
                                                     ExportInputs inputs)
{
    // A selection overrides filters and search; its drafts join when they are to be taken.
    if (inputs.hasSelection) {
        QStringList uids = inputs.selectedReviewed;
        if (inputs.takesDrafts)
            uids += inputs.selectedUnreviewed;
        co_return uids;
    }
    // An unset filter compares unequal to true, so this holds for an explicit yes alone.
    const bool onlyDrafts = inputs.unreviewedFilter == true;
    if (onlyDrafts && !inputs.takesDrafts)
        co_return QStringList{};
    // Without any narrowing no uids are collected; whether drafts belong to the export then
    // travels in the request's includeDrafts.
    if (inputs.fieldFilters.empty() && inputs.search.isEmpty() && !onlyDrafts)
        co_return std::nullopt;
    QStringList uids;
    if (!onlyDrafts)
        uids = co_await matchingUids(getEntities, inputs, ReviewScope::reviewedOnly());
    // Drafts come from a second query in the user's own scope and follow the reviewed uids in the
    // list.
    if (inputs.takesDrafts && inputs.me) {
        const QStringList drafts = co_await matchingUids(getEntities, inputs, ReviewScope::unreviewedMine(*inputs.me));
        uids += drafts;
    }
    co_return uids;
}

ExportPageState::ExportPageState(QObject* parent) : SettingsPageBase(parent) {}

ExportPageState::~ExportPageState()
{
    // Does nothing if the page has already left its inputs, because m_started is then false.
    inputsLeaving();
}

const CollectionSettingsPorts* ExportPageState::settingsPorts() const
{
    return m_host ? &m_host->settingsPorts() : nullptr;
}

const CollectionScopePorts* ExportPageState::scopePorts() const
{
    return m_host ? &m_host->scopePorts() : nullptr;
}

QString ExportPageState::text(const QString& key, const QString& arg) const
{
    return m_host ? m_host->t(key, arg) : key;
}

void ExportPageState::inputsGiven()
{
    // Runs once both inputs are there, and m_started keeps a repeated call from connecting the
    // signals twice.
    if (m_started || !m_host || !m_scope)
        return;
    m_started = true;
    // Each of these signals can alter the count or the text shown, so they share one handler.
    for (auto signal : {&CollectionScopeState::selectedIdsChanged, &CollectionScopeState::selectionSplitChanged,
                        &CollectionScopeState::totalCountChanged, &CollectionScopeState::filtersChanged,
                        &CollectionScopeState::searchQueryChanged, &CollectionScopeState::collectionChanged})
        m_watches.push_back(connect(m_scope, signal, this, &ExportPageState::refresh));
    if (const CollectionScopePorts* ports = scopePorts(); ports && ports->watchReview) {
        QPointer<ExportPageState> self(this);
        m_stopWatchingReview = ports->watchReview([self] {
            if (self)
                self->refresh();
        });
    }
    refresh();
}

void ExportPageState::inputsLeaving()
{
    if (!m_started)
        return;
    for (const QMetaObject::Connection& watch : m_watches)
        disconnect(watch);
    m_watches.clear();
    // The member is emptied before the stop function runs, so it cannot be called a second time.
    if (m_stopWatchingReview)
        std::exchange(m_stopWatchingReview, nullptr)();
    // Lets inputsGiven() subscribe again later.
    m_started = false;
}

void ExportPageState::refresh()
{
    // Comes before the signal so that bindings read a draft count already reset or requested for
    // the new state.
    syncDraftCount();
    emit changed();
}

// True when a user is signed in and the collection has unreviewed records; an unknown count is
// taken as 0.
bool ExportPageState::hasDrafts() const
{
    const CollectionScopePorts* ports = scopePorts();
    if (!m_scope || !ports || !ports->me || !ports->me() || !ports->unreviewedCount)
        return false;
    return ports->unreviewedCount(m_scope->collectionUid()).value_or(0) > 0;
}

bool ExportPageState::takesDrafts() const
{
    // An unset filter differs from false, so both unset and yes let drafts in; an explicit no
    // keeps them out even with the switch on.
    return m_includeDrafts && hasDrafts() && m_scope && m_scope->unreviewedFilter() != false;
}

int ExportPageState::exportCount() const
{
    if (!m_scope)
        return 0;
    const bool takes = takesDrafts();
    // A selection is counted from its split, without m_draftCount: 4 reviewed and 2 unreviewed
    // give 6 with drafts and 4 without.
    if (!m_scope->selectedIds().isEmpty()) {
        const SelectionSplit& split = m_scope->selectionSplit();
        return int(split.reviewed().size()) + (takes ? int(split.unreviewed().size()) : 0);
    }
    return reviewedCount() + (takes ? m_draftCount : 0);
}

bool ExportPageState::viewListsDrafts() const
{
    return m_scope && !m_scope->unreviewedFilter().has_value() && hasDrafts();
}

// Needs a scope; exportCount() checks for one before calling.
int ExportPageState::reviewedCount() const
{
    const std::optional<bool> onlyDrafts = m_scope->unreviewedFilter();
    if (onlyDrafts == true)
        return 0;
    // Without the pseudo-filter the view lists the user's own drafts among the reviewed
    // records, and its total counts both.
    if (viewListsDrafts())
        return std::max(0, m_scope->totalCount() - m_draftCount);
    // Reached with the filter at no or without drafts, where nothing has to be taken off the
    // total. Otherwise a total of 12 with 3 drafts gives 9 above, and max() covers a draft count
    // that is momentarily larger than the total.
    return m_scope->totalCount();
}

QString ExportPageState::countLine() const
{
    const int count = exportCount();
    if (m_scope && !m_scope->selectedIds().isEmpty())
        return text(QStringLiteral("collections.records_selected"), QString::number(count));
    if (count != 0)
        return text(QStringLiteral("collections.records_count"), QString::number(count));
    return text(QStringLiteral("collections.settings_menu.export.empty"));
}

QString ExportPageState::expandedFormat() const
{
    return m_expanded ? recordexport::formatName(*m_expanded) : QString();
}

QString ExportPageState::runningFormat() const
{
    return m_running ? recordexport::formatName(m_running->first) : QString();
}

QString ExportPageState::runningAction() const
{
    if (!m_running)
        return {};
    return m_running->second == Action::download ? QStringLiteral("download") : QStringLiteral("shareToChat");
}

QString ExportPageState::preparingLabel() const
{
    QString label = text(QStringLiteral("collections.settings_menu.export.preparing"));
    // Rounded to whole percent: 0.426 shows as 43%.
    if (m_progress)
        label += QLatin1Char(' ') + QString::number(std::lround(*m_progress * 100.0)) + QLatin1Char('%');
    return label;
}

void ExportPageState::toggleTile(const QString& format)
{
    const std::optional<recordexport::RecordExportFormat> chosen = export_page_local::formatNamed(format);
    if (!chosen)
        return;
    // Choosing the open tile closes it, and choosing the other one moves the opening there, so at
    // most one is open.
    m_expanded = m_expanded == chosen ? std::nullopt : chosen;
    emit changed();
}

void ExportPageState::setIncludeDrafts(bool on)
{
    // The switch is held during a run, whose inputs were already read with the old value.
    if (!hasDrafts() || running() || m_includeDrafts == on)
        return;
    m_includeDrafts = on;
    // A changed switch can call for a draft count that was not needed before, so changed() alone
    // would not do.
    refresh();
}

QVariantMap ExportPageState::choices() const
{
    return {{QStringLiteral("includeDrafts"), m_includeDrafts}, {QStringLiteral("expanded"), expandedFormat()}};
}

void ExportPageState::restoreChoices(const QVariantMap& choices)
{
    // Set directly, without the guard of setIncludeDrafts(), so a kept choice survives until
    // drafts are known; takesDrafts() still asks hasDrafts() on each use.
    m_includeDrafts = choices.value(QStringLiteral("includeDrafts")).toBool();
    m_expanded = export_page_local::formatNamed(choices.value(QStringLiteral("expanded")).toString());
    refresh();
}

void ExportPageState::toggleIncludeDrafts()
{
    setIncludeDrafts(!m_includeDrafts);
}

// Starts a count when the drafts matter and something that determines their number has changed.
// The key stands for that state, and no key means that no count is needed.
void ExportPageState::syncDraftCount()
{
    std::optional<QString> key;
    const CollectionScopePorts* ports = scopePorts();
    // A selection brings its own split, so this query serves unselected views: those that take
    // drafts, or whose total includes them.
    if (m_scope && ports && (takesDrafts() || viewListsDrafts()) && m_scope->selectedIds().isEmpty()) {
        const QString uid = m_scope->collectionUid();
        // The waiting number is part of the key, so a draft added or reviewed asks for a new count
        // under the same filters.
        const std::optional<int> waiting = ports->unreviewedCount ? ports->unreviewedCount(uid) : std::nullopt;
        key = QStringList{uid, QString::number(export_page_local::filtersHash(m_scope->fieldFilters())),
                          m_scope->searchQuery(), QString::number(waiting.value_or(0))}
                  .join(QLatin1Char('|'));
    }
    // refresh() runs on many signals; an unchanged key keeps it from sending the same query again.
    if (key == m_draftKey)
        return;
    m_draftKey = key;
    if (!key) {
        m_draftCount = 0;
        return;
    }
    // A key exists here, so m_scope and ports were found non-null above.
    const std::optional<QString> me = ports->me ? ports->me() : std::nullopt;
    if (!ports->countEntities || !me)
        return;
    EntityQuery query;
    // The same scope, filters and search as the draft query of resolveRecordUids(), so that the
    // number shown fits what is exported.
    query.scope = ReviewScope::unreviewedMine(*me);
    query.entityTypeUids = {m_scope->collectionUid()};
    query.fieldFilters = m_scope->fieldFilters();
    if (!m_scope->searchQuery().isEmpty())
        query.textQuery = m_scope->searchQuery();
    async::detach(countDrafts(QPointer<ExportPageState>(this), ports->countEntities(std::move(query)), *key),
                  "export draft count");
}

Future<void> ExportPageState::countDrafts(QPointer<ExportPageState> page, Future<int> count, QString key)
{
    const int drafts = co_await count;
    // Counts can finish out of order. One started for an older key is dropped, so it cannot
    // overwrite the number for the present filters.
    if (!page || page->m_draftKey != key)
        co_return;
    page->m_draftCount = drafts;
    emit page->changed();
}

// A snapshot by value: filters or selection changed during the run do not reach an export already
// started.
ExportInputs ExportPageState::inputs() const
{
    ExportInputs in;
    if (!m_scope)
        return in;
    in.collectionUid = m_scope->collectionUid();
    in.hasSelection = !m_scope->selectedIds().isEmpty();
    in.selectedReviewed = m_scope->selectionSplit().reviewed();
    in.selectedUnreviewed = m_scope->selectionSplit().unreviewed();
    in.fieldFilters = m_scope->fieldFilters();
    in.search = m_scope->searchQuery();
    in.unreviewedFilter = m_scope->unreviewedFilter();
    in.takesDrafts = takesDrafts();
    if (const CollectionScopePorts* ports = scopePorts(); ports && ports->me)
        in.me = ports->me();
    return in;
}

void ExportPageState::setProgress(double fraction)
{
    // A fraction that arrives after finishRun() is ignored, or it would leave a percentage without
    // a run.
    if (!m_running)
        return;
    m_progress = fraction;
    emit changed();
}

void ExportPageState::finishRun()
{
    m_running.reset();
    m_progress.reset();
    emit changed();
}

// Runs one export and answers the file's path, or none when nothing was written. Standard
// exceptions end here as a message and an event, so callers have just the path to look at.
Future<std::optional<QString>> ExportPageState::runExport(QPointer<ExportPageState> page,
                                                          recordexport::RecordExportFormat format, Action action)
{
    using namespace recordexport;
    if (!page || !page->m_scope || !page->m_host || !page->m_scope->hasCollection())
        co_return std::nullopt;
    // Set before the first co_await, so that the running() check in download() and shareToChat()
    // holds back a second start.
    page->m_running = std::make_pair(format, action);
    page->m_progress = 0.0;
    emit page->changed();

    // Everything the export needs is read now: it goes on when the page goes.
    const CollectionSettingsPorts settings = *page->settingsPorts();
    // These ports are copied out because the host is reached through the page, which may be gone
    // after the wait.
    const auto track = page->m_host->listPorts().track;
    const auto getEntities = page->scopePorts()->getEntities;
    const ExportInputs in = page->inputs();
    // The messages are translated now, since text() needs the page and its host.
    const QString tooLarge = page->text(QStringLiteral("collections.settings_menu.export.too_large"));
    const QString failed = page->text(QStringLiteral("collections.settings_menu.export.failed"));
    const QString empty = page->text(QStringLiteral("collections.settings_menu.export.empty"));
    // A selection names the scope even when filters or a search are set, matching the precedence
    // in resolveRecordUids().
    CollectionListPorts::Properties properties{
        {"collection_id", in.collectionUid},
        {"format", formatName(format)},
        {"include_drafts", in.takesDrafts},
        {"action", action == Action::download ? "download" : "share_to_chat"},
        {"scope", in.hasSelection ? "selection"
                  : (!in.fieldFilters.empty() || !in.search.isEmpty()) ? "filtered"
                                                                       : "all"}};
    RecordExportRequest request;
    request.collectionId = in.collectionUid;
    request.format = format;
    request.includeDrafts = in.takesDrafts;
    // The engine may report after the page has gone, so the callback holds a QPointer and not
    // this.
    request.progress = [page](double fraction) {
        if (page)
            page->setProgress(fraction);
    };
    // The columns follow the layout on show: the gallery's visible fields in a gallery, else the
    // table's.
    const QStringList visible = page->m_scope->layout() == CollectionLayout::gallery
                                    ? page->m_scope->visibleGalleryFields()
                                    : page->m_scope->visibleTableFields();
    request.visibleColumns = QSet<QString>(visible.begin(), visible.end());

    std::optional<QString> path;
    std::optional<std::string> failure;
    try {
        const std::optional<QStringList> uids = co_await resolveRecordUids(getEntities, in);
        // An empty list ends in a warning, without calling the engine or tracking an event. No
        // list at all goes on to the engine as the whole collection.
        if (uids && uids->isEmpty()) {
            if (page && settings.showWarning)
                settings.showWarning(empty);
        } else {
            request.recordUids = uids;
            if (!settings.exportRecords)
                throw StateError("The export page has no export engine");
            const RecordExportResult result = co_await settings.exportRecords(std::move(request));
            properties.set("row_count", static_cast<long long>(result.rowCount));
            if (track)
                track(analytics::AnalyticsEvent::recordsExported, properties);
            path = result.path;
        }
    } catch (const ExportTooLargeError&) {
        // Caught ahead of the general handler so that the size limit keeps its own message and
        // error type.
        failure = "too_large";
    } catch (const std::exception& error) {
        // The user sees the general failure text; why it failed goes to the log.
        qCWarning(lcRecordExport) << "the export of" << formatName(format) << "failed:" << error.what();
        failure = "unknown";
    }
    if (failure) {
        // The failure is tracked even when the page has gone; the message appears just while it is
        // there.
        properties.set("error_type", *failure);
        if (track)
            track(analytics::AnalyticsEvent::recordsExportFailed, properties);
        if (page && settings.showError)
            settings.showError(*failure == "too_large" ? tooLarge : failed);
    }
    // Success, failure and an empty result all come through here, which frees the buttons for
    // another run.
    if (page)
        page->finishRun();
    // Returned even without a page, so that downloadFile() can still delete the file.
    co_return path;
}

void ExportPageState::download(const QString& format)
{
    const std::optional<recordexport::RecordExportFormat> chosen = export_page_local::formatNamed(format);
    // An unknown format, a run under way or nothing to export leaves the call without effect.
    if (!chosen || running() || !canExport())
        return;
    async::detach(downloadFile(QPointer<ExportPageState>(this), *chosen), "records export download");
}

Future<void> ExportPageState::downloadFile(QPointer<ExportPageState> page, recordexport::RecordExportFormat format)
{
    // Read before the wait, while the page passed in by download() is certain to be there.
    const std::function<Future<bool>(QString, QString)> save = page->settingsPorts()->saveFile;
    const auto showSuccess = page->settingsPorts()->showSuccess;
    const QString saved = page->text(QStringLiteral("collections.settings_menu.export.saved"));
    const std::optional<QString> path = co_await runExport(page, format, Action::download);
    if (!path)
        co_return;
    // The file was written but can no longer be offered, so it is deleted.
    if (!page || !save) {
        export_page_local::removeQuietly(*path);
        co_return;
    }
    // The error is held back until the file is removed, so a failing save dialog does not leave
    // the export behind.
    std::exception_ptr error;
    try {
        const bool kept = co_await save(*path, QFileInfo(*path).fileName());
        // A cancelled dialog answers false and shows no message.
        if (kept && page && showSuccess)
            showSuccess(saved);
    } catch (...) {
        error = std::current_exception();
    }
    export_page_local::removeQuietly(*path);
    // Passed on to async::detach(), which was given this coroutine.
    if (error)
        std::rethrow_exception(error);
}

void ExportPageState::shareToChat(const QString& format)
{
    const std::optional<recordexport::RecordExportFormat> chosen = export_page_local::formatNamed(format);
    if (!chosen || running() || !canExport())
        return;
    async::detach(shareFile(QPointer<ExportPageState>(this), *chosen), "records export share");
}

Future<void> ExportPageState::shareFile(QPointer<ExportPageState> page, recordexport::RecordExportFormat format)
{
    const auto storedFile = page->settingsPorts()->exportShareFile;
    // Collection and organisation are read before the export, so the shared file names those it
    // was started from even if the scope changes meanwhile.
    const QString collection = page->m_scope ? page->m_scope->collectionUid() : QString();
    const QString organisation = page->collection() ? page->collection()->organisation() : QString();
    const std::optional<QString> path = co_await runExport(page, format, Action::shareToChat);
    if (!path || !page || !storedFile)
        co_return;
    // The stored file keeps the export as its local copy, which the share sheet sends.
    const QVariantMap file = co_await storedFile(*path, format, collection, organisation);
    // The signal takes a list, so the one file is wrapped; it is skipped if the page went while
    // the file was being stored.
    if (page)
        emit page->shareReady(QVariantList{file});
}

} // namespace pellum::collection
