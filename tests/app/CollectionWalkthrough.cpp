// An open collection through the real program: 10,000 records seeded on the backend
// stand-in and synced, the collection opened from the shell: skeleton, then the newest
// 25; page 3, page size 100, a page selected and paged on with the selection kept; a
// search without matches; a pull to refresh while offline; a hidden column as the
// program stores it; light and dark, wide and narrow, with the checkbox column of the
// narrow shell only after a long press. Prints the time of a page change and the frame
// times of scrolling a 100-row page. Then the filters of those records (FilterWalkthrough.cpp).
// Then the collection screen's side panel: a row opened
// at a screen width of 1000 (450 wide, the record in the location), 2000 (900, dual pane
// 1280), the frame times of a panel drag against the still window and the table cells the
// panel makes the table rebuild (none); narrowed to 480 the record is a pushed page and
// widened again the panel is back; a link to a record made after the last sync opens it.
// Still in the run that created the workspace, the bars: the unreviewed chip shows the
// three seeded drafts, a search narrows the rows, the gallery layout is kept, deleting two
// selected reviewed records asks first and the filter icon's step leads back to the
// settings root.
// Restarted, on a clock the walk can skip (the hold of a decline): drafts whose chats name
// synced messages of a room: one opens in the dual pane with its chats by day and, at 480
// wide, under the sheet of its chats; an edit accepted at once reaches the backend with the
// acceptance, a decline undone brings the draft back and the last decline is deleted on
// the stand-in after the hold.
// In the same run, a collection whose records have images, video thumbnails and PDFs in the
// stand-in's storage is switched to the gallery: each card's cover against the seed's kind,
// the draft badges, the sync badge of a record that cannot be pushed, online and offline,
// the columns following the window and one on a narrow one, the fill offer's banner with
// its reject and its accept starting the fill, the stored layout read from app.sqlite, and
// the frame times of scrolling a page of 100 cards with image covers against the table,
// with the memory of the decoded covers. Restarted once more, so that what the program
// reads back is what it stored: the gallery is still chosen and the hidden column hidden;
// then, in that run, a collection's settings against the backend.
// Three starts of the program in all: the sign-up, the skippable clock, the read-back.
#include "app/localization/LocalizationService.h"
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "core/ui/Snackbars.h"
#include "features/collection/banner/FillOfferBannerState.h"
#include "features/collection/layouts/CollectionScreenBars.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/field_editors/NumberWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/DraftChatsSheetState.h"
#include "features/collection/views/GalleryGrid.h"
#include "features/collection/views/GalleryState.h"
#include "features/collection/views/RecordChatsListState.h"
#include "features/collection/views/RecordFieldRow.h"
#include "features/collection/views/RecordViewState.h"
#include "features/collection/views/RecordsTableState.h"
#include "features/collection/settings/AiAutopilotPageState.h"
#include "features/collection/settings/ExportPageState.h"
#include "features/collection/settings/FieldConfigPageState.h"
#include "features/collection/settings/RecordIdPageState.h"
#include "features/collection/settings/SettingsPageState.h"
#include "features/collection/settings/ShareFormatPageState.h"
#include "features/collection/settings/VisibilityPageState.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "services/app/service/AppService.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/DatabaseDirectory.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/FileDialogSupport.h"
#include "tests/app/FilterWalkthrough.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;
using collection::CollectionScopeState;
using collection::RecordsTableState;

constexpr int kRecords = 10000;

//! Whether the part \a name runs: the parts PELLUM_COLLECTION_WALK_PARTS names (any of
//! "table,filters,panels,bars,export,drafts,gallery,settings"), to look at a few of them alone;
//! without it every part. The sign-up of the first run always runs, and the 10,000 records
//! are seeded for any of the first five.
bool partRuns(const char* name)
{
    QString wanted = qEnvironmentVariable("PELLUM_COLLECTION_WALK_PARTS").trimmed();
    if (wanted.isEmpty())
        wanted = QStringLiteral("table,filters,panels,bars,export,drafts,gallery,settings");
    for (const QString& part : wanted.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed() == QLatin1String(name))
            return true;
    return false;
}

QJsonObject postJson(const QString& url, const QJsonObject& body)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson());
    spin([&] { return reply->isFinished(); }, 120000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

struct Table
{
    QQuickItem* view = nullptr;
    CollectionScopeState* scope = nullptr;
    RecordsTableState* state = nullptr;
};

Table tableIn(QQuickWindow* window)
{
    Table t;
    t.view = find(window, QStringLiteral("recordsTableView"));
    if (!t.view)
        return t;
    t.scope = qobject_cast<CollectionScopeState*>(t.view->property("scope").value<QObject*>());
    t.state = qobject_cast<RecordsTableState*>(t.view->property("tableState").value<QObject*>());
    return t;
}

QString firstNumber(const Table& t)
{
    const auto& rows = t.scope->rows();
    return rows.empty() || !rows.front().record.data().seqNo ? QString()
                                                             : QString::number(*rows.front().record.data().seqNo);
}

//! The frame intervals (ms) of 60 frames, each after \a step.
std::vector<double> frameGaps(QQuickWindow* window, const std::function<void(int)>& step)
{
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    const auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.push_back((now - last) / 1e6);
        last = now;
    });
    for (int i = 0; i < 60; ++i) {
        step(i);
        // A frame even when nothing changed, so a still window is measured too.
        window->update();
        nextFrame(window);
    }
    QObject::disconnect(conn);
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

double quantile(const std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * q))];
}

//! Median and 95th percentile of the frame intervals while the table scrolls through a
//! 100-row page.
void scrollFrames(QQuickWindow* window, const Table& t)
{
    auto* table = qobject_cast<QQuickItem*>(find(window, QStringLiteral("recordsTable")));
    if (!table)
        return;
    const double end = std::max(0.0, table->property("contentHeight").toDouble() - table->height());
    const std::vector<double> gaps = frameGaps(window, [&](int step) {
        table->setProperty("contentY", end * (step <= 30 ? step / 30.0 : (60 - step) / 30.0));
    });
    if (gaps.empty())
        return;
    std::printf("walkthrough: scrolling %d rows: %zu frames, median %.2f ms, p95 %.2f ms\n",
                int(t.scope->rows().size()), gaps.size(), quantile(gaps, 0.5), quantile(gaps, 0.95));
}

//! The cells the table has made so far (its content item's children).
QSet<QQuickItem*> tableCells(QQuickWindow* window)
{
    QSet<QQuickItem*> cells;
    auto* table = qobject_cast<QQuickItem*>(find(window, QStringLiteral("recordsTable")));
    auto* content = table ? table->property("contentItem").value<QQuickItem*>() : nullptr;
    if (content)
        for (QQuickItem* child : content->childItems())
            cells.insert(child);
    return cells;
}

//! Resizes the window so that the collection screen gets \a width.
void screenWidth(QQuickWindow* window, QQuickItem* screen, int width)
{
    const int inset = window->width() - int(screen->width());
    window->resize(width + inset, window->height());
    spin([&] { return int(screen->width()) == width; }, 5000);
    idle(window);
}

//! The collection screen, its state and its bars, looked up afresh: a theme switch can
//! rebuild the items, so a step after a screenshot never keeps what it found before.
struct Screen
{
    QQuickItem* item = nullptr;
    collection::CollectionScreenState* state = nullptr;
    collection::CollectionScreenBars* bars = nullptr;
};

Screen screenIn(QQuickWindow* window)
{
    Screen s;
    s.item = find(window, QStringLiteral("collectionScreen"));
    if (!s.item)
        return s;
    s.state = qobject_cast<collection::CollectionScreenState*>(s.item->property("screenState").value<QObject*>());
    s.bars = qobject_cast<collection::CollectionScreenBars*>(s.item->property("bars").value<QObject*>());
    return s;
}

//! Presses the button \a item as its own press does (the shared buttons' `press`), else
//! clicks its middle.
void click(QQuickWindow* window, QQuickItem* item)
{
    if (item->metaObject()->indexOfMethod("press()") >= 0) {
        QMetaObject::invokeMethod(item, "press");
        return;
    }
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
}

//! Answers the question shown in the root view by its confirm button; false without one.
bool confirmQuestion(QQuickWindow* window, const QString& expected)
{
    QQuickItem* message = nullptr;
    if (!spin([&] { return (message = find(window, QStringLiteral("confirmationMessage"))) != nullptr; }))
        return fail("no question was asked");
    if (!message->property("text").toString().contains(expected))
        return std::printf("walkthrough: asked \"%s\"\n", qPrintable(message->property("text").toString())),
               fail("the question is not the expected one");
    QQuickItem* confirm = find(window, QStringLiteral("confirmButton"));
    if (!confirm)
        return fail("the question has no confirm button");
    // The dialog's buttons take presses once it has finished opening.
    idle(window);
    click(window, confirm);
    return spin([&] { return find(window, QStringLiteral("confirmationMessage")) == nullptr; }, 30000)
           || fail("the question did not close after its confirmation");
}

//! The bars over the records: the chip of the seeded drafts, a search that narrows the
//! rows, the gallery layout kept in the view preference, two reviewed records deleted
//! after the question, and the filter icon's step whose back leads to the settings root.
bool bars(QQuickWindow* window, const QDir& out, const QString& uid)
{
    window->resize(1280, 800);
    Screen s = screenIn(window);
    if (!s.state || !s.bars)
        return fail("the collection screen has no bars");
    s.state->closePanel(true);
    idle(window);
    // The workspace was made in this run: the review service is one of the data services
    // its creation started, so the count needs no restart.
    if (!spin([&] { return s.bars->unreviewedCount() == 3 && find(window, QStringLiteral("unreviewedChip")); }, 60000))
        return std::printf("walkthrough: chip count %d\n", s.bars->unreviewedCount()),
               fail("the unreviewed chip does not show the three drafts");
    std::printf("walkthrough: the unreviewed chip shows the 3 seeded drafts without a restart\n");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-20-bars")))
        return false;

    // Search narrows the rows; closing it brings them back.
    s = screenIn(window);
    Table t = tableIn(window);
    if (!s.bars || !t.scope)
        return fail("the screen went away after the screenshots");
    const int all = t.scope->totalCount();
    s.bars->openSearch();
    s.bars->editSearch(QStringLiteral("Edited from the collection screen"));
    if (!spin([&] { return !t.scope->isLoading() && t.scope->totalCount() > 0 && t.scope->totalCount() < all; }, 30000))
        return std::printf("walkthrough: search gave %d of %d\n", t.scope->totalCount(), all),
               fail("the search did not narrow the rows");
    std::printf("walkthrough: the search narrowed %d rows to %d\n", all, t.scope->totalCount());
    shot(window, out, QStringLiteral("collection-21-search"));
    // The first press clears the text, the second closes the control.
    s.bars->closeSearchControl();
    s.bars->closeSearchControl();
    if (!spin([&] { return !s.bars->searchOpen() && t.scope->totalCount() == all; }, 30000))
        return fail("closing the search did not bring the rows back");

    // The gallery layout is kept in the collection's view preference.
    s.bars->switchLayout(int(collection::CollectionLayout::gallery));
    if (!spin([&] {
            const auto preference = programCollections().viewPreference(uid);
            return preference && preference->layout == QStringLiteral("gallery");
        }))
        return fail("the gallery layout was not kept");
    std::printf("walkthrough: the gallery layout is kept in the view preference\n");
    s.bars->switchLayout(int(collection::CollectionLayout::table));
    if (!spin([&] { return (t = tableIn(window)).scope && t.scope->rows().size() == 25 && !t.scope->isLoading(); }))
        return fail("the table did not come back");

    // Two selected reviewed records are deleted after the question.
    QStringList reviewed;
    for (const auto& row : t.scope->rows())
        if (row.record.data().reviewed && reviewed.size() < 2)
            reviewed << row.record.uid();
    if (reviewed.size() != 2)
        return fail("no two reviewed records on the page");
    t.scope->toggleSelectAll(reviewed, true);
    if (!spin([&] { return t.scope->selectionSplit().reviewed().size() == 2 && find(window, QStringLiteral("selectionBar")); }))
        return fail("the selection bar did not show");
    shot(window, out, QStringLiteral("collection-22-selection"));
    s = screenIn(window);
    s.bars->deleteSelection();
    QQuickItem* message = nullptr;
    if (!spin([&] { return (message = find(window, QStringLiteral("confirmationMessage"))) != nullptr; }))
        return fail("deleting reviewed records did not ask first");
    shot(window, out, QStringLiteral("collection-23-delete-question"));
    if (!confirmQuestion(window, QStringLiteral("delete 2 records")))
        return false;
    if (!spin([&] { return t.scope->selectedIds().isEmpty() && t.scope->totalCount() == all - 2; }, 30000))
        return std::printf("walkthrough: %d of %d left\n", t.scope->totalCount(), all),
               fail("the two records were not deleted");
    std::printf("walkthrough: two reviewed records deleted after the question\n");

    // The filter icon opens the filter step; back leads to the settings root.
    s = screenIn(window);
    s.bars->pressFilter();
    const auto titled = [&](const QString& text) {
        QQuickItem* title = find(window, QStringLiteral("stepHeaderTitle"));
        return title && title->isVisible() && title->property("text").toString() == text;
    };
    if (!spin([&] { return titled(QStringLiteral("Filter")); }))
        return fail("the filter icon did not open the filter step");
    shot(window, out, QStringLiteral("collection-24-filter-step"));
    QQuickItem* back = find(window, QStringLiteral("stepHeaderBack"));
    if (!back || !back->isVisible())
        return fail("the filter step has no back button");
    click(window, back);
    if (!spin([&] { return titled(QStringLiteral("Settings")); }))
        return fail("back from the filter step did not lead to the settings root");
    shot(window, out, QStringLiteral("collection-25-settings-root"));
    screenIn(window).state->closePanel(true);
    std::printf("walkthrough: the filter icon opened the filter step and back led to the settings root\n");
    return true;
}

