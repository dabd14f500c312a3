// Qt Quick Test runner for the Pellum.Ui module.
#include "core/themes/FontLoader.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/Navigator.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"

#include "tests/support/AccessibilityProbe.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

//! A router stand-in that records where pages send the user.
class FakeNavigator : public pellum::ui::Navigator
{
    Q_OBJECT
    Q_PROPERTY(int depth MEMBER m_depth NOTIFY changed)
    Q_PROPERTY(QStringList visited MEMBER m_visited NOTIFY changed)
    Q_PROPERTY(int pops MEMBER m_pops NOTIFY changed)

public:
    bool canPop() const override { return m_depth > 0; }
    void pop() override
    {
        --m_depth;
        ++m_pops;
        emit changed();
    }
    void go(const QString& location) override
    {
        m_visited << location;
        emit changed();
    }

signals:
    void changed();

private:
    int m_depth = 0;
    int m_pops = 0;
    QStringList m_visited;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterType<FakeNavigator>("Pellum.Test", 1, 0, "FakeNavigator");
        qmlRegisterSingletonType<pellum::test::AccessibilityProbe>(
            "Pellum.Test", 1, 0, "AccessibilityProbe",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new pellum::test::AccessibilityProbe; });
        // Maps in these tests ask a source that cannot be reached, never a public tile server.
        pellum::ui::MapTileSettings tiles = pellum::ui::MapTileSettings::defaults();
        tiles.standardTiles = tiles.terrainTiles = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        static pellum::ui::MapTileStore store(tiles, QString());
        pellum::ui::QmlProgramObjects::provide<pellum::ui::MapTileStore>(*engine, &store);
        // The message bars the controls show.
        static pellum::ui::Snackbars bars(nullptr);
        pellum::ui::QmlProgramObjects::provide<pellum::ui::Snackbars>(*engine, &bars);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml_tests, Setup)

#include "UiQmlTestMain.moc"
