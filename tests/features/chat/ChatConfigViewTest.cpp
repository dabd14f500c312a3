// The page frame, blocks and dialog of the chat set-up flows as the user sees them, and the
// QR code drawn on the login page read back by a decoder of its own.
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/QrCodeItem.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace pellum;
using namespace pellum::test;

namespace {

// Each test passes a snippet of QML to show(), which puts it in a real window, and then reads the
// result through object names. Members are destroyed in reverse order of declaration, so the
// window goes first, then the engine, and last the theme and texts that the QML uses. Keep that
// order when adding members.
class ChatConfigViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without animation, sizes, colours and visibility can be checked right after settle().
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine gets plain pointers to two members of the fixture, before the first component
        // is made on it.
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    }
    void TearDown() override
    {
        // The window's items still refer to the engine, theme and texts, so it goes while these
        // are alive.
        window.reset();
    }

    //! A window of \a width x \a height holding \a body.
    QQuickWindow* show(const QByteArray& body, int width = 440, int height = 700)
    {
        // The component may be local: the objects it creates do not depend on it once create() has
        // returned.
        QQmlComponent component(&engine);
        // The body is placed inside a Window with the id win, so its handlers can count in
        // win.pressed and win.dismissals, which the tests read back as properties of the window.
        // Being wrapped this way, a body must be valid as the content of a Window.
        component.setData("import QtQuick\nimport QtQuick.Layouts\nimport Pellum.Ui\nimport Pellum.Features.Chat\n"
                          "Window { id: win; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height)
                              + "; visible: true\n property int pressed: 0\n property int dismissals: 0\n"
                              + body + "\n}",
                          QUrl());
        // A second call in the same test replaces the window, so item pointers from the earlier
        // one dangle. The new window is created before the old one is deleted, and both exist for
        // a moment.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        // The ASSERT macros need a function returning void, so a failure is noted here and null is
        // returned. Callers wrap show() in ASSERT_TRUE to stop there.
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (window) {
            // Clicks, key presses and window grabs need a window that is really on screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            settle();
        }
        return window.get();
    }
    // Reads the current window without a null check, so show() must have succeeded first.
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    //! Every visible item named \a name, in tree order.
    QList<QQuickItem*> items(const char* name) const
    {
        QList<QQuickItem*> found;
        // A std::function, since a lambda held in auto cannot name itself to recurse. isVisible()
        // in Qt Quick also takes the parents into account, so an item under a hidden parent is
        // left out although the walk still visits it.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == QLatin1String(name) && at->isVisible())
                found << at;
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }
    themes::Theme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// With neither title nor close handler the header is hidden yet keeps a height of 16, which serves
// as the gap above the body.
TEST_F(ChatConfigViewTest, APanelWithoutTitleOrHandlersHasOnlyTheGapAndNoFooter)
{
    ASSERT_TRUE(show("ChatConfigPanel { anchors.fill: parent; AppText { objectName: 'bodyText'; text: 'hello' } }"));
    QQuickItem* header = item("chatConfigHeader");
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(header->height(), 16);
    EXPECT_FALSE(item("chatConfigClose")->isVisible());
    // items() skips hidden items, so an empty list holds whether the button was never made or is
    // just not shown.
    EXPECT_TRUE(items("chatConfigPrimary").isEmpty());
    EXPECT_TRUE(items("chatConfigSecondary").isEmpty());
    EXPECT_TRUE(items("chatConfigTextAction").isEmpty());
    // The body starts below the gap, at the top of the page.
    const double bodyTop = item("bodyText")->mapToScene({0, 0}).y();
    // A range and not an exact value: the body may sit up to 24 below the gap, but not as low as
    // it would under a full header row.
    EXPECT_GE(bodyTop, 16);
    EXPECT_LT(bodyTop, 40);
}