bool panels(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out, const QString& uid,
            const QString& organisation, const QString& me, const Table& t)
{
    using collection::CollectionScreenState;
    QQuickItem* screenItem = find(window, QStringLiteral("collectionScreen"));
    auto* screen = screenItem ? qobject_cast<CollectionScreenState*>(screenItem->property("screenState").value<QObject*>())
                              : nullptr;
    if (!screen)
        return fail("the collection route shows no collection screen");
    t.scope->choosePageSize(25);
    if (!spin([&] { return t.scope->rows().size() == 25 && !t.scope->isLoading(); }))
        return fail("page size 25 did not apply");
    screenWidth(window, screenItem, 1000);
    // A reviewed record: the drafts, which come first, wait on review.
    QString first;
    for (const auto& row : t.scope->rows())
        if (row.record.data().reviewed) {
            first = row.record.uid();
            break;
        }
    if (first.isEmpty())
        return fail("no reviewed record on the first page");
    screen->openRow(first);
    if (!spin([&] { return program.router().location().contains(QStringLiteral("recordId=") + first); }))
        return fail("opening a row did not put it into the location");
    if (screen->panelWidth() != 450 || screen->coveredWidth() != 450)
        return std::printf("walkthrough: panel %.0f\n", screen->panelWidth()), fail("the panel at 1000 is not 450");
    // The panel holds the record's view, and an edit made there reaches the backend.
    collection::RecordViewState* view = nullptr;
    if (!spin([&] {
            QQuickItem* item = find(window, QStringLiteral("recordView"));
            view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
            return view && view->loaded() && view->recordUid() == first;
        }, 60000))
        return fail("the opened row shows no record view");
    shot(window, out, QStringLiteral("collection-09-record-panel-1000"));
    collection::TextWidgetState* text = view->textEditor(uid + QStringLiteral("-text"));
    if (!text)
        return fail("the record view has no editor for the text field");
    const int pushesBefore = int(recordPushes(base).size());
    text->startEditing();
    text->textChanged(QStringLiteral("Edited from the collection screen"));
    text->stopEditing();

    // A number and a select through their own editors in the record view's rows.
    const QString numberField = uid + QStringLiteral("-number");
    const QString selectField = uid + QStringLiteral("-select");
    QQuickItem* numberRow = find(window, QStringLiteral("recordFieldRow_") + numberField);
    auto* number = qobject_cast<collection::NumberWidgetState*>(view->fieldEditor(numberField));
    auto* select = qobject_cast<collection::SelectWidgetState*>(view->fieldEditor(selectField));
    if (!numberRow || !number || !select || numberRow->property("kindEditor").value<QObject*>() != number)
        return fail("the record view's number or select row has no editor of its kind");
    const QString option = select->chip().uid == QLatin1String("o-lost") ? QStringLiteral("o-won") : QStringLiteral("o-lost");
    number->startEditing();
    number->setEditText(QStringLiteral("1.5e3"));
    number->finishEditing();
    select->choose(option);
    const auto shown = [&](const QString& key) { return view->row(key).value<collection::RecordFieldRow>().cell.text; };
    const QString optionLabel = option == QLatin1String("o-won") ? QStringLiteral("Won") : QStringLiteral("Lost");
    if (!spin([&] { return shown(numberField) == QLatin1String("1500") && shown(selectField) == optionLabel; }, 10000))
        return std::printf("walkthrough: read back \"%s\" and \"%s\"\n", qPrintable(shown(numberField)),
                           qPrintable(shown(selectField))),
               fail("the record view does not read back the number and the option");
    // The pushes wait behind the first sync's pages of this large collection.
    if (!spin([&] {
            const QStringList pushes = recordPushes(base).mid(pushesBefore);
            const auto has = [&](const QString& what) {
                return std::any_of(pushes.begin(), pushes.end(), [&](const QString& body) { return body.contains(what); });
            };
            return has(QStringLiteral("Edited from the collection screen")) && has(numberField) && has(selectField)
                   && has(option);
        }, 360000))
        return fail("the edits in the screen's record view did not reach the backend");
    std::printf("walkthrough: the text, number and option edits in the screen's record view were pushed\n");
    std::printf("walkthrough: a number and an option edited in the record view read back\n");
    shot(window, out, QStringLiteral("collection-09b-record-panel-edited"));
    screenWidth(window, screenItem, 2000);
    if (screen->panelWidth() != 900)
        return fail("the panel at 2000 is not 900");
    screen->openRecordChats();
    if (!screen->dualPane() || screen->panelWidth() != 1280)
        return fail("the dual pane at 2000 is not 1280");
    shot(window, out, QStringLiteral("collection-10-dual-pane-2000"));
    screen->closeRecordChats();
    screenWidth(window, screenItem, 1280);
    if (!shotsBothThemes(window, out, QStringLiteral("collection-11-record-panel")))
        return false;

    // At one window width: the cells of the table with no panel, then the panel opened,
    // dragged over a page of 25 rows (against the same window standing still) and closed.
    screen->closePanel(true);
    idle(window);
    const QSet<QQuickItem*> cellsBefore = tableCells(window);
    screen->openRow(first);
    idle(window);
    const std::vector<double> still = frameGaps(window, [](int) {});
    screen->beginDrag();
    const std::vector<double> drag = frameGaps(window, [&](int i) { screen->dragBy(i < 30 ? -8 : 8); });
    screen->endDrag();
    std::printf("walkthrough: panel drag over %d rows x %d columns: median %.2f ms, p95 %.2f ms, worst %.2f ms; "
                "still: median %.2f ms, p95 %.2f ms, worst %.2f ms; median ratio %.2f\n",
                int(t.scope->rows().size()), int(t.state->columns().size()), quantile(drag, 0.5), quantile(drag, 0.95),
                drag.empty() ? 0 : drag.back(), quantile(still, 0.5), quantile(still, 0.95),
                still.empty() ? 0 : still.back(), quantile(still, 0.5) > 0 ? quantile(drag, 0.5) / quantile(still, 0.5) : 0);
    screen->closePanel(true);
    if (!spin([&] { return !program.router().location().contains(QStringLiteral("recordId")); }))
        return fail("closing the panel left the record in the location");
    idle(window);
    const QSet<QQuickItem*> cellsAfter = tableCells(window);
    const int rebuilt = int((cellsAfter - cellsBefore).size());
    std::printf("walkthrough: table cells rebuilt by opening, resizing and closing the panel: %d of %d\n", rebuilt,
                int(cellsBefore.size()));

    // The narrow shell pushes the record as a page; the wide one takes it back.
    screen->openRow(first);
    window->resize(480, 800);
    if (!spin([&] { return screen->recordPageShown(); }))
        return fail("the narrow shell does not push the record page");
    if (!spin([&] { return find(window, QStringLiteral("collectionRecordPage")) != nullptr; }))
        return fail("no record page over the narrow shell");
    if (!spin([&] {
            QQuickItem* item = find(window, QStringLiteral("recordView"));
            auto* paged = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
            return paged && paged->loaded() && paged->recordUid() == first && item->property("compact").toBool();
        }, 60000))
        return fail("the record page shows no compact record view");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-12-record-page-480")))
        return false;
    window->resize(1280, 800);
    if (!spin([&] { return !screen->recordPageShown() && screen->recordUid() == first; }))
        return fail("widening the window lost the open record");
    screen->closePanel(true);
    idle(window);

    // A record made on the backend after the last sync, opened by a link.
    const QJsonObject added = postJson(base + QStringLiteral("/__test/seed_collection"),
                                       {{"organisation", organisation},
                                        {"user", me},
                                        {"uid", uid},
                                        {"append", true},
                                        {"records", 1}});
    const QString fresh = uid + QStringLiteral("-r") + QString::number(added.value(QStringLiteral("first_seq_no")).toInt());
    if (added.value(QStringLiteral("records")).toInt() != 1)
        return fail("the stand-in did not add the record");
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(uid, fresh));
    if (!spin([&] { return screen->recordUid() == fresh; }, 30000))
        return fail("a link to a record made after the last sync did not open it");
    shot(window, out, QStringLiteral("collection-13-linked-record"));
    return true;
}

//! The "p_record" of every record push so far, with the push's whole body beside it.
std::vector<std::pair<QJsonObject, QString>> pushedRecords(const QString& base)
{
    std::vector<std::pair<QJsonObject, QString>> pushed;
    for (const QString& body : recordPushes(base))
        pushed.emplace_back(QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("p_record")).toObject(),
                            body);
    return pushed;
}

//! Whether a push of record \a uid has \a test true.
bool pushedWith(const QString& base, const QString& uid, const std::function<bool(const QJsonObject&, const QString&)>& test)
{
    for (const auto& [record, body] : pushedRecords(base))
        if (record.value(QStringLiteral("uid")).toString() == uid && test(record, body))
            return true;
    return false;
}

//! Whether the stand-in at \a base holds record \a uid as deleted. A declined draft goes
//! out through the reject procedure, not as a push, so this reads the stored row.
bool deletedOnBackend(const QString& base, const QString& uid)
{
    QNetworkAccessManager net;
    QUrl url(base + QStringLiteral("/__test/record"));
    url.setQuery(QStringLiteral("uid=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(uid))));
    QNetworkReply* reply = net.get(QNetworkRequest(url));
    spin([&] { return reply->isFinished(); }, 30000);
    const QJsonObject row = QJsonDocument::fromJson(reply->readAll()).object();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok && row.value(QStringLiteral("deleted_on")).isString();
}

//! The chats of a room on the homeserver, across two days: six messages yesterday and six
//! today, ids "y0".."y5" and "d0".."d5".
QJsonArray twoDaysOfMessages()
{
    QJsonArray events;
    const qint64 yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0)).toMSecsSinceEpoch();
    const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 5)).toMSecsSinceEpoch();
    for (int i = 0; i < 12; ++i) {
        const bool late = i >= 6;
        const int n = late ? i - 6 : i;
        events.append(QJsonObject{
            {QStringLiteral("id"), (late ? QStringLiteral("d%1") : QStringLiteral("y%1")).arg(n)},
            {QStringLiteral("sender"), i % 2 ? QStringLiteral("carol") : QStringLiteral("dave")},
            {QStringLiteral("ts"), (late ? today : yesterday) + qint64(n) * 180000},
            {QStringLiteral("kind"), QStringLiteral("text")},
            {QStringLiteral("body"), late ? QStringLiteral("Today: order %1 goes out with the morning van, four boxes.").arg(3100 + n)
                                          : QStringLiteral("Yesterday: order %1 was paid, please book the van.").arg(3100 + n)}});
    }
    return events;
}

//! The number of day sections the chats list shows.
int daySections(collection::RecordChatsListState* chats)
{
    QSet<QString> keys;
    for (int row = 0; row < chats->rowCount(); ++row)
        keys.insert(chats->data(chats->index(row), collection::RecordChatsListState::SectionKeyRole).toString());
    keys.remove(QString());
    return int(keys.size());
}

collection::RecordViewState* recordViewOf(QQuickWindow* window, const QString& uid)
{
    QQuickItem* item = find(window, QStringLiteral("recordView"));
    auto* view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
    return view && view->loaded() && view->recordUid() == uid ? view : nullptr;
}

//! Selects \a uid alone and declines it from the selection bar, confirming the question.
bool declineFromSelection(QQuickWindow* window, const QString& uid)
{
    Table t = tableIn(window);
    Screen s = screenIn(window);
    if (!t.scope || !s.bars)
        return fail("no table or bars to decline from");
    t.scope->clearSelection();
    t.scope->toggleSelectAll({uid}, true);
    if (!spin([&] { return s.bars->selectedCount() == 1 && s.bars->hasReview(); }))
        return fail("the draft did not become the selection");
    s.bars->declineSelection();
    // A selection of the user's own drafts is declined without a question; any other asks.
    if (spin([&] { return find(window, QStringLiteral("confirmationMessage")) != nullptr; }, 2000))
        return confirmQuestion(window, QString());
    return true;
}

