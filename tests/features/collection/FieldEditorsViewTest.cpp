// The picker editors as QML draws them: each picker as a popover on a wide window and as a
// bottom sheet on a narrow one, a pick through the list, the calendar's OK, and (with
// PELLUM_EDITOR_SHOTS naming a folder) a picture of every picker open, light and dark.
#include "features/collection/field_editors/DateWidgetState.h"
#include "features/collection/field_editors/MultiSelectWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TeamMembersWidgetState.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace pellum::test {
namespace field_editors_view_test {

using namespace collection;

const char* kEditorsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: testWidth
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    Column {
        x: 40
        y: 40
        width: 300
        spacing: 16
        FieldWidgets { objectName: "date"; width: parent.width; editor: 7; editorState: dateState
                       showAll: true; emptyText: "Empty"; clearText: "Clear"; okText: "OK" }
        FieldWidgets { objectName: "select"; width: parent.width; editor: 4
                       editorState: selectState; showAll: true; emptyText: "Empty" }
        FieldWidgets { objectName: "multi"; width: parent.width; editor: 6
                       editorState: multiState; showAll: true; emptyText: "Empty" }
        FieldWidgets { objectName: "person"; width: parent.width; editor: 11
                       editorState: personState; showAll: true; emptyText: "Empty" }
    }
}
)";

class FieldEditorsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<FieldSelectOption> options;
        const char* labels[] = {"Lead", "Qualified", "Proposal sent", "Negotiation", "Won", "Lost", "On hold"};
        for (int i = 0; i < 7; ++i)
            options.push_back({QStringLiteral("o%1").arg(i), QString::fromLatin1(labels[i]), QString::number(i),
                               std::nullopt, std::nullopt});
        dateField = std::make_shared<DateSchemaField>(editorFieldCommon(QStringLiteral("due")), DateType::datetime);
        selectField = std::make_shared<SelectSchemaField>(editorFieldCommon(QStringLiteral("stage")), options);
        multiField = std::make_shared<MultiSelectSchemaField>(editorFieldCommon(QStringLiteral("tags")), options);
        personField = std::make_shared<TeamMemberSchemaField>(editorFieldCommon(QStringLiteral("owner")));
        for (const char* name : {"Ada Byron", "Grace Hopper", "Edsger Dijkstra", "Barbara Liskov"}) {
            user::OrganisationUser m;
            m.user = QString::fromLatin1(name).toLower().replace(QLatin1Char(' '), QLatin1Char('.'));
            m.users.fullName = QString::fromLatin1(name);
            members.push_back(m);
        }
        ports.members = [this] { return members; };
        const auto keep = [this](FieldValuePtr v) { saved.push_back(std::move(v)); };
        dateState = std::make_unique<DateWidgetState>(
            dateField,
            std::make_shared<DateFieldValue>(FieldValue::fresh(dateField, QStringLiteral("r1")),
                                             utils::Instant(std::chrono::milliseconds(
                                                 QDateTime(QDate(2025, 3, 5), QTime(14, 7)).toMSecsSinceEpoch()))),
            keep, QStringLiteral("r1"));
        selectState = std::make_unique<SelectWidgetState>(
            selectField, std::make_shared<SelectFieldValue>(FieldValue::fresh(selectField, QStringLiteral("r1")),
                                                            QStringLiteral("o2")),
            keep, QStringLiteral("r1"));
        multiState = std::make_unique<MultiSelectWidgetState>(
            multiField,
            std::make_shared<MultiSelectFieldValue>(FieldValue::fresh(multiField, QStringLiteral("r1")),
                                                    std::vector<QString>{QStringLiteral("o0"), QStringLiteral("o4")}),
            keep, QStringLiteral("r1"), false, true);
        personState = std::make_unique<TeamMembersWidgetState>(personField, nullptr, keep, QStringLiteral("r1"), false,
                                                               true, ports, QStringLiteral("Unknown user"));
    }

    std::unique_ptr<QObject> show(QQmlEngine& engine, int width)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), width);
        engine.rootContext()->setContextProperty(QStringLiteral("dateState"), dateState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("selectState"), selectState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("multiState"), multiState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("personState"), personState.get());
        QQmlComponent component(&engine);
        component.setData(kEditorsQml, QUrl(QStringLiteral("qrc:/editors-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }

    void shoot(QQuickWindow* window, const QString& name) { saveShot(window, "PELLUM_EDITOR_SHOTS", name); }

    SchemaFieldPtr dateField, selectField, multiField, personField;
    std::vector<user::OrganisationUser> members;
    FieldEditorPorts ports;
    std::vector<FieldValuePtr> saved;
    std::unique_ptr<DateWidgetState> dateState;
    std::unique_ptr<SelectWidgetState> selectState;
    std::unique_ptr<MultiSelectWidgetState> multiState;
    std::unique_ptr<TeamMembersWidgetState> personState;
};

TEST_F(FieldEditorsViewTest, EveryPickerOpensAsAPopoverOnWideWindowsAndASheetOnNarrowOnes)
{
    struct Placement
    {
        int width;
        bool sheet;
        const char* name;
    };
    const char* pickers[][2] = {{"date", "datePicker"}, {"select", "selectPicker"}, {"multi", "multiSelectPicker"},
                                {"person", "membersPicker"}};
    for (bool dark : {false, true}) {
        for (const Placement placement : {Placement{1280, false, "wide"}, Placement{500, true, "narrow"}}) {
            ScopedTheme theme;
            theme.theme.setDark(dark);
            QQmlEngine engine;
            theme.giveTo(engine);
            std::unique_ptr<QObject> root = show(engine, placement.width);
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_NE(window, nullptr);
            for (const auto& [host, pickerName] : pickers) {
                QQuickItem* picker = findItem(window->contentItem(), QString::fromLatin1(pickerName));
                ASSERT_NE(picker, nullptr) << pickerName;
                EXPECT_EQ(picker->property("asSheet").toBool(), placement.sheet) << pickerName << placement.name;
                QMetaObject::invokeMethod(picker, "open");
                ASSERT_TRUE(eventually([&] { return picker->property("isOpen").toBool(); })) << pickerName;
                QQuickItem* overlay = window->contentItem();
                if (placement.sheet) {
                    QObject* sheet = picker->findChild<QObject*>(QStringLiteral("editorSheet"));
                    ASSERT_NE(sheet, nullptr);
                    EXPECT_TRUE(eventually([&] { return sheet->property("opened").toBool(); })) << pickerName;
                } else {
                    QQuickItem* panel = nullptr;
                    EXPECT_TRUE(eventually([&] {
                        panel = findItem(overlay, QStringLiteral("popoverPanel"));
                        return panel && panel->isVisible() && panel->width() > 0;
                    })) << pickerName;
                    if (panel && QString::fromLatin1(pickerName) == QStringLiteral("datePicker")) {
                        EXPECT_DOUBLE_EQ(panel->width(), 341.0);
                    }
                }
                shoot(window, QStringLiteral("h84-%1-%2-%3").arg(QString::fromLatin1(host),
                                                                 QString::fromLatin1(placement.name),
                                                                 dark ? QStringLiteral("dark") : QStringLiteral("light")));
                QMetaObject::invokeMethod(picker, "dismiss");
                ASSERT_TRUE(eventually([&] { return !picker->property("isOpen").toBool(); })) << pickerName;
            }
        }
    }
    EXPECT_TRUE(saved.empty()) << "closing a picker without a choice saves nothing";
}

// Each picker's trigger reads to assistive technology as the value it shows, or as its hint
// when there is none.
TEST_F(FieldEditorsViewTest, EachPickersTriggerIsNamedByTheValueItShows)
{
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    const QString date = dateState->property("displayText").toString();
    ASSERT_FALSE(date.isEmpty());
    struct Case
    {
        const char* picker;
        QString name;
    };
    for (const Case& expected : {Case{"datePicker", date}, Case{"selectPicker", QStringLiteral("Proposal sent")},
                                 Case{"multiSelectPicker", QStringLiteral("Lead, Won")},
                                 Case{"membersPicker", QStringLiteral("Empty")}}) {
        QQuickItem* picker = findItem(window->contentItem(), QString::fromLatin1(expected.picker));
        ASSERT_NE(picker, nullptr) << expected.picker;
        QQuickItem* trigger = nullptr;
        for (QQuickItem* child : picker->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("AppPopoverButton")))
                trigger = child;
        ASSERT_NE(trigger, nullptr) << expected.picker;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(trigger);
        ASSERT_TRUE(node) << expected.picker;
        EXPECT_EQ(node->role(), QAccessible::Button) << expected.picker;
        EXPECT_EQ(node->text(QAccessible::Name), expected.name) << expected.picker;
    }
}

TEST_F(FieldEditorsViewTest, AChoiceInTheListAndTheCalendarsOkReachTheStates)
{
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* overlay = window->contentItem();

    QQuickItem* select = findItem(window->contentItem(), QStringLiteral("selectPicker"));
    QMetaObject::invokeMethod(select, "open");
    QQuickItem* row = nullptr;
    ASSERT_TRUE(eventually([&] { return (row = findItem(overlay, QStringLiteral("choiceRow4"))) != nullptr; }));
    QMetaObject::invokeMethod(row, "activate");
    ASSERT_TRUE(eventually([&] { return !saved.empty(); }));
    EXPECT_EQ(dynamic_cast<const SelectFieldValue&>(*saved.back()).text(), QStringLiteral("o4"));

    QQuickItem* multi = findItem(window->contentItem(), QStringLiteral("multiSelectPicker"));
    QMetaObject::invokeMethod(multi, "open");
    ASSERT_TRUE(eventually([&] { return multiState->pickerOpen(); }));
    for (const char* name : {"choiceRow1", "choiceRow2", "choiceRow3", "choiceRow0"}) {
        QQuickItem* tick = nullptr;
        ASSERT_TRUE(eventually([&] { return (tick = findItem(overlay, QString::fromLatin1(name))) != nullptr; }));
        QMetaObject::invokeMethod(tick, "activate");
    }
    // A value from the host while the list is open leaves the ticks alone.
    multiState->setInputs(multiField, nullptr);
    EXPECT_EQ(multiState->draft().size(), 4u);
    QMetaObject::invokeMethod(multi, "dismiss");
    ASSERT_TRUE(eventually([&] { return saved.size() == 2; }));
    EXPECT_EQ(dynamic_cast<const MultiSelectFieldValue&>(*saved.back()).uids(),
              (std::vector<QString>{QStringLiteral("o4"), QStringLiteral("o1"), QStringLiteral("o2"),
                                    QStringLiteral("o3")}))
        << "o0 unticked; the rest in the order they were ticked";

    QQuickItem* date = findItem(window->contentItem(), QStringLiteral("datePicker"));
    QMetaObject::invokeMethod(date, "open");
    QQuickItem* day = nullptr;
    ASSERT_TRUE(eventually([&] { return (day = findItem(overlay, QStringLiteral("calendarDay10"))) != nullptr; }));
    QMetaObject::invokeMethod(day, "activate");
    EXPECT_EQ(dateState->headerText(), QStringLiteral("10/03/2025"));
    QQuickItem* ok = findItem(overlay, QStringLiteral("dateOk"));
    ASSERT_NE(ok, nullptr);
    QMetaObject::invokeMethod(date, "done", Q_ARG(QVariant, QVariant(true)));
    ASSERT_TRUE(eventually([&] { return saved.size() == 3; }));
    const auto& picked = dynamic_cast<const DateFieldValue&>(*saved.back());
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(picked.date().time_since_epoch()).count()),
              QDateTime(QDate(2025, 3, 10), QTime(14, 7)));
}

} // namespace field_editors_view_test
} // namespace pellum::test
