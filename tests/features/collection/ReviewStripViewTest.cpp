// The review strip and a pending change's row as QML draws them, over a stand-in record
// view and change: one line from an inner width of 360, the actions under the notice
// below it, the actions at the start edge right to left; the row's arrow mirrored, the
// last-field hint instead of a drop control, and the "now" line of a stale field.
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/QuickItems.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlListReference>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace pellum::test {
namespace review_strip_view_test {

// A strip whose inner width is the window's width less the strip's padding (12 a side),
// and one non-text row of a change that sets one field whose record value moved on.
const char* kStripQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

Window {
    width: stripWidth + 24 + 40
    height: 600
    visible: true
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true
    property var view: QtObject {
        readonly property var texts: ({
            "collections.review.notice.update": "AI update",
            "collections.review.notice.check": "— check before accepting",
            "collections.review.decline": "Decline",
            "collections.review.accept": "Accept"
        })
        function t(key) { return texts[key] !== undefined ? texts[key] : key }
    }
    property var change: QtObject {
        property int editorsRevision: 0
        property int drops: 0
        function editorFor(uid) { return null }
        function drop(uid) { drops++ }
    }
    Column {
        x: 20
        width: stripWidth + 24
        spacing: 12
        ReviewActionBanner {
            objectName: "strip"
            width: parent.width
            host: view
            update: true
            showUndo: true
        }
        ChangeRow {
            objectName: "row"
            width: parent.width
            viewState: view
            bannerState: change
            onlyRow: true
            row: ({ fieldUid: "f-n", label: "Amount", icon: "tag", isText: false,
                    before: { editor: 1, text: "12", empty: false, checked: false },
                    proposed: { editor: 1, text: "14", empty: false, checked: false },
                    stale: true,
                    current: { editor: 1, text: "13", empty: false, checked: false } })
        }
    }
}
)";

struct Case
{
    const char* name;
    int innerWidth;
    bool rightToLeft;
    bool oneLine;
};

class ReviewStripViewTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReviewStripViewTest, TheStripSharesOneLineFrom360AndMirrorsRightToLeft)
{
    const Case c = GetParam();
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("stripWidth"), c.innerWidth);
    engine.rootContext()->setContextProperty(QStringLiteral("rightToLeft"), c.rightToLeft);
    std::string error;
    std::unique_ptr<QObject> root = makeScopeWindow(engine, kStripQml, nullptr, error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    QQuickItem* strip = findItem(window->contentItem(), QStringLiteral("strip"));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(eventually([&] { return strip->height() > 0; }));
    EXPECT_EQ(strip->property("wide").toBool(), c.oneLine) << c.name;

    QQuickItem* notice = findItem(strip, QStringLiteral("reviewNotice"));
    QQuickItem* actions = findItem(strip, QStringLiteral("reviewActions"));
    QQuickItem* undo = findItem(strip, QStringLiteral("reviewUndo"));
    ASSERT_TRUE(notice && actions && undo);
    EXPECT_TRUE(undo->isVisible());
    const auto box = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    // Laid out once the strip has its width.
    eventually([&] { return (box(actions).top() < box(notice).bottom()) == c.oneLine; });
    const QRectF noticeBox = box(notice);
    const QRectF actionsBox = box(actions);
    if (c.oneLine)
        EXPECT_LT(actionsBox.top(), noticeBox.bottom()) << c.name << ": the actions stand beside the notice";
    else
        EXPECT_GE(actionsBox.top(), noticeBox.bottom()) << c.name << ": the actions go under the notice";
    const QRectF stripBox = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    // The actions end at the end edge: the right one, or the left one right to left.
    if (c.rightToLeft)
        EXPECT_NEAR(actionsBox.left(), stripBox.left() + 12, 1.0) << c.name;
    else
        EXPECT_NEAR(actionsBox.right(), stripBox.right() - 12, 1.0) << c.name;

    QQuickItem* row = findItem(window->contentItem(), QStringLiteral("row"));
    ASSERT_TRUE(row);
    QQuickItem* arrow = findItem(row, QStringLiteral("changeArrow"));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->property("name").toString(), c.rightToLeft ? "arrow_back" : "arrow_forward") << c.name;
    EXPECT_TRUE(findItem(row, QStringLiteral("changeLastField"))->isVisible()) << "the only field cannot be dropped";
    EXPECT_FALSE(findItem(row, QStringLiteral("changeDrop"))->isVisible());
    EXPECT_TRUE(findItem(row, QStringLiteral("changeNow"))->isVisible()) << "the stale field shows its value now";
}

INSTANTIATE_TEST_SUITE_P(Widths, ReviewStripViewTest,
                         ::testing::Values(Case{"359 wide", 359, false, false}, Case{"360 wide", 360, false, true},
                                           Case{"360 wide, right to left", 360, true, true},
                                           Case{"359 wide, right to left", 359, true, false}),
                         [](const auto& info) { return std::string(info.param.rightToLeft ? "Rtl" : "Ltr") + std::to_string(info.param.innerWidth); });

const char* kChipQml = R"qml(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

Window {
    width: 400
    height: 200
    visible: true
    UnreviewedChip {
        objectName: "chip"
        host: QtObject { function t(key, arg) { return arg ? key + "(" + arg + ")" : key } }
        count: chipCount
        compact: chipCompact
        showingUnreviewedOnly: chipFilterOn
    }
}
)qml";

TEST(UnreviewedChipView, TheMenuFollowsTheCountAndTheChipItsForm)
{
    struct Chip
    {
        const char* name;
        int count;
        bool compact;
        bool filterOn;
        QString text;
        bool glyph;
        QString toggle;
        bool decide;
    };
    const std::vector<Chip> chips = {
        {"count 0 with the filter on", 0, false, true, "collections.review.unreviewed_count(0)", false,
         "collections.review.show_all", false},
        {"compact with 12", 12, true, false, "12", true, "collections.review.show_unreviewed", true},
        {"full with 12", 12, false, false, "collections.review.unreviewed_count(12)", false,
         "collections.review.show_unreviewed", true},
    };
    for (const Chip& c : chips) {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("chipCount"), c.count);
        engine.rootContext()->setContextProperty(QStringLiteral("chipCompact"), c.compact);
        engine.rootContext()->setContextProperty(QStringLiteral("chipFilterOn"), c.filterOn);
        std::string error;
        std::unique_ptr<QObject> root = makeScopeWindow(engine, kChipQml, nullptr, error);
        ASSERT_TRUE(root) << error;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QQuickItem* chip = findItem(window->contentItem(), QStringLiteral("chip"));
        ASSERT_TRUE(chip) << c.name;
        EXPECT_EQ(findItem(chip, QStringLiteral("unreviewedChipText"))->property("text").toString(), c.text) << c.name;
        EXPECT_EQ(findItem(chip, QStringLiteral("unreviewedIcon"))->isVisible(), c.glyph) << c.name;
        QQmlListReference entries(chip, "entries");
        ASSERT_EQ(entries.count(), 5) << c.name;
        EXPECT_EQ(entries.at(0)->property("text").toString(), c.toggle) << c.name;
        EXPECT_EQ(entries.at(2)->property("enabled").toBool(), c.decide) << c.name << ": accept all";
        EXPECT_EQ(entries.at(3)->property("enabled").toBool(), c.decide) << c.name << ": decline all";
        EXPECT_EQ(!entries.at(4)->property("component").isNull() && entries.at(4)->property("component").value<QObject*>(),
                  c.decide)
            << c.name << ": the AI notice entry";
    }
}

} // namespace review_strip_view_test
} // namespace pellum::test