//! Drafts whose chats name synced messages of a room: the dual pane with the chats by day,
//! the sheet of chats on a narrow window, an edit accepted at once, a decline undone and
//! the last decline deleted on the stand-in.
bool draftsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!partRuns("drafts"))
        return true;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = programChat().userId().value_or(QString());
    const QJsonObject room = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                        {{QStringLiteral("creator"), QStringLiteral("carol")},
                                         {QStringLiteral("name"), QStringLiteral("Van bookings")},
                                         {QStringLiteral("members"),
                                          QJsonArray{me.mid(1).section(QLatin1Char(':'), 0, 0), QStringLiteral("dave")}},
                                         {QStringLiteral("events"), twoDaysOfMessages()}});
    const QString roomId = room.value(QStringLiteral("room_id")).toString();
    const QJsonObject ids = room.value(QStringLiteral("events")).toObject();
    const QJsonArray linked{ids.value(QStringLiteral("y2")), ids.value(QStringLiteral("d1")), ids.value(QStringLiteral("d4"))};
    if (roomId.isEmpty() || ids.size() != 12)
        return fail("the homeserver stand-in did not make the room");

    const std::optional<QString> user = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const int records = 12;
    const QJsonObject seeded = postJson(base + QStringLiteral("/__test/seed_collection"),
                                        {{"organisation", organisation},
                                         {"user", user.value_or(QString())},
                                         {"name", QStringLiteral("Van orders")},
                                         {"records", records},
                                         {"drafts", 3},
                                         {"files", false},
                                         {"room", roomId},
                                         {"draft_chats", linked}});
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    const int first = seeded.value(QStringLiteral("first_seq_no")).toInt();
    if (uid.isEmpty())
        return fail("the stand-in did not seed the drafts' collection");
    const auto draft = [&](int k) { return uid + QStringLiteral("-r%1").arg(first + records - 1 - k); };
    const QString accepted = draft(0), undone = draft(1), declined = draft(2);

    window->resize(1440, 900);
    program.router().go(QStringLiteral("/home/collections/") + uid);
    if (!spin([&] {
            Table t = tableIn(window);
            Screen s = screenIn(window);
            return t.scope && t.scope->hasCollection() && t.scope->rows().size() == std::size_t(records) && s.bars
                   && s.bars->unreviewedCount() == 3;
        }, 180000))
        return fail("the three drafts did not reach the program with their count");
    std::printf("walkthrough: the chip counts the 3 drafts of the second collection\n");

    // The newest draft opens beside its chats, grouped by day.
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(uid, accepted));
    QQuickItem* list = nullptr;
    collection::RecordChatsListState* chats = nullptr;
    if (!spin([&] {
            list = find(window, QStringLiteral("recordChatsList"));
            chats = list ? qobject_cast<collection::RecordChatsListState*>(list->property("listState").value<QObject*>()) : nullptr;
            return chats && chats->hasSections() && recordViewOf(window, accepted);
        }, 60000))
        return fail("the draft did not open beside its chats");
    if (!screenIn(window).state->dualPane())
        return fail("the draft is not shown in the dual pane");
    if (!spin([&] { return daySections(chats) == 2; }, 30000))
        return std::printf("walkthrough: %d day sections\n", daySections(chats)), fail("the chats are not grouped by day");
    std::printf("walkthrough: the draft opened in the dual pane with its chats in 2 day sections\n");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-30-draft-dual-pane")))
        return false;

    // Narrow: the record page with the sheet of its chats at a quarter of the height.
    window->resize(480, 860);
    collection::DraftChatsSheetState* sheet = nullptr;
    if (!spin([&] {
            QQuickItem* item = find(window, QStringLiteral("draftChatsSheet"));
            sheet = item ? qobject_cast<collection::DraftChatsSheetState*>(item->property("sheetState").value<QObject*>()) : nullptr;
            return sheet && sheet->property("attached").toBool() && std::abs(sheet->size() - 0.25) < 1e-6 && recordViewOf(window, accepted);
        }, 30000))
        return std::printf("walkthrough: sheet %s at %.2f\n", sheet ? "shown" : "missing", sheet ? sheet->size() : 0.0),
               fail("the narrow draft page has no chats sheet at 0.25");
    std::printf("walkthrough: at 480 wide the draft's chats sheet stands at 0.25\n");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-31-draft-sheet-480")))
        return false;
    window->resize(1440, 900);
    if (!spin([&] { return recordViewOf(window, accepted) && screenIn(window).state->dualPane(); }, 30000))
        return fail("widening the window lost the dual pane");

    // An edit still being typed when the draft is accepted reaches the backend with it.
    collection::RecordViewState* view = recordViewOf(window, accepted);
    collection::TextWidgetState* text = view->textEditor(uid + QStringLiteral("-text"));
    if (!text)
        return fail("the draft's record view has no editor for the text field");
    const QString edit = QStringLiteral("Checked against the chat and accepted at once");
    text->startEditing();
    text->textChanged(edit);
    view->accept();
    if (!spin([&] {
            return pushedWith(base, accepted, [](const QJsonObject& r, const QString&) {
                       return r.value(QStringLiteral("reviewed")).toBool();
                   })
                   && pushedWith(base, accepted, [&](const QJsonObject&, const QString& body) { return body.contains(edit); });
        }, 60000))
        return fail("the edit typed before the accept did not reach the backend with the acceptance");
    std::printf("walkthrough: the edit typed before the accept reached the backend with the acceptance\n");
    if (!spin([&] { return screenIn(window).bars->unreviewedCount() == 2; }, 30000))
        return fail("the accepted draft still counts as unreviewed");
    screenIn(window).state->closePanel(true);
    idle(window);

    // A decline undone within the hold brings the draft back.
    if (!declineFromSelection(window, undone))
        return false;
    // The undo is offered for five seconds: taken well within them.
    ui::Snackbars* bar = &program.snackbars();
    if (!spin([&] { return bar->visible() && bar->hasAction(); }, 4000))
        return fail("the decline offers no undo");
    const bool gone = spin([&] { return screenIn(window).bars->unreviewedCount() == 1; }, 2000);
    shot(window, out, QStringLiteral("collection-32-decline-undo"));
    if (!gone)
        return fail("the declined draft still counts");
    if (!bar->hasAction())
        return fail("the undo was gone before it could be taken");
    bar->runAction(bar->currentId());
    if (!spin([&] {
            Table t = tableIn(window);
            bool back = false;
            for (const auto& row : t.scope->rows())
                back = back || (row.record.uid() == undone && !row.record.data().reviewed);
            return back && screenIn(window).bars->unreviewedCount() == 2;
        }, 30000))
        return fail("undoing the decline did not bring the draft back");
    std::printf("walkthrough: the decline undone brought the draft back\n");

    // The last decline, left alone, is deleted on the stand-in once the hold is over.
    if (!declineFromSelection(window, declined))
        return false;
    // The hold and the sync after a decline are timers of the program's clock: moved past
    // both at once instead of waited out.
    walkClock().skip(collection::CollectionService::kSyncAfterDecline);
    if (!spin([&] { return deletedOnBackend(base, declined); }, 60000))
        return fail("the declined draft was not deleted on the stand-in after the hold");
    if (deletedOnBackend(base, undone))
        return fail("the draft whose decline was undone was deleted on the stand-in");
    std::printf("walkthrough: the last decline was deleted on the stand-in after the hold\n");
    shot(window, out, QStringLiteral("collection-33-after-declines"));
    return true;
}