TEST_F(ChatConfigViewTest, AClosingHandlerAloneBringsTheHeaderRowWithAnEmptyTitle)
{
    ASSERT_TRUE(show("ChatConfigPanel { id: panel; anchors.fill: parent; onClose: function () { win.pressed++ } }"));
    EXPECT_TRUE(item("chatConfigHeader")->isVisible());
    QQuickItem* close = item("chatConfigClose");
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isVisible());
    // Scene coordinates equal window coordinates here, so the centre of the button can be passed
    // straight to mouseClick().
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, close->mapToScene({close->width() / 2, close->height() / 2}).toPoint());
    settle();
    EXPECT_EQ(window->property("pressed").toInt(), 1);
}

// The three actions cover the three cases: text and primary have a handler and are loading,
// secondary has no handler at all.
TEST_F(ChatConfigViewTest, ActionsAreDisabledWithoutAHandlerAndLoadingOnesCannotBePressed)
{
    ASSERT_TRUE(show("ChatConfigPanel { anchors.fill: parent; footnote: 'small print'\n"
                     " textAction: ({ label: 'Other way', loading: true, onPressed: function () { win.pressed += 100 } })\n"
                     " primaryAction: ({ label: 'Go', loading: true, onPressed: function () { win.pressed += 1 } })\n"
                     " secondaryAction: ({ label: 'Later' }) }"));
    QQuickItem* primary = item("chatConfigPrimary");
    QQuickItem* secondary = item("chatConfigSecondary");
    QQuickItem* text = item("chatConfigTextAction");
    ASSERT_TRUE(primary && secondary && text);
    EXPECT_TRUE(primary->property("effectivelyLoading").toBool());
    EXPECT_TRUE(primary->property("effectivelyDisabled").toBool());
    EXPECT_TRUE(secondary->property("effectivelyDisabled").toBool());
    EXPECT_FALSE(secondary->property("effectivelyLoading").toBool());
    // The text action never shows loading: it stays pressable.
    EXPECT_FALSE(text->property("effectivelyLoading").toBool());
    EXPECT_FALSE(text->property("effectivelyDisabled").toBool());
    for (QQuickItem* button : {primary, secondary, text})
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
    settle();
    // The handlers add different amounts, so the sum tells which ran: 100 is the text action
    // alone, 101 would mean that the loading primary button was pressed too.
    EXPECT_EQ(window->property("pressed").toInt(), 100);
    // Footnote, text, primary and secondary in this order, top to bottom.
    EXPECT_LT(text->mapToScene({0, 0}).y(), primary->mapToScene({0, 0}).y());
    EXPECT_LT(primary->mapToScene({0, 0}).y(), secondary->mapToScene({0, 0}).y());
}

// Seven cards give 4 rows in two columns (2+2+2+1) and 3 rows in three columns (3+3+1), so the
// last row holds a single card either way. The widths 379 and 380 stand on the two sides of the
// limit.
TEST_F(ChatConfigViewTest, TheEmojiGridHasTwoColumnsBelow380AndCentresItsLastRow)
{
    struct Case {
        int width;
        int rows;
        int lastRowCards;
    };
    for (const Case c : {Case{379, 4, 1}, Case{380, 3, 1}, Case{420, 3, 1}, Case{300, 4, 1}}) {
        SCOPED_TRACE(c.width);
        // The grid starts at x 0 in a window 40 wider than itself. Scene positions are then
        // positions within the grid, and centring on the window instead would be off by 20.
        ASSERT_TRUE(show("ChatConfigEmojis { x: 0; width: " + QByteArray::number(c.width)
                             + "; title: 'Compare'; subtitle: 'Both screens'\n"
                               " emojis: ['🐶', '☁️', '👍', '💡', '🔒', '✂️', '🌍'] }",
                         c.width + 40));
        const auto cards = items("chatConfigEmojiCard");
        ASSERT_EQ(cards.size(), 7);
        // Cards of one row share the same y, and the map sorts by it: the first entry is the top
        // row and the last one the bottom row.
        std::map<double, std::vector<QQuickItem*>> byRow;
        for (QQuickItem* card : cards)
            byRow[card->mapToScene({0, 0}).y()].push_back(card);
        EXPECT_EQ(int(byRow.size()), c.rows);
        const int columns = c.width >= 380 ? 3 : 2;
        // The gaps of 10 come off before the width is shared out: 379 gives (379 - 10) / 2 =
        // 184.5, and 380 gives (380 - 20) / 3 = 120.
        EXPECT_DOUBLE_EQ(cards.front()->width(), (c.width - (columns - 1) * 10.0) / columns);
        const auto& last = byRow.rbegin()->second;
        ASSERT_EQ(int(last.size()), c.lastRowCards);
        const double centre = last.front()->mapToScene({last.front()->width() / 2, 0}).x();
        EXPECT_NEAR(centre, c.width / 2.0, 0.5);
        // Rows 10 apart.
        auto row = byRow.begin();
        const double firstTop = row->first;
        ++row;
        // From one row's top to the next is the card height of 96 plus the gap, 106 in all.
        EXPECT_DOUBLE_EQ(row->first - firstTop, 96 + 10);
    }
}