//! Stores \a data on the stand-in at \a base as the object \a path of \a bucket.
bool putObject(const QString& base, const QString& bucket, const QString& path, const QByteArray& data)
{
    QNetworkAccessManager net;
    QUrl url(base + QStringLiteral("/__test/object"));
    url.setQuery(QStringLiteral("bucket=%1&path=%2").arg(bucket, QString::fromLatin1(QUrl::toPercentEncoding(path))));
    QNetworkRequest request{url};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    QNetworkReply* reply = net.post(request, data);
    spin([&] { return reply->isFinished(); }, 60000);
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

//! A picture of \a size in \a format ("PNG", "JPG"): a gradient with the number \a n.
QByteArray picture(QSize size, int n, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((n * 37 + 160) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(size.height() / 4);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

//! What the stand-in stores for cover \a n of \a kind ("image", "thumbnail", else a PDF).
//! The pictures come in twelve variants of each kind, each encoded once and stored again
//! under every record's own path: encoding a photo-sized PNG takes a tenth of a second of a
//! loaded core, and the gallery run stores 250 covers.
QByteArray coverData(const QString& kind, int n)
{
    constexpr int kVariants = 12;
    static std::map<std::pair<QString, int>, QByteArray> encoded;
    const int variant = n % kVariants;
    QByteArray& data = encoded[{kind, variant}];
    if (data.isEmpty())
        data = kind == QLatin1String("image")       ? picture({1600, 1200}, variant, "PNG")
               : kind == QLatin1String("thumbnail") ? picture({480, 270}, variant, "JPG")
                                                    : QByteArray("%PDF-1.4\n% a manual\n%%EOF\n");
    return data;
}

const QString kGalleryUid = QStringLiteral("gallery-covers");

//! The workspace's stored collection views, read from app.sqlite with the sqlite3 shell
//! and handed to Python's json as `v`: what \a expression prints of them; empty while none
//! are stored.
QString storedView(const QString& organisation, const QString& expression)
{
    const QString db = database::DatabaseDirectory::resolve() + QStringLiteral("/app.sqlite");
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {db, QStringLiteral("SELECT value FROM collection_datas WHERE key = 'view_preferences:%1'").arg(organisation)});
    sqlite.waitForFinished(10000);
    const QString stored = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    if (stored.isEmpty())
        return {};
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys; v=json.loads(sys.stdin.read()); "
                                                       "v=json.loads(v) if isinstance(v,str) else v; print(%1)")
                                            .arg(expression)});
    python.write(stored.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(10000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

QString storedLayout(const QString& organisation, const QString& uid)
{
    return storedView(organisation, QStringLiteral("v.get('%1', {}).get('layout', '')").arg(uid));
}

//! Seeds a collection of \a request on the stand-in with a cover on its newest records and
//! stores the pictures and PDFs they name; the first record's number, or -1.
int seedCovered(const QString& base, const QString& organisation, const QString& me, QJsonObject request)
{
    request.insert(QStringLiteral("organisation"), organisation);
    request.insert(QStringLiteral("user"), me);
    const QJsonObject seeded = postJson(base + QStringLiteral("/__test/seed_collection"), request);
    const QJsonArray objects = seeded.value(QStringLiteral("cover_files")).toArray();
    if (objects.size() != request.value(QStringLiteral("covers")).toInt())
        return fail("the stand-in did not seed the covers"), -1;
    int n = 0;
    for (const QJsonValue& value : objects) {
        const QJsonObject o = value.toObject();
        if (!putObject(base, o.value(QStringLiteral("bucket")).toString(), o.value(QStringLiteral("path")).toString(),
                       coverData(o.value(QStringLiteral("kind")).toString(), n)))
            return fail("the stand-in did not store a cover"), -1;
        ++n;
    }
    return seeded.value(QStringLiteral("first_seq_no")).toInt();
}

collection::GalleryState* galleryIn(QQuickWindow* window)
{
    QQuickItem* view = find(window, QStringLiteral("galleryView"));
    return view ? qobject_cast<collection::GalleryState*>(view->property("galleryState").value<QObject*>()) : nullptr;
}

//! The cover pictures drawn so far: how many finished loading and the bytes they decoded to.
std::pair<int, qint64> decodedCovers(QQuickItem* item)
{
    std::pair<int, qint64> sum{0, 0};
    if (!item)
        return sum;
    if (item->objectName() == QLatin1String("coverPicture") && item->property("status").toInt() == 1) {
        ++sum.first;
        sum.second += qint64(item->implicitWidth()) * qint64(item->implicitHeight()) * 4;
    }
    for (QQuickItem* child : item->childItems()) {
        const auto inner = decodedCovers(child);
        sum.first += inner.first;
        sum.second += inner.second;
    }
    return sum;
}

//! The frame intervals of scrolling \a flickable down and up again.
std::vector<double> scrollGaps(QQuickWindow* window, QQuickItem* flickable)
{
    const double end = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
    return frameGaps(window, [&](int step) {
        flickable->setProperty("contentY", end * (step <= 30 ? step / 30.0 : (60 - step) / 30.0));
    });
}

//! What the card of seeded record \a n must show: the seed gives records an image, a video
//! with a thumbnail and a PDF in turn. Empty when the card shows it.
QString coverMismatch(const collection::RecordCoverInfo& cover, int n)
{
    switch (n % 3) {
    case 0:
        return cover.picture.endsWith(QLatin1String("photo.png")) && cover.glyph.isEmpty() ? QString()
                                                                                           : QStringLiteral("the image");
    case 1:
        return cover.picture.endsWith(QLatin1String("clip_thumb.jpg")) && cover.glyph.isEmpty()
                   ? QString()
                   : QStringLiteral("the video's thumbnail");
    default:
        return cover.picture.isEmpty() && cover.glyph == QLatin1String("picture_as_pdf") ? QString()
                                                                                         : QStringLiteral("the PDF icon");
    }
}

bool galleryRun(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!partRuns("gallery"))
        return true;
    using collection::CollectionLayout;
    using collection::GalleryState;
    using collection::RecordCardBadge;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace after the restart");
    const int records = 150;
    const int first = seedCovered(base, organisation, *me,
                                  {{"uid", kGalleryUid}, {"name", QStringLiteral("Field kit")}, {"records", records},
                                   {"drafts", 2}, {"covers", records}});
    if (first < 0)
        return false;
    program.router().go(QStringLiteral("/home/collections/") + kGalleryUid);
    if (!spin([&] { return tableIn(window).scope != nullptr; }))
        return fail("the gallery collection's route shows no table");
    Table t = tableIn(window);
    if (!spin([&] { return t.scope->hasCollection() && t.scope->rows().size() == 25 && !t.scope->isLoading(); }, 200000))
        return fail("the gallery collection did not load");
    if (t.scope->layout() != CollectionLayout::table)
        return fail("a collection without a stored view is not a table");
    t.scope->setLayout(CollectionLayout::gallery);
    GalleryState* gallery = nullptr;
    if (!spin([&] { return (gallery = galleryIn(window)) && gallery->cardCount() == 25; }))
        return fail("switching to the gallery shows no cards");
    if (!spin([&] { return storedLayout(organisation, kGalleryUid) == QLatin1String("gallery"); }))
        return fail("app.sqlite does not hold the gallery as the stored layout");
    std::printf("walkthrough: the stored layout read from app.sqlite is \"gallery\"\n");

    // Each card's cover against the kind the seed gave its record.
    int kinds[3] = {0, 0, 0}, drafts = 0;
    const QString prefix = kGalleryUid + QStringLiteral("-r");
    for (int i = 0; i < gallery->cardCount(); ++i) {
        const auto card = gallery->card(i).value<collection::RecordCard>();
        bool numbered = false;
        const int seq = card.uid.startsWith(prefix) ? card.uid.mid(prefix.size()).toInt(&numbered) : 0;
        if (!numbered)
            return std::printf("walkthrough: card %s\n", qPrintable(card.uid)), fail("a card is not a seeded record");
        const QString missing = coverMismatch(card.cover, seq - first);
        if (!missing.isEmpty())
            return std::printf("walkthrough: card %s shows \"%s\" / \"%s\"\n", qPrintable(card.uid),
                               qPrintable(card.cover.picture), qPrintable(card.cover.glyph)),
                   fail(qPrintable(QStringLiteral("a card does not show %1 its record has").arg(missing)));
        ++kinds[(seq - first) % 3];
        const bool draft = seq - first >= records - 2;
        if ((card.badge == RecordCardBadge::draft) != draft)
            return std::printf("walkthrough: card %s badge %d\n", qPrintable(card.uid), card.badgeValue()),
                   fail("a card's draft badge does not follow its record");
        drafts += draft ? 1 : 0;
    }
    if (drafts != 2)
        return fail("the first page does not hold the two drafts");
    QQuickItem* view = find(window, QStringLiteral("galleryView"));
    if (!spin([&] { return decodedCovers(view).first >= 4; }, 60000))
        return fail("no cover picture loaded from the stand-in's storage");
    std::printf("walkthrough: the first page's 25 covers match their records: %d images, %d video thumbnails, "
                "%d PDF icons; %d draft badges\n",
                kinds[0], kinds[1], kinds[2], drafts);
    const auto expectColumns = [&](bool narrow) {
        const double usable = collection::GalleryGrid::usableWidth(view->width(), view->property("endInset").toDouble());
        return gallery->columnCount() == collection::GalleryGrid::columns(usable, narrow);
    };
    window->resize(1280, 800);
    if (!spin([&] { return expectColumns(false) && gallery->columnCount() == 3; }))
        return std::printf("walkthrough: %d columns at %.0f\n", gallery->columnCount(), view->width()),
               fail("the gallery at 1280 does not have three columns");
    if (!shotsBothThemes(window, out, QStringLiteral("gallery-01-wide-1280")))
        return false;
    // The screenshots switch themes: everything is looked up again.
    view = find(window, QStringLiteral("galleryView"));
    gallery = galleryIn(window);
    // The shell's navigation takes its part of the window: the view is about 1735 wide.
    window->resize(1920, 1000);
    if (!spin([&] { return expectColumns(false) && gallery->columnCount() == 5; }))
        return std::printf("walkthrough: %d columns at %.0f\n", gallery->columnCount(), view->width()),
               fail("the gallery at 1920 does not have five columns");
    if (!shotsBothThemes(window, out, QStringLiteral("gallery-02-wide-1920")))
        return false;
    gallery = galleryIn(window);
    window->resize(480, 800);
    if (!spin([&] { return gallery->mobileShell() && gallery->columnCount() == 1; }))
        return fail("the narrow window does not give one column");
    if (!shotsBothThemes(window, out, QStringLiteral("gallery-03-narrow")))
        return false;
    window->resize(1280, 800);
    gallery = galleryIn(window);
    spin([&] { return !gallery->mobileShell(); });

    // A record the stand-in refuses to take: syncing while online, offline without a connection.
    postJson(base + QStringLiteral("/__test/faults"),
             {{"path_prefix", QStringLiteral("/rest/v1/rpc/v1_records_push")}, {"status", 503}});
    collection::Record::Make make;
    make.collection = kGalleryUid;
    make.organisationId = organisation;
    make.createdByUid = *me;
    const collection::Record fresh = collection::Record::make(make);
    auto saved = programCollections().saveRecord(fresh);
    if (!spin([&] { return saved.isReady(); }, 30000) || saved.hasError())
        return fail("the new record was not saved on this device");
    const auto badgeOfFresh = [&]() -> int {
        for (int i = 0; i < gallery->cardCount(); ++i) {
            const auto card = gallery->card(i).value<collection::RecordCard>();
            if (card.uid == fresh.uid())
                return card.badge == RecordCardBadge::sync ? int(card.sync) : -1;
        }
        return -2;
    };
    if (!spin([&] { return badgeOfFresh() == int(collection::RecordSyncStatus::syncing); }, 30000))
        return std::printf("walkthrough: badge %d\n", badgeOfFresh()), fail("the unsynced record shows no sync badge");
    collection::CollectionFeatureHost* programHost = gallery->host();
    collection::CollectionFeatureHost::Ports offlinePorts = programHost->ports();
    offlinePorts.isConnected = [] { return false; };
    collection::CollectionFeatureHost offline(std::move(offlinePorts));
    gallery->setHost(&offline);
    if (badgeOfFresh() != int(collection::RecordSyncStatus::offline))
        return fail("offline, the unsynced record does not show the cloud-off badge");
    std::printf("walkthrough: the unsynced record shows the sync badge, the cloud-off one offline\n");
    shot(window, out, QStringLiteral("gallery-04-sync-badge-offline"));
    gallery->setHost(programHost);
    {
        QNetworkAccessManager net;
        QNetworkRequest clear{QUrl(base + QStringLiteral("/__test/faults"))};
        QNetworkReply* reply = net.deleteResource(clear);
        spin([&] { return reply->isFinished(); });
        reply->deleteLater();
    }

    // The fill offer of this collection: the banner, a reject, then an accept that starts
    // the fill and takes the collection out of the offer.
    const auto& bannerPorts = programHost->bannerPorts();
    const auto offer = [&] {
        auto offered = bannerPorts.offer->addNew({kGalleryUid});
        return spin([&] { return offered.isReady(); }) && !offered.hasError();
    };
    const auto bannerShown = [&] {
        QQuickItem* banner = find(window, QStringLiteral("fillOfferBanner"));
        return banner && banner->isVisible();
    };
    if (!offer() || !spin(bannerShown))
        return fail("an offer for the open collection shows no banner");
    if (!shotsBothThemes(window, out, QStringLiteral("gallery-05-fill-offer")))
        return false;
    // The banner's state sits beside its box, in the banner's own item.
    const auto bannerStateIn = [&]() -> collection::FillOfferBannerState* {
        QQuickItem* banner = find(window, QStringLiteral("fillOfferBanner"));
        return banner && banner->parentItem() ? banner->parentItem()->findChild<collection::FillOfferBannerState*>() : nullptr;
    };
    auto* bannerState = bannerStateIn();
    if (!bannerState)
        return fail("the banner has no state");
    bannerState->reject();
    if (!spin([&] { return !bannerShown(); }))
        return fail("rejecting the offer did not remove the banner");
    std::printf("walkthrough: rejecting the offer removed the banner\n");
    if (!offer() || !spin(bannerShown))
        return fail("a second offer shows no banner");
    bannerState = bannerStateIn();
    if (!bannerState)
        return fail("the second banner has no state");
    QStringList said;
    ui::Snackbars& bars = program.snackbars();
    const auto listening = QObject::connect(&bars, &ui::Snackbars::changed, window, [&] {
        if (bars.visible())
            said << bars.message();
    });
    auto accepted = bannerState->accept();
    const auto& texts = program.root().localization().table();
    const QString started = texts.tr(QStringLiteral("collections.fill_offer.started"));
    const bool answered = spin([&] { return accepted.isReady() && !said.isEmpty(); }, 60000);
    QObject::disconnect(listening);
    if (!answered || !said.contains(started))
        return std::printf("walkthrough: accepting said \"%s\"\n", qPrintable(said.join(QStringLiteral("\", \"")))),
               fail("accepting the offer did not start the fill");
    if (!spin([&] { return !bannerShown(); }))
        return fail("the started fill's collection stayed in the offer");
    std::printf("walkthrough: accepting the offer started the fill and took the collection out of the offer\n");

    // A page of 100 cards with image covers from storage: scrolling them against the table
    // of the same page, in the same run.
    const QString photos = QStringLiteral("gallery-photos");
    if (seedCovered(base, organisation, *me,
                    {{"uid", photos}, {"name", QStringLiteral("Site photos")}, {"records", 100}, {"covers", 100},
                     {"cover_kinds", 1}, {"files", false}}) < 0)
        return false;
    program.router().go(QStringLiteral("/home/collections/") + photos);
    if (!spin([&] {
            t = tableIn(window);
            return t.scope && t.scope->hasCollection() && t.scope->collectionUid() == photos
                   && t.scope->rows().size() == 25 && !t.scope->isLoading();
        }, 200000))
        return fail("the photos collection did not load");
    t.scope->choosePageSize(100);
    t.scope->setLayout(CollectionLayout::gallery);
    if (!spin([&] { return (gallery = galleryIn(window)) && gallery->cardCount() == 100; }, 30000))
        return fail("page size 100 did not reach the gallery");
    view = find(window, QStringLiteral("galleryView"));
    QQuickItem* grid = find(window, QStringLiteral("galleryGrid"));
    // The first screenful's pictures load before the measure; the rest load while it scrolls.
    spin([&] { return decodedCovers(view).first >= 9; }, 60000);
    idle(window);
    const std::vector<double> cards = scrollGaps(window, grid);
    idle(window);
    const auto [decoded, bytes] = decodedCovers(view);
    t.scope->setLayout(CollectionLayout::table);
    if (!spin([&] { return find(window, QStringLiteral("galleryView")) == nullptr && tableIn(window).state
                           && tableIn(window).state->model()->rowCount() == 100; }))
        return fail("switching back to the table failed");
    idle(window);
    auto* table = find(window, QStringLiteral("recordsTable"));
    const std::vector<double> rows = scrollGaps(window, table);
    std::printf("walkthrough: scrolling 100 image cards: median %.2f ms, p95 %.2f ms; 100 table rows: median %.2f ms, "
                "p95 %.2f ms; ratio cards/table median %.2f, p95 %.2f; %d decoded covers hold %.1f MB\n",
                quantile(cards, 0.5), quantile(cards, 0.95), quantile(rows, 0.5), quantile(rows, 0.95),
                quantile(rows, 0.5) > 0 ? quantile(cards, 0.5) / quantile(rows, 0.5) : 0,
                quantile(rows, 0.95) > 0 ? quantile(cards, 0.95) / quantile(rows, 0.95) : 0, decoded,
                double(bytes) / (1024.0 * 1024.0));
    idle(window);
    return true;
}

//! The ids of the records table's columns.
QStringList tableColumnIds(const Table& t)
{
    QStringList ids;
    if (t.state)
        for (const QVariant& column : t.state->columns())
            ids << column.value<collection::TableColumn>().id;
    return ids;
}

//! After restarts, the column the table run hid in the collection named Shipments is still
//! hidden in the view the program reads back from its store.
bool hiddenColumnAfterRestart()
{
    if (!partRuns("table"))
        return true;
    QString uid;
    for (const auto& c : programCollections().types())
        if (c.name() == QLatin1String("Shipments"))
            uid = c.uid();
    if (uid.isEmpty())
        return fail("the program does not hold the table run's collection after the restarts");
    const QString hiddenId = uid + QStringLiteral("-price");
    std::optional<QStringList> hidden;
    if (!spin([&] {
            const auto preference = programCollections().viewPreference(uid);
            hidden = preference ? preference->tableHidden : std::nullopt;
            return hidden && hidden->contains(hiddenId);
        }, 30000))
        return fail("the hidden column is not hidden in the view read back after the restarts");
    std::printf("walkthrough: the hidden column stays hidden after the restarts\n");
    return true;
}

bool galleryAfterRestart(QQuickWindow* window, app::Program& program, const QString&, const QString&, const QDir& out)
{
    if (!partRuns("gallery"))
        return true;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the second restart did not lead to the chat home");
    program.router().go(QStringLiteral("/home/collections/") + kGalleryUid);
    if (!spin([&] { return tableIn(window).scope && tableIn(window).scope->hasCollection(); }, 60000))
        return fail("the gallery collection did not open after the restart");
    collection::GalleryState* gallery = nullptr;
    if (!spin([&] { return (gallery = galleryIn(window)) && gallery->cardCount() > 0; }, 60000))
        return fail("after the restart the collection is not shown as a gallery");
    std::printf("walkthrough: after a restart the gallery is still chosen\n");
    shot(window, out, QStringLiteral("gallery-06-after-restart"));
    return hiddenColumnAfterRestart();
}

bool tableRun(QQuickWindow* window, Table& t, const QDir& out, const QString& uid, const QString& organisation);
bool exportRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out,
               const QString& uid, const QString& nameField);

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("collector@example.com"), QStringLiteral("cora lector"),
                           QStringLiteral("cora_lector")))
        return false;
    // The workspace made on the set-up page starts the data services in this run.
    const auto dataServicesStarted = [&program] {
        const auto services = program.root().appService().servicesData();
        return !services.empty() && std::all_of(services.begin(), services.end(), [](const lifecycle::Initializer* s) {
                   return s->isInitialized();
               });
    };
    if (!spin(dataServicesStarted, 120000))
        return fail("the data services did not start once the first workspace was made");
    std::printf("walkthrough: the data services started once the first workspace was made\n");
    if (!partRuns("table") && !partRuns("filters") && !partRuns("panels") && !partRuns("bars") && !partRuns("export"))
        return true;
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace");
    QElapsedTimer took;
    took.start();
    const QJsonObject seeded = postJson(base + QStringLiteral("/__test/seed_collection"),
                                        {{"organisation", organisation},
                                         {"user", *me},
                                         {"name", QStringLiteral("Shipments")},
                                         {"records", kRecords},
                                         {"drafts", 3}});
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    if (uid.isEmpty())
        return fail("the stand-in did not seed the collection");
    std::printf("walkthrough: seeding %d records took %lld ms\n", kRecords, took.elapsed());
    took.restart();
    // Opened from the shell before anything of it is on this device: the page starts the
    // collection service, whose first sync brings the records.
    program.router().go(QStringLiteral("/home/collections/") + uid);
    if (!spin([&] { return tableIn(window).scope != nullptr; }))
        return fail("the collection's route shows no table");
    Table t = tableIn(window);
    nextFrame(window);
    if (!t.scope->hasCollection())
        shot(window, out, QStringLiteral("collection-01-skeleton"));
    if (!spin([&] { return t.scope->hasCollection(); }, 600000))
        return fail("the collection did not arrive");
    std::printf("walkthrough: starting the collections and syncing them took %lld ms\n", took.elapsed());
    if (!spin([&] { return t.scope->rows().size() == 25 && !t.scope->isLoading(); }, 60000))
        return fail("the first page did not load");
    // The drafts are the user's own and the newest: they come first, then the numbers down.
    if (t.scope->totalCount() != kRecords)
        return fail("the count is not every record");
    if (firstNumber(t) != QString::number(kRecords))
        return fail("the newest record is not first");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-02-wide")))
        return false;
    if (partRuns("table") && !tableRun(window, t, out, uid, organisation))
        return false;
    if (partRuns("filters") && !walkFilters(window, program, out, uid))
        return false;
    if (partRuns("panels") && !panels(window, program, base, out, uid, organisation, *me, t))
        return false;
    if (partRuns("bars") && !bars(window, out, uid))
        return false;
    const QString nameField = seeded.value(QStringLiteral("fields")).toArray().at(0).toString();
    return !partRuns("export") || exportRun(window, program, base, hs, out, uid, nameField);
}

//! The table of the 10,000 records: paging, page size, the header checkbox, an empty
//! search, an offline refresh, the narrow shell and a hidden column as stored.
bool tableRun(QQuickWindow* window, Table& t, const QDir& out, const QString& uid, const QString& organisation)
{
    QElapsedTimer took;
    took.start();
    t.scope->goToPage(2);
    if (!spin([&] { return t.scope->page() == 2 && firstNumber(t) == QString::number(kRecords - 50); }))
        return fail("page 3 did not show");
    std::printf("walkthrough: page 3 of 25 rows in %lld ms\n", took.elapsed());
    t.scope->choosePageSize(100);
    if (!spin([&] { return t.scope->page() == 0 && t.scope->rows().size() == 100; }))
        return fail("page size 100 did not apply");
    idle(window);
    scrollFrames(window, t);
    t.state->toggleHeader(true);
    if (t.scope->selectedIds().size() != 100 || t.state->headerCheck() != RecordsTableState::all)
        return fail("the header checkbox did not select the page");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-03-page-selected")))
        return false;
    took.restart();
    t.scope->goToPage(1);
    if (!spin([&] { return t.scope->page() == 1 && firstNumber(t) == QString::number(kRecords - 100); }))
        return fail("paging on failed");
    std::printf("walkthrough: a page change of 100 rows in %lld ms\n", took.elapsed());
    if (!spin([&] { return t.scope->selectedIds().size() == 100; }) || t.state->headerCheck() != RecordsTableState::none)
        return fail("the selection did not survive paging");
    t.scope->clearSelection();

    t.scope->search(QStringLiteral("no-such-shipment-anywhere"));
    if (!spin([&] { return t.scope->totalCount() == 0 && t.state->emptyViewShown(); }))
        return fail("a search without matches did not show the empty view");
    QQuickItem* title = find(window, QStringLiteral("emptyTitle"));
    if (!title || title->property("text").toString() != QStringLiteral("No matching records"))
        return fail("the no-results title is missing");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-04-no-results")))
        return false;
    t.scope->search(QString());
    if (!spin([&] { return t.scope->totalCount() == kRecords; }))
        return fail("clearing the search did not bring the records back");

    // Offline, as the collection screens see the connection.
    collection::CollectionFeatureHost* programHost = t.state->host();
    if (!programHost)
        return fail("the table was not handed the program's host");
    collection::CollectionFeatureHost::Ports offlinePorts = programHost->ports();
    offlinePorts.isConnected = [] { return false; };
    collection::CollectionFeatureHost offline(std::move(offlinePorts));
    t.state->setHost(&offline);
    QString warned;
    const auto conn = QObject::connect(t.state, &RecordsTableState::warning, window, [&](const QString& text) { warned = text; });
    const int syncsBefore = int(programCollections().types().size());
    t.state->refresh();
    QObject::disconnect(conn);
    t.state->setHost(programHost);
    if (!warned.contains(QStringLiteral("back online")))
        return fail("an offline refresh did not warn");
    (void)syncsBefore;
    shot(window, out, QStringLiteral("collection-05-offline-refresh"));

    // Narrow: no checkbox column until a long press selects a record.
    window->resize(480, 800);
    if (!spin([&] { return t.state->property("mobileShell").toBool(); }))
        return fail("the narrow window is not the mobile shell");
    idle(window);
    if (t.state->checkboxColumnShown())
        return fail("the narrow shell shows checkboxes before any selection");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-06-narrow")))
        return false;
    t.state->longPress(t.scope->rows().front().record.uid());
    if (!t.state->checkboxColumnShown())
        return fail("a long press did not bring the checkbox column");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-07-narrow-long-press")))
        return false;
    t.scope->clearSelection();
    window->resize(1280, 800);
    idle(window);

    // A hidden column as the program stores it.
    const QString hiddenId = uid + QStringLiteral("-price");
    QStringList visible = t.scope->visibleTableFields();
    visible.removeAll(hiddenId);
    t.scope->setVisibleTableFields(visible);
    t.scope->saveVisibility();
    QString hidden;
    spin([&] {
        hidden = storedView(organisation, QStringLiteral("json.dumps(v.get('%1', {}).get('tableHidden'))").arg(uid));
        return hidden == QStringLiteral("[\"%1\"]").arg(hiddenId);
    });
    if (hidden != QStringLiteral("[\"%1\"]").arg(hiddenId))
        return std::printf("walkthrough: the stored view hides %s\n", qPrintable(hidden)),
               fail("the stored view does not hide exactly that column");
    if (!spin([&] { return !tableColumnIds(t).isEmpty() && !tableColumnIds(t).contains(hiddenId); }))
        return fail("the hidden column is still in the table");
    shot(window, out, QStringLiteral("collection-08-column-hidden"));
    return true;
}

//! The backend's row of collection \a uid as postgrest-js reads it; null when there is none.
nlohmann::json backendCollection(const QString& base, const QString& uid)
{
    const nlohmann::json read = readByPostgrestJs(base, {{{"table", "collections"}, {"eq", {{"uid", uid.toStdString()}}}}});
    if (!read.is_array() || read.empty() || !read[0].is_array() || read[0].empty())
        return nullptr;
    return read[0][0];
}

//! The settings page of step \a name of the open settings panel, once the step is current.
QQuickItem* settingsStep(QQuickWindow* window, const QString& name)
{
    QQuickItem* settings = find(window, QStringLiteral("collectionViewSettings"));
    auto* controller = settings ? qobject_cast<collection::CollectionSettingsController*>(
                                      settings->property("controller").value<QObject*>())
                                : nullptr;
    if (!controller)
        return nullptr;
    if (controller->currentName() != name) {
        if (controller->canPop())
            controller->navigateBack();
        controller->navigateToNamed(name);
    }
    QQuickItem* page = nullptr;
    spin([&] { return (page = find(window, QStringLiteral("settingsPage_") + name)) != nullptr; });
    return page;
}

//! Reads the export \a path with Python: a CSV with the csv module, a workbook with openpyxl
//! (its first sheet's values as text, numbers without a trailing ".0"); prints the rows'
//! count, then the header's cells and each row's name, one a line ("unreadable" and the
//! error when the file cannot be read).
QStringList readExport(const QString& path)
{
    const QString script = QStringLiteral(R"(
import csv, sys, traceback
path = sys.argv[1]
try:
    if path.endswith('.csv'):
        with open(path, newline='', encoding='utf-8-sig') as f:
            rows = list(csv.reader(f))
    else:
        import openpyxl
        sheet = openpyxl.load_workbook(path).worksheets[0]
        text = lambda v: '' if v is None else (str(int(v)) if isinstance(v, float) and v.is_integer() else str(v))
        rows = [[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]
except Exception:
    print('unreadable')
    traceback.print_exc(file=sys.stdout)
    sys.exit(0)
name = rows[0].index('Name') if 'Name' in rows[0] else 0
print(len(rows) - 1)
print('\t'.join(rows[0]))
for row in rows[1:]:
    print(row[name] if len(row) > name else '')
)");
    QByteArray output;
    // The system's Python, with the openpyxl that scripts/setup.sh installs.
    if (runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &output, 60000) != 0)
        return {};
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

//! The Excel export sent to a chat from the open tile of the export page: the share sheet
//! opens with the stored workbook and lists a room another account made with the user; its
//! send puts the workbook in that room as a file of the workbook's MIME type, which the
//! homeserver serves as a ZIP that passes unzip -t.
bool shareExportToChat(QQuickWindow* window, const QString& hs, const QDir& out, const std::function<bool()>& pageShown)
{
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString roomId = roomFromCarol(hs, QStringLiteral("Shipping desk"), QStringLiteral("Send me the shipments"));
    if (roomId.isEmpty())
        return false;
    QQuickItem* share = nullptr;
    if (!spin([&] { return pageShown() && (share = find(window, QStringLiteral("exportShare_xlsx"))) && share->isVisible()
                           && share->width() > 0; }, 10000))
        return fail("the Excel tile shows no share to chat");
    idle(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, share->mapToScene({share->width() / 2, share->height() / 2}).toPoint());
    QQuickItem* send = nullptr;
    if (!spin([&] {
            QQuickItem* veil = find(window, QStringLiteral("shareVeil"));
            QQuickItem* row = shareSheetRow(window, roomId);
            send = row && veil && !veil->isVisible() ? shownUnder(row, "shareSend") : nullptr;
            return send && send->property("allowed").toBool();
        }, 120000))
        return fail("the share sheet did not take the workbook and list the room");
    shot(window, out, QStringLiteral("collection-export-share"));
    QTest::mouseClick(window, Qt::LeftButton, {}, send->mapToScene({send->width() / 2, send->height() / 2}).toPoint());
    if (!spin([&] { QQuickItem* row = shareSheetRow(window, roomId); return row && shownUnder(row, "shareSent"); }, 90000))
        return fail("the room's row did not read sent");
    const QString token = programChatRepository().accessToken().value_or(QString());
    QJsonObject file;
    spin([&] {
        const QJsonObject page = homeserver(hs, "GET",
                                            QStringLiteral("/_matrix/client/v3/rooms/%1/messages?dir=b&limit=20")
                                                .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId))),
                                            {}, token);
        for (const QJsonValue& event : page.value(QStringLiteral("chunk")).toArray()) {
            const QJsonObject content = event.toObject().value(QStringLiteral("content")).toObject();
            if (content.value(QStringLiteral("msgtype")).toString() == QLatin1String("m.file"))
                file = content;
        }
        return !file.isEmpty();
    }, 30000);
    const QString mime = file.value(QStringLiteral("info")).toObject().value(QStringLiteral("mimetype")).toString();
    const QString name = file.value(QStringLiteral("body")).toString();
    std::printf("walkthrough: the room holds %s as %s\n", qPrintable(name), qPrintable(mime));
    if (mime != QLatin1String("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") ||
        !name.endsWith(QLatin1String(".xlsx")))
        return fail("the room holds no workbook of the Excel MIME type");
    QTemporaryDir dir;
    const QString fetched = dir.filePath(name);
    const QString mxc = file.value(QStringLiteral("url")).toString();
    if (!mxc.startsWith(QLatin1String("mxc://")) ||
        runTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + token,
                                         QStringLiteral("-o"), fetched,
                                         hs + QStringLiteral("/_matrix/client/v1/media/download/") + mxc.mid(6)}) != 0)
        return fail("curl could not fetch the shared workbook from the homeserver");
    if (runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), fetched}) != 0)
        return fail("unzip -t finds the shared workbook broken");
    std::printf("walkthrough: the shared workbook of %lld bytes passes unzip -t\n", QFileInfo(fetched).size());
    // A press outside the popover, on the panel's title, closes it.
    QQuickItem* title = find(window, QStringLiteral("stepHeaderTitle"));
    if (!title)
        return fail("the settings panel shows no title");
    QTest::mouseClick(window, Qt::LeftButton, {}, title->mapToScene({title->width() / 2, title->height() / 2}).toPoint());
    return spin([&] { return find(window, QStringLiteral("shareVeil")) == nullptr; }, 10000) ||
           fail("the share sheet did not close");
}