// The first two emojis are the same cloud, without and with the variation selector. Both must get
// the name Cloud, while each card shows its emoji exactly as it was given.
TEST_F(ChatConfigViewTest, EmojiCardsNumberThemselvesAndNameTheEmojiWithOrWithoutTheSelector)
{
    ASSERT_TRUE(show("ChatConfigEmojis { width: 400; emojis: ['☁', '☁️', '🐶', '🚗'] ; badge: 'Desk PC' }", 440));
    const auto cards = items("chatConfigEmojiCard");
    ASSERT_EQ(cards.size(), 4);
    // Relies on the order of a card's children: number, emoji, name. A child without a text
    // property adds an empty string, so a decorative child in a card would shift these lists.
    const auto texts = [](QQuickItem* card) {
        QStringList out;
        for (QQuickItem* child : card->childItems())
            out << child->property("text").toString();
        return out;
    };
    EXPECT_EQ(texts(cards[0]), (QStringList{QStringLiteral("1"), QStringLiteral("☁"), QStringLiteral("Cloud")}));
    EXPECT_EQ(texts(cards[1]), (QStringList{QStringLiteral("2"), QStringLiteral("☁️"), QStringLiteral("Cloud")}));
    EXPECT_EQ(texts(cards[2]).last(), QStringLiteral("Dog"));
    // Outside the table: no name.
    EXPECT_EQ(texts(cards[3]).last(), QString());
    EXPECT_EQ(texts(cards[3]).first(), QStringLiteral("4"));
    QQuickItem* badge = item("chatConfigEmojiBadge");
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("label").toString(), QStringLiteral("Desk PC"));
}

// The rows give in turn the largest size of 440 x 700, a height held to 540 by a 600 high window,
// a short body that sets the height itself, and a 400 wide window that leaves 368, 16 on each
// side.
TEST_F(ChatConfigViewTest, TheDialogIsBoundedByTheWidthAndTheWindowHeight)
{
    struct Case {
        int windowWidth;
        int windowHeight;
        int bodyHeight;
        double width;
        double height;
    };
    for (const Case c : {Case{1200, 1000, 2000, 440, 700}, Case{1200, 600, 2000, 440, 540}, Case{1200, 1000, 300, 440, 300},
                         Case{400, 800, 2000, 368, 700}}) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight);
        ASSERT_TRUE(show("ChatConfigSheet { id: sheet; objectName: 'sheet'; parent: win.contentItem\n"
                         " body: Item { implicitHeight: " + QByteArray::number(c.bodyHeight) + " }\n"
                         " Component.onCompleted: open() }",
                         c.windowWidth, c.windowHeight));
        QObject* sheet = window->findChild<QObject*>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        // Either property will do, as visible turns true before opened does.
        EXPECT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
        EXPECT_DOUBLE_EQ(sheet->property("width").toDouble(), c.width);
        EXPECT_DOUBLE_EQ(sheet->property("height").toDouble(), c.height);
    }
}