//! Whether the export page's format tiles have ended their height animation (each as tall
//! as its content) and the one of \a format shows its buttons within its bounds: a press on
//! a button still below the edge of its opening tile, which clips it, reaches no button.
bool exportTilesStill(QQuickWindow* window, const QString& format)
{
    for (const QString& name : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
        QQuickItem* tile = find(window, QStringLiteral("exportTile_") + name);
        if (!tile)
            return false;
        const QList<QQuickItem*> children = tile->childItems();
        const auto content = std::find_if(children.begin(), children.end(),
                                          [](QQuickItem* child) { return child->inherits("QQuickColumnLayout"); });
        if (content == children.end() || std::abs(tile->height() - (*content)->implicitHeight()) > 0.5)
            return false;
        if (name != format)
            continue;
        QQuickItem* download = find(window, QStringLiteral("exportDownload_") + name);
        if (!download || !download->isVisible() || download->width() <= 0 ||
            download->mapToItem(tile, QPointF(0, download->height())).y() > tile->height())
            return false;
    }
    return true;
}

//! The records of \a uid exported from its settings' export page through the real save
//! dialog, to CSV and to Excel: Python's csv module reads the header and one row per record
//! the page counts; the workbook passes unzip -t and openpyxl reads the same header and first
//! cells, which postgrest-js reads among the record names of the backend. The workbook then
//! goes to a chat, and the page is shot in both themes and on a narrow window.
bool exportRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out,
               const QString& uid, const QString& nameField)
{
    program.router().go(QStringLiteral("/home/collections/%1?settings=true").arg(uid));
    if (!spin([&] { return find(window, QStringLiteral("collectionViewSettings")) != nullptr; }, 30000))
        return fail("the settings panel did not open");
    if (!settingsStep(window, QStringLiteral("export")))
        return fail("the settings show no export page");
    // Looked up anew each time: the page is made again when the panel is.
    collection::ExportPageState* state = nullptr;
    const auto pageState = [&] {
        QQuickItem* page = find(window, QStringLiteral("settingsPage_export"));
        state = page ? qobject_cast<collection::ExportPageState*>(page->property("state").value<QObject*>()) : nullptr;
        return state != nullptr;
    };
    if (!spin([&] { return pageState() && state->canExport(); }, 30000))
        return fail("the export page offers no export");
    // The user's drafts go with the records.
    if (state->hasDrafts() && !state->includeDraftsShown())
        state->setIncludeDrafts(true);
    const int count = state->exportCount();
    std::printf("walkthrough: the export page counts %d records (%s)\n", count, qPrintable(state->countLine()));
    const nlohmann::json names = readByPostgrestJs(base, {{{"table", "collection_record_field_values"},
                                                           {"eq", {{"field", nameField.toStdString()}}}}});
    QSet<QString> backendNames;
    if (!names.is_null())
        for (const nlohmann::json& row : names[0]) {
            // The stored value: a JSON object (or its text) holding the name as "string".
            nlohmann::json value = row.value("value", nlohmann::json());
            if (value.is_string())
                value = nlohmann::json::parse(value.get<std::string>(), nullptr, false);
            if (value.is_object() && value.value("string", nlohmann::json()).is_string())
                backendNames.insert(QString::fromStdString(value["string"].get<std::string>()));
        }
    if (backendNames.isEmpty())
        return fail("postgrest-js read no record names");
    QTemporaryDir dir;
    QStringList header;
    QStringList exportedNames;
    for (const QString& format : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
        if (!pageState() && !settingsStep(window, QStringLiteral("export")))
            return fail("the settings show no export page");
        if (!spin(pageState, 10000))
            return fail("the export page has no state");
        state->toggleTile(format);
        // The tile opens as the other one closes; the press waits until both have ended,
        // however many frames a loaded machine takes for them.
        if (!spin([&] { return exportTilesStill(window, format); }, 30000))
            return fail("the export tile shows no download");
        idle(window);
        QQuickItem* download = find(window, QStringLiteral("exportDownload_") + format);
        // The press starts the export, which the page reports running until the save dialog
        // opens; a press that started nothing fails at once rather than after the time-out
        // of the whole export.
        bool started = false;
        const QMetaObject::Connection starts =
            QObject::connect(state, &collection::ExportPageState::changed, state, [&started, page = state, format] {
                started = started || page->runningFormat() == format;
            });
        QTest::mouseClick(window, Qt::LeftButton, {},
                          download->mapToScene(QPointF(download->width() / 2, download->height() / 2)).toPoint());
        QElapsedTimer exporting;
        exporting.start();
        const bool pressed = spin([&] { return started || saveFileDialog(); }, 10000);
        QObject::disconnect(starts);
        if (!pressed)
            return fail("the press on the download started no export");
        bool shotPreparing = false;
        QFileDialog* dialog = nullptr;
        const auto asked = [&] {
            if (!shotPreparing && pageState() && state->running() && !state->preparingLabel().isEmpty()
                && format == QLatin1String("csv"))
                shotPreparing = shot(window, out, QStringLiteral("collection-export-preparing"));
            return (dialog = saveFileDialog()) != nullptr;
        };
        if (!spin(asked, 120000))
            return fail("the download asked for no place to save the export");
        std::printf("walkthrough: the %s export asked where to save %lld ms after the press\n", qPrintable(format),
                    exporting.elapsed());
        // Saved under the name the dialog suggests, in a folder of the walkthrough's own.
        dialog->setDirectory(dir.path());
        const QString path = dialog->selectedFiles().value(0);
        if (QFileInfo(path).absolutePath() != QFileInfo(dir.path()).absoluteFilePath() || !path.endsWith(u'.' + format))
            return std::printf("walkthrough: the dialog suggests %s\n", qPrintable(path)),
                   fail("the save dialog does not suggest a file of the format in the folder shown");
        QMetaObject::invokeMethod(dialog, "accept");
        if (!spin([&] { return (!pageState() || !state->running()) && QFileInfo(path).size() > 0; }, 60000))
            return std::printf("walkthrough: the folder holds %s\n",
                               qPrintable(QDir(dir.path()).entryList(QDir::Files).join(u", "))),
                   fail("the export was not saved where the dialog was told");
        std::printf("walkthrough: the %s export was saved as %s\n", qPrintable(format),
                    qPrintable(QFileInfo(path).fileName()));
        if (format == QLatin1String("xlsx") && runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}) != 0)
            return fail("unzip -t finds the workbook broken");
        const QStringList read = readExport(path);
        if (read.size() < 2 || read[0].toInt() != count)
            return std::printf("walkthrough: Python read of the %s file: %s\n", qPrintable(format),
                               qPrintable(read.mid(0, 12).join(u'\n'))),
                   fail("the export does not hold one row per record");
        const QStringList cells = read.mid(2);
        std::printf("walkthrough: Python reads %d rows from the %s file, header %s\n", count, qPrintable(format),
                    qPrintable(read[1]));
        if (format == QLatin1String("csv")) {
            header = read[1].split(QLatin1Char('\t'));
            exportedNames = cells;
            continue;
        }
        if (read[1].split(QLatin1Char('\t')) != header || cells != exportedNames)
            return fail("openpyxl does not read the workbook's header and first cells as the CSV's");
    }
    const QStringList unknown = [&] {
        QStringList missing;
        for (const QString& cell : exportedNames)
            if (!backendNames.contains(cell))
                missing << cell;
        return missing;
    }();
    if (!header.contains(QStringLiteral("Name")) || !unknown.isEmpty())
        return std::printf("walkthrough: %lld names not on the backend, such as %s\n",
                           static_cast<long long>(unknown.size()), qPrintable(unknown.value(0))),
               fail("the exported names are not the names postgrest-js reads");
    std::printf("walkthrough: both exports hold the %d names postgrest-js reads, under the same header\n", count);
    if (!shareExportToChat(window, hs, out, pageState))
        return false;
    // The page after both exports, in both themes and on a narrow window, where it is the
    // settings sheet's step still.
    if (!spin(pageState, 10000))
        return fail("the export page did not stay for its screenshots");
    if (!shotsBothThemes(window, out, QStringLiteral("collection-export-page")))
        return false;
    const QSize wide = window->size();
    window->resize(560, 900);
    const bool narrow = spin([&] {
        QQuickItem* page = find(window, QStringLiteral("settingsPage_export"));
        return window->width() == 560 && find(window, QStringLiteral("collectionSettingsSheet")) && page && page->isVisible()
               && page->width() > 0 && page->width() <= 560;
    }, 10000);
    idle(window);
    const bool shotNarrow = narrow && shotsBothThemes(window, out, QStringLiteral("collection-export-page-narrow"));
    window->resize(wide);
    idle(window);
    return narrow ? shotNarrow : fail("the narrow window's settings sheet does not show the export page");
}


//! The stored field of \a collection's backend row named \a name; null when there is none.
nlohmann::json backendField(const QString& base, const QString& collection, const std::string& name)
{
    const nlohmann::json row = backendCollection(base, collection);
    if (!row.is_object() || !row["config"].is_object() || !row["config"]["fields"].is_array())
        return nullptr;
    for (const nlohmann::json& f : row["config"]["fields"])
        if (f.value("name", std::string()) == name)
            return f;
    return nullptr;
}

//! The state of the field configuration page once it shows its field.
collection::FieldConfigPageState* fieldPage(QQuickWindow* window)
{
    collection::FieldConfigPageState* state = nullptr;
    spin([&] {
        QQuickItem* page = find(window, QStringLiteral("settingsPage_editField"));
        state = page ? qobject_cast<collection::FieldConfigPageState*>(page->property("state").value<QObject*>()) : nullptr;
        return state && state->started();
    });
    return state;
}

//! The fill offer's banner over the open collection, named \a collection, offers it again
//! for the blank field just added.
bool newFieldOffered(QQuickWindow* window, const QString& collection)
{
    collection::FillOfferBannerState* banner = nullptr;
    if (!spin([&] {
            QQuickItem* box = find(window, QStringLiteral("fillOfferBanner"));
            banner = box && box->parentItem() ? box->parentItem()->findChild<collection::FillOfferBannerState*>() : nullptr;
            return box && box->isVisible() && banner && banner->shown() && banner->updatedLine().contains(collection);
        }, 30000))
        return std::printf("walkthrough: the banner is %s and says \"%s\"\n", banner && banner->shown() ? "shown" : "not shown",
                           banner ? qPrintable(banner->updatedLine()) : ""),
               fail("the fill offer's banner does not offer the collection's new field");
    std::printf("walkthrough: the fill offer's banner offers the new field: %s\n", qPrintable(banner->updatedLine()));
    return true;
}

//! The record ID page's prefix typed as "INV" is on the backend's row of collection \a uid.
bool recordIdPrefixStored(QQuickWindow* window, const QString& base, const QString& uid, const QDir& out)
{
    QQuickItem* page = settingsStep(window, QStringLiteral("recordId"));
    auto* state = page ? qobject_cast<collection::RecordIdPageState*>(page->property("state").value<QObject*>()) : nullptr;
    if (!state)
        return fail("the record ID page did not open");
    // Typed into the input as the user does: focused, its text, then the focus leaves.
    QQuickItem* input = find(window, QStringLiteral("recordIdPrefixInput"));
    if (!input)
        return fail("the record ID page has no prefix input");
    input->forceActiveFocus();
    input->setProperty("text", QStringLiteral("INV"));
    QMetaObject::invokeMethod(input, "textEdited");
    page->forceActiveFocus();
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            return row.is_object() && row.value("prefix", std::string()) == "INV";
        }, 30000))
        return fail("the backend's row does not hold the prefix INV");
    shot(window, out, QStringLiteral("settings-08-record-id"));
    std::printf("walkthrough: the prefix INV is on the backend's row\n");
    return true;
}

//! The uid of the open collection's field named \a name; empty without one.
QString fieldUidNamed(const Table& t, const QString& name)
{
    if (t.scope)
        for (const collection::SchemaFieldPtr& f : t.scope->collection().fields())
            if (f->name() == name)
                return f->uid();
    return {};
}

//! The new number field \a name, whose suffix was typed " kg ", shows its value with "kg"
//! in the first record's cell; the settings come back afterwards.
bool suffixShownInTheCell(QQuickWindow* window, const QString& name)
{
    Table t = tableIn(window);
    Screen screen = screenIn(window);
    const QString field = fieldUidNamed(t, name);
    if (field.isEmpty() || !screen.state || t.scope->rows().empty())
        return fail("the program does not hold the new number field or a record");
    const QString record = t.scope->rows().front().record.uid();
    screen.state->openRow(record);
    collection::RecordViewState* view = nullptr;
    collection::NumberWidgetState* number = nullptr;
    if (!spin([&] {
            view = recordViewOf(window, record);
            number = view ? qobject_cast<collection::NumberWidgetState*>(view->fieldEditor(field)) : nullptr;
            return number != nullptr;
        }, 30000))
        return fail("the record view has no editor for the new number field");
    number->startEditing();
    number->setEditText(QStringLiteral("12"));
    number->finishEditing();
    QString shown;
    if (!spin([&] {
            shown = view->row(field).value<collection::RecordFieldRow>().cell.text;
            return shown.startsWith(QLatin1String("12")) && shown.endsWith(QLatin1String("kg")) && !shown.contains(QLatin1String("  "));
        }, 10000))
        return std::printf("walkthrough: the cell shows \"%s\"\n", qPrintable(shown)),
               fail("the number's cell does not show its trimmed suffix");
    std::printf("walkthrough: the number with the suffix \" kg \" shows \"%s\" in its cell\n", qPrintable(shown));
    screenIn(window).state->openSettings();
    if (!spin([&] { return find(window, QStringLiteral("collectionViewSettings")) != nullptr; }, 30000))
        return fail("the settings did not open again after the record");
    return true;
}

//! The web-address field \a name that allows two domains refuses a link to another one in
//! the first record's view (its message under the box, the box still open) and takes one of
//! its domains; the settings come back afterwards.
bool urlOfAnotherDomainRefused(QQuickWindow* window, const QString& name)
{
    Table t = tableIn(window);
    const QString field = fieldUidNamed(t, name);
    if (field.isEmpty() || !screenIn(window).state || t.scope->rows().empty())
        return fail("the program does not hold the web-address field or a record");
    const QString record = t.scope->rows().front().record.uid();
    screenIn(window).state->openRow(record);
    collection::TextWidgetState* link = nullptr;
    if (!spin([&] {
            collection::RecordViewState* view = recordViewOf(window, record);
            link = view ? view->textEditor(field) : nullptr;
            return link != nullptr;
        }, 30000))
        return fail("the record view has no editor for the web-address field");
    link->startEditing();
    link->textChanged(QStringLiteral("https://elsewhere.example/order"));
    link->stopEditing();
    if (!link->editing() || link->errorText().isEmpty())
        return fail("a link to another domain was taken");
    const QString refused = link->errorText();
    idle(window);
    link->textChanged(QStringLiteral("https://store.example/order"));
    link->stopEditing();
    if (link->editing() || !link->errorText().isEmpty())
        return std::printf("walkthrough: \"%s\"\n", qPrintable(link->errorText())), fail("a link to an allowed domain was refused");
    std::printf("walkthrough: the web-address field refused another domain (\"%s\") and took an allowed one\n",
                qPrintable(refused));
    screenIn(window).state->openSettings();
    if (!spin([&] { return find(window, QStringLiteral("collectionViewSettings")) != nullptr; }, 30000))
        return fail("the settings did not open again after the record");
    return true;
}

//! The option editor of a select field's first option, a popover under its row, in both
//! themes; taking the name as it stands closes it with the option as it was. (A narrower
//! window shows the settings panel anew, so the page under it would go.)
bool optionEditorShots(QQuickWindow* window, const QDir& out)
{
    QQuickItem* input = nullptr;
    const auto editorShown = [&] {
        input = find(window, QStringLiteral("optionNameInput"));
        return input && input->isVisible();
    };
    QQuickItem* row = find(window, QStringLiteral("optionRow_0"));
    if (!row)
        return fail("the select's first option is not listed");
    QMetaObject::invokeMethod(row, "activate");
    if (!spin(editorShown))
        return fail("the option editor did not open");
    if (!shotsBothThemes(window, out, QStringLiteral("settings-05b-option-popover")))
        return false;
    QMetaObject::invokeMethod(input, "accepted");
    return spin([&] { return !editorShown(); }) || fail("the option editor did not close when its name was taken");
}

//! The fields of a collection's settings against the backend: a Single Select with three
//! coloured options added from the settings, an option renamed under its uid, a field
//! named Phone copied twice as Phone 2 and Phone 3, a new number's suffix stored trimmed and a
//! web-address field's two domains, and a deleted field gone from the backend and the table;
//! then the record ID's prefix.
bool fieldSettingsSteps(QQuickWindow* window, const QString& base, const QString& uid, const QDir& out)
{
    QQuickItem* settings = find(window, QStringLiteral("collectionViewSettings"));
    auto* controller = settings ? qobject_cast<collection::CollectionSettingsController*>(
                                      settings->property("controller").value<QObject*>())
                                : nullptr;
    Table t = tableIn(window);
    if (!controller || !t.scope || !settingsStep(window, QStringLiteral("fields")))
        return fail("the fields page did not open");
    controller->pickFieldKind(t.scope, int(collection::FieldType::select), QString());
    collection::FieldConfigPageState* select = fieldPage(window);
    if (!select || !select->isCreating())
        return fail("the new select field's page did not open");
    select->setName(QStringLiteral("Supplier stage"));
    select->setDescription(QStringLiteral("Where the supplier stands"));
    for (const char* option : {"Lead", "Talking", "Signed"})
        select->saveOption(-1, QString::fromLatin1(option), select->optionColour(-1));
    shot(window, out, QStringLiteral("settings-05-new-select"));
    if (!optionEditorShots(window, out))
        return false;
    select->add();
    nlohmann::json stage;
    if (!spin([&] {
            stage = backendField(base, uid, "Supplier stage");
            return stage.is_object() && stage["config"].is_object() && stage["config"]["options"].is_array()
                   && stage["config"]["options"].size() == 3;
        }, 30000))
        return fail("the backend does not hold the Single Select with its three options");
    const nlohmann::json& options = stage["config"]["options"];
    if (options[0].value("color", std::string()) != "red" || options[1].value("color", std::string()) != "orange"
        || options[2].value("color", std::string()) != "amber") {
        std::printf("walkthrough: stored options %s\n", options.dump().c_str());
        return fail("the three options do not carry the first three colours");
    }
    std::printf("walkthrough: the Single Select added from the settings is on the backend with red, orange and amber options\n");
    if (!newFieldOffered(window, t.scope->collection().name()))
        return false;

    // A renamed option keeps its uid.
    const std::string firstUid = options[0].value("uid", std::string());
    controller->editFieldOf(t.scope, QString::fromStdString(stage.value("uid", std::string())));
    collection::FieldConfigPageState* existing = fieldPage(window);
    if (!existing || existing->isCreating())
        return fail("the stored select field's page did not open");
    existing->saveOption(0, QStringLiteral("Prospect"), existing->optionColour(0));
    if (!spin([&] {
            const nlohmann::json f = backendField(base, uid, "Supplier stage");
            return f.is_object() && f["config"]["options"].is_array() && !f["config"]["options"].empty()
                   && f["config"]["options"][0].value("label", std::string()) == "Prospect"
                   && f["config"]["options"][0].value("uid", std::string()) == firstUid;
        }, 30000))
        return fail("the renamed option is not on the backend under its uid");
    std::printf("walkthrough: the renamed option keeps its uid on the backend\n");
    controller->navigateBack();

    // A field named Phone, copied twice, gives Phone 2 and Phone 3.
    std::optional<QString> text;
    for (const collection::SchemaFieldPtr& f : t.scope->collection().fields())
        if (f->type() == collection::FieldType::text && !text)
            text = f->uid();
    if (!text)
        return fail("the seeded collection has no text field");
    for (int copy = 0; copy < 3; ++copy) {
        controller->editFieldOf(t.scope, *text);
        collection::FieldConfigPageState* phone = fieldPage(window);
        if (!phone)
            return fail("the text field's page did not open");
        if (copy == 0) {
            phone->setName(QStringLiteral("Phone"));
            phone->setDescription(QStringLiteral("Where to call them"));
            if (!spin([&] { return backendField(base, uid, "Phone").is_object(); }, 30000))
                return fail("the backend does not hold the field renamed Phone");
            shot(window, out, QStringLiteral("settings-06-phone"));
            controller->navigateBack();
            continue;
        }
        phone->duplicate();
        const std::string copied = copy == 1 ? "Phone 2" : "Phone 3";
        if (!spin([&] { return backendField(base, uid, copied).is_object(); }, 30000))
            return fail(copy == 1 ? "the backend does not hold the copy Phone 2" : "the backend does not hold the copy Phone 3");
    }
    std::printf("walkthrough: Phone copied twice is on the backend as Phone 2 and Phone 3\n");

    // A new number's suffix typed with blanks is stored trimmed; a web-address field keeps
    // the two domains it allows.
    const struct
    {
        collection::FieldType kind;
        const char* variant;
        const char* name;
        const char* key;
        const char* stored;
    } kinds[] = {{collection::FieldType::number, "", "Weight", "suffix", "kg"},
                 {collection::FieldType::text, "url", "Website", "format", "url:shop.example|store.example"}};
    for (const auto& k : kinds) {
        if (!settingsStep(window, QStringLiteral("fields")))
            return fail("the fields page did not come back");
        controller->pickFieldKind(t.scope, int(k.kind), QString::fromLatin1(k.variant));
        collection::FieldConfigPageState* made = fieldPage(window);
        if (!made || !made->isCreating())
            return fail("a new field's page did not open");
        made->setName(QString::fromLatin1(k.name));
        made->setDescription(QStringLiteral("What it holds"));
        if (k.kind == collection::FieldType::number)
            made->setAffix(QStringLiteral(" kg "));
        else
            made->setDomains({QStringLiteral(" shop.example "), QString(), QStringLiteral("store.example")});
        made->add();
        if (!spin([&] {
                const nlohmann::json f = backendField(base, uid, k.name);
                return f.is_object() && f["config"].is_object() && f["config"].value(k.key, std::string()) == k.stored;
            }, 30000))
            return fail("the backend does not hold the new field's kind setting");
    }
    std::printf("walkthrough: a new number's suffix \" kg \" is stored as \"kg\" and a web-address field as "
                "\"url:shop.example|store.example\"\n");
    if (!suffixShownInTheCell(window, QStringLiteral("Weight")) || !urlOfAnotherDomainRefused(window, QStringLiteral("Website")))
        return false;
    // The settings panel was made again after the record: its navigator is a new one.
    settings = find(window, QStringLiteral("collectionViewSettings"));
    controller = settings ? qobject_cast<collection::CollectionSettingsController*>(settings->property("controller").value<QObject*>())
                          : nullptr;
    t = tableIn(window);
    if (!controller || !t.scope)
        return fail("the settings panel has no navigator after the record");

    // A deleted field leaves the backend.
    std::optional<QString> gone;
    for (const collection::SchemaFieldPtr& f : t.scope->collection().fields())
        if (f->name() == QLatin1String("Phone 3"))
            gone = f->uid();
    if (!gone)
        return fail("the program does not hold the copy Phone 3");
    controller->editFieldOf(t.scope, *gone);
    collection::FieldConfigPageState* doomed = fieldPage(window);
    if (!doomed)
        return fail("the copy's page did not open");
    doomed->answerDelete(true);
    if (!spin([&] { return backendField(base, uid, "Phone 3").is_null() && backendField(base, uid, "Phone 2").is_object(); }, 30000))
        return fail("the backend still holds the deleted field");
    if (!spin([&] {
            const QStringList columns = tableColumnIds(tableIn(window));
            return !columns.isEmpty() && !columns.contains(*gone);
        }))
        return fail("the deleted field's column is still in the table");
    std::printf("walkthrough: the deleted field is gone from the backend and from the table\n");
    return recordIdPrefixStored(window, base, uid, out);
}

//! How many writes of collection \a uid the stand-in at \a base logged that put field
//! \a field at index 0 of the stored fields.
int writesWithFieldFirst(const QString& base, const QString& uid, const QString& field)
{
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(base + QStringLiteral("/__test/requests?path_prefix=/rest/v1/collections"))));
    spin([&] { return reply->isFinished(); }, 30000);
    const nlohmann::json log = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    int count = 0;
    if (!log.is_array())
        return -1;
    for (const nlohmann::json& entry : log) {
        if (entry.value("method", std::string()) == "GET" || !entry["body"].is_string())
            continue;
        nlohmann::json body = nlohmann::json::parse(entry["body"].get<std::string>(), nullptr, false);
        if (body.is_object())
            body = nlohmann::json::array({body});
        if (!body.is_array())
            continue;
        for (const nlohmann::json& row : body) {
            if (!row.is_object() || row.value("uid", std::string()) != uid.toStdString())
                continue;
            nlohmann::json config = row.value("config", nlohmann::json());
            if (config.is_string())
                config = nlohmann::json::parse(config.get<std::string>(), nullptr, false);
            if (!config.is_object() || !config["fields"].is_array())
                continue;
            for (const nlohmann::json& f : config["fields"])
                if (f.is_object() && f.value("uid", std::string()) == field.toStdString() && f.value("index", -1) == 0)
                    ++count;
        }
    }
    return count;
}