// Escape is tried on both kinds of dialog. The undismissible one then gets a click outside as well
// and is closed through finish(), which must not count as a dismissal.
TEST_F(ChatConfigViewTest, AnUndismissibleDialogIgnoresTheBarrierAndEscape)
{
    for (const bool dismissible : {false, true}) {
        SCOPED_TRACE(dismissible);
        ASSERT_TRUE(show(QByteArray("ChatConfigSheet { id: sheet; objectName: 'sheet'; parent: win.contentItem\n dismissible: ")
                             + (dismissible ? "true" : "false")
                             + "\n onDismissed: win.dismissals++\n body: Item { implicitHeight: 200 }\n"
                               " Component.onCompleted: open() }",
                         1000, 800));
        QObject* sheet = window->findChild<QObject*>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        // The dialog has to be open before the key is sent, or Escape would have nothing to close.
        settle();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(sheet->property("visible").toBool(), !dismissible);
        if (!dismissible) {
            // The point lies in the corner of a 1000 x 800 window, well away from a dialog 440
            // wide and 200 high in the middle.
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
            settle();
            EXPECT_TRUE(sheet->property("visible").toBool());
            EXPECT_EQ(window->property("dismissals").toInt(), 0);
            // Only its content closes it, and that is no dismissal.
            QMetaObject::invokeMethod(sheet, "finish");
            settle();
            EXPECT_FALSE(sheet->property("visible").toBool());
            EXPECT_EQ(window->property("dismissals").toInt(), 0);
        } else {
            // Exactly one: closing by Escape must not report the dismissal twice.
            EXPECT_EQ(window->property("dismissals").toInt(), 1);
        }
    }
}

TEST_F(ChatConfigViewTest, TheHeroTakesErrorColoursWhenDestructive)
{
    for (const bool destructive : {false, true}) {
        ASSERT_TRUE(show(QByteArray("ChatConfigHero { width: 400; icon: 'key'; title: 'Save your key'; subtitle: 'Keep it safe'; destructive: ")
                         + (destructive ? "true" : "false") + " }"));
        QQuickItem* tile = item("chatConfigHeroTile");
        ASSERT_TRUE(tile);
        // Compared with the theme's own colours and not with fixed values, so a new palette does
        // not break the test.
        EXPECT_EQ(tile->property("color").value<QColor>(),
                  destructive ? theme.colors()->errorContainer() : theme.colors()->primaryContainer());
    }
}

// The code is rendered, grabbed as an image and read by an outside program, so a mistake shared by
// encoder and painter cannot hide. Without that program the test is skipped, not failed.
TEST_F(ChatConfigViewTest, TheQrCodeOnScreenDecodesToItsText)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString data = QStringLiteral("2@Zm9vYmFy,dGVzdGtleQ==,cGVsbHVt,1");
    // The white rectangle with a margin of 6 gives the code the light border that readers need to
    // find it.
    ASSERT_TRUE(show("Rectangle { width: 240; height: 240; color: 'white'\n QrCodeItem { objectName: 'qr'; anchors.fill: parent; "
                     "anchors.margins: 6; text: '" + data.toUtf8() + "' } }",
                     300, 300));
    QQuickItem* qr = item("qr");
    ASSERT_TRUE(qr);
    // The smallest QR symbol is 21 modules across, so a drawn code is always above 20.
    EXPECT_GT(qr->property("modules").toInt(), 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(window->grabWindow().save(path));
    QProcess decoder;
    // With --raw the text comes without its symbology prefix, and -q drops the statistics. The
    // line end that remains is removed by trimmed().
    decoder.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(decoder.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(), data);
    // Nothing to draw: no modules.
    qr->setProperty("text", QString());
    EXPECT_EQ(qr->property("modules").toInt(), 0);
    EXPECT_TRUE(chat::QrCodeItem::encode(QString()).isNull());
}

} // namespace