//! An 80-character name typed with blanks around it is stored trimmed; on a 560 px window
//! the settings are a sheet, shot in both themes, and the wide window has its panel back.
bool narrowSettingsWithLongName(QQuickWindow* window, const QString& base, const QString& uid, const QDir& out)
{
    const QString name = QStringLiteral("Suppliers of packaging, pallets and cold-chain transport for the northern stores");
    QQuickItem* root = settingsStep(window, QStringLiteral("settings"));
    auto* page = root ? qobject_cast<collection::SettingsPageState*>(root->property("state").value<QObject*>()) : nullptr;
    if (!page)
        return fail("the settings root is not shown");
    page->editName(QStringLiteral("  ") + name + QStringLiteral("  "));
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            return row.is_object() && row.value("name", std::string()) == name.toStdString();
        }, 30000))
        return fail("the backend does not hold the 80-character name trimmed");
    window->resize(560, 900);
    if (!spin([&] {
            Screen s = screenIn(window);
            QQuickItem* sheet = find(window, QStringLiteral("collectionSettingsSheet"));
            return s.state && s.state->settingsSheetShown() && sheet && find(window, QStringLiteral("settingsPage_settings"));
        }, 30000))
        return fail("the narrow window does not show the settings as a sheet");
    if (!shotsBothThemes(window, out, QStringLiteral("settings-07-narrow-sheet-long-name")))
        return false;
    window->resize(1440, 900);
    if (!spin([&] {
            Screen s = screenIn(window);
            return s.state && !s.state->settingsSheetShown() && !find(window, QStringLiteral("collectionSettingsSheet"))
                   && find(window, QStringLiteral("collectionViewSettings"));
        }, 30000))
        return fail("the wide window does not take the settings back into its panel");
    std::printf("walkthrough: an 80-character name is stored trimmed and the narrow window shows the settings as a sheet\n");
    return true;
}

//! A record of the open collection copied from its view follows the share format
//! "{{text}} from {{number}}" of the fields \a textField and \a numberField: its text,
//! " from " and its number, nothing of the tokens.
bool copiedRecordFollowsShareFormat(QQuickWindow* window, const QString& textField, const QString& numberField)
{
    Table t = tableIn(window);
    if (!t.scope || t.scope->rows().empty())
        return fail("the settings collection shows no records");
    const collection::Record record = t.scope->rows().front().record;
    QString text;
    double number = -1;
    for (const collection::FieldValuePtr& value : record.values()) {
        if (!value)
            continue;
        if (value->fieldUid() == textField)
            if (const auto* v = dynamic_cast<const collection::StringFieldValue*>(value.get()))
                text = v->text();
        if (value->fieldUid() == numberField)
            if (const auto* v = dynamic_cast<const collection::NumberFieldValue*>(value.get()))
                number = v->number();
    }
    if (text.isEmpty() || number < 0)
        return fail("the first record has no text or number to share");
    Screen screen = screenIn(window);
    if (!screen.state)
        return fail("no collection screen under the settings");
    screen.state->openRow(record.uid());
    collection::RecordViewState* view = nullptr;
    if (!spin([&] { return (view = recordViewOf(window, record.uid())) != nullptr; }, 30000))
        return fail("the record's view did not open");
    QGuiApplication::clipboard()->clear();
    view->copy();
    const char* how = "";
    QString copied;
    spin([&] { return !(copied = clipboardText(&how)).isEmpty(); }, 10000);
    const QString start = text + QStringLiteral(" from ");
    if (!copied.startsWith(start) || copied.contains(QLatin1String("{{")) || copied.contains(QLatin1Char('\n'))
        || !copied.mid(start.size()).startsWith(QString::number(qint64(std::floor(number))))) {
        std::printf("walkthrough: copied \"%s\" for text \"%s\" and number %g\n", qPrintable(copied), qPrintable(text), number);
        return fail("the copied record does not follow the share format");
    }
    std::printf("walkthrough: the copied record follows the share format (%s): \"%s\"\n", how, qPrintable(copied));
    // The "Copied" note is closed as the user would, so that it covers no later screenshot.
    QQuickItem* note = nullptr;
    if (spin([&] { return (note = find(window, QStringLiteral("snackbar"))) && note->isVisible(); }, 3000)) {
        idle(window);
        if (QQuickItem* close = find(window, QStringLiteral("snackbarClose")))
            click(window, close);
        if (!spin([&] { return !note->isVisible(); }, 5000))
            return fail("the copy's note did not close");
        // Away from the header's buttons, whose tooltips would show in the next screenshots.
        QTest::mouseMove(window, QPoint(window->width() / 3, window->height() - 20));
    }
    screenIn(window).state->openSettings();
    if (!spin([&] { return find(window, QStringLiteral("collectionViewSettings")) != nullptr; }, 30000))
        return fail("the settings did not open again after the copy");
    return true;
}

//! A collection's settings against the backend: a rename with blanks is stored trimmed, a
//! reorder gives indexes 0..n-1 in one push, a share format of two fields is stored as
//! tokens, documents off is stored under "media", and a delete empties list and backend.
bool settingsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!partRuns("settings"))
        return true;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const QJsonObject seeded = postJson(base + QStringLiteral("/__test/seed_collection"),
                                        {{"organisation", organisation},
                                         {"user", me.value_or(QString())},
                                         {"uid", QStringLiteral("settings-walk")},
                                         {"name", QStringLiteral("Suppliers")},
                                         {"records", 5},
                                         {"files", false},
                                         {"uuid_fields", true}});
    const QString uid = seeded.value(QStringLiteral("collection")).toString();
    const QJsonArray fields = seeded.value(QStringLiteral("fields")).toArray();
    if (uid.isEmpty() || fields.size() < 4)
        return fail("the stand-in did not seed the settings collection");
    window->resize(1440, 900);
    program.router().go(QStringLiteral("/home/collections/%1?settings=true").arg(uid));
    QQuickItem* root = nullptr;
    if (!spin([&] {
            root = find(window, QStringLiteral("settingsPage_settings"));
            Table t = tableIn(window);
            return root && t.scope && t.scope->hasCollection();
        }, 180000))
        return fail("the settings panel did not open on the seeded collection");
    auto* page = qobject_cast<collection::SettingsPageState*>(root->property("state").value<QObject*>());
    if (!page)
        return fail("the settings page has no state");
    if (!shotsBothThemes(window, out, QStringLiteral("settings-01-root")))
        return false;

    // A rename with blanks around it is stored trimmed.
    page->editName(QStringLiteral("  Suppliers 2027  "));
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            return row.is_object() && row.value("name", std::string()) == "Suppliers 2027";
        }, 30000))
        return fail("the backend does not hold the trimmed name");
    std::printf("walkthrough: the rename with blanks is stored trimmed on the backend\n");
    // The reorder follows at once, while the program may still hold the old name: each page
    // saves only what it changed, so the rename stays.

    // Dragging the third field to the top renumbers the fields 0..n-1 in one push.
    QQuickItem* visibility = settingsStep(window, QStringLiteral("visibility"));
    auto* order = visibility ? qobject_cast<collection::VisibilityPageState*>(visibility->property("state").value<QObject*>()) : nullptr;
    if (!order)
        return fail("the visibility page did not open");
    const QStringList before = order->keys();
    order->move(3, 1);
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            if (!row.is_object() || !row["config"].is_object() || !row["config"]["fields"].is_array())
                return false;
            std::map<int, std::string> byIndex;
            for (const nlohmann::json& f : row["config"]["fields"])
                byIndex[f.value("index", -1)] = f.value("uid", std::string());
            return byIndex.size() == std::size_t(fields.size()) && byIndex.begin()->first == 0
                   && byIndex.rbegin()->first == fields.size() - 1 && byIndex[0] == before[3].toStdString();
        }, 30000))
        return fail("the backend does not hold the moved field first with indexes 0..n-1");
    if (const int writes = writesWithFieldFirst(base, uid, before[3]); writes != 1)
        return std::printf("walkthrough: %d writes put the moved field first\n", writes),
               fail("the reorder was not one write of the collection");
    if (backendCollection(base, uid).value("name", std::string()) != "Suppliers 2027")
        return fail("the reorder wrote the old name back");
    std::printf("walkthrough: the dragged field is first on the backend in one write, indexes 0..%lld, the rename kept\n",
                qlonglong(fields.size() - 1));
    shot(window, out, QStringLiteral("settings-02-visibility"));

    // A share format of two fields is stored with their tokens.
    QQuickItem* share = settingsStep(window, QStringLiteral("shareFormat"));
    auto* format = share ? qobject_cast<collection::ShareFormatPageState*>(share->property("state").value<QObject*>()) : nullptr;
    if (!format || format->pickableFields().size() < 2)
        return fail("the share format page did not open with fields to pick");
    // The seeded fields come text first, number second.
    const QString a = fields[0].toString();
    const QString b = fields[1].toString();
    format->insertField(a);
    format->edit(format->text() + QStringLiteral(" from "), int(format->text().size()) + 6, int(format->text().size()) + 6,
                 int(format->text().size()) + 6);
    format->insertField(b);
    const std::string stored = QStringLiteral("{{%1}} from {{%2}}").arg(a, b).toStdString();
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            return row.is_object() && row["config"].is_object() && row["config"].value("share_format", std::string()) == stored;
        }, 30000))
        return fail("the backend does not hold the share format's tokens");
    std::printf("walkthrough: the share format is stored as %s\n", stored.c_str());
    shot(window, out, QStringLiteral("settings-03-share-format"));
    if (!copiedRecordFollowsShareFormat(window, a, b))
        return false;

    // Documents off is stored under "media".
    QQuickItem* ai = settingsStep(window, QStringLiteral("aiAutopilot"));
    auto* reads = ai ? qobject_cast<collection::AiAutopilotPageState*>(ai->property("state").value<QObject*>()) : nullptr;
    if (!reads)
        return fail("the AI page did not open");
    reads->toggle(QStringLiteral("pdf"));
    if (!spin([&] {
            const nlohmann::json row = backendCollection(base, uid);
            return row.is_object() && row["config"].is_object() && row["config"]["media"].is_object()
                   && row["config"]["media"].value("pdf", true) == false;
        }, 30000))
        return fail("the backend does not hold documents off");
    std::printf("walkthrough: documents off is stored as \"pdf\": false under \"media\"\n");
    shot(window, out, QStringLiteral("settings-04-ai"));

    if (!fieldSettingsSteps(window, base, uid, out))
        return false;
    if (!narrowSettingsWithLongName(window, base, uid, out))
        return false;

    // Deleting from the settings leaves the list and the backend without it.
    root = settingsStep(window, QStringLiteral("settings"));
    page = root ? qobject_cast<collection::SettingsPageState*>(root->property("state").value<QObject*>()) : nullptr;
    if (!page)
        return fail("the settings root did not come back");
    page->answerDelete(QVariant(true));
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/collections"); }))
        return fail("the delete did not lead to the collection list");
    if (!spin([&] { return backendCollection(base, uid).is_null(); }, 30000))
        return fail("the backend still holds the deleted collection");
    // The deletion runs on after the backend has answered: the list loses the collection
    // once the program has removed it too.
    if (!spin([&] {
            const auto types = programCollections().types();
            return std::none_of(types.begin(), types.end(), [&](const auto& c) { return c.uid() == uid; });
        }, 30000))
        return fail("the program still lists the deleted collection");
    std::printf("walkthrough: the collection deleted from its settings is gone from the list and the backend\n");
    return true;
}

//! Walks that share one start of the program, in order. Each after the first begins where a
//! start leaves the program: on the chat home, with the window at its first size.
ChatWalkRun::Walk oneStart(std::vector<ChatWalkRun::Walk> walks)
{
    return [walks = std::move(walks)](QQuickWindow* window, app::Program& program, const QString& base,
                                      const QString& hs, const QDir& out) {
        for (std::size_t i = 0; i < walks.size(); ++i) {
            if (i > 0) {
                window->resize(1280, 800);
                program.router().go(QStringLiteral("/home/chat"));
                idle(window);
            }
            if (!walks[i](window, program, base, hs, out))
                return false;
        }
        return true;
    };
}

} // namespace

int main(int argc, char* argv[])
{
    ChatWalkRun draftsAndGallery{oneStart({draftsRun, galleryRun}), 700000};
    draftsAndGallery.skippableClock = true;
    return chatWalkthroughMain(argc, argv,
                               {{walk, 1200000}, draftsAndGallery, {oneStart({galleryAfterRestart, settingsRun}), 420000}});
}
