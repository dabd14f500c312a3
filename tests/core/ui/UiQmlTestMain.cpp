// Qt Quick Test runner for the Pellum.Ui module.
#include "core/async/Clock.h"
#include "core/themes/FontLoader.h"
#include "core/ui/CaretBlink.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/Navigator.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"

#include "tests/support/AccessibilityProbe.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <memory>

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

//! The caret's blink on a test clock: `start` gives the platform a flash time and watches the
//! input on a fake clock from then on, `advance` moves that clock, `stop` ends both and gives
//! the platform's flash time back.
class CaretBlinkRig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool blinking READ blinking)

public:
    ~CaretBlinkRig() override { stop(); }

    Q_INVOKABLE void start(int flashMs, int timeoutMs)
    {
        stop();
        m_platform = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(flashMs);
        m_clock = std::make_unique<pellum::async::FakeClock>();
        m_blink = std::make_unique<pellum::ui::CaretBlink>(std::chrono::milliseconds(timeoutMs));
    }
    Q_INVOKABLE void advance(int ms)
    {
        if (m_clock)
            m_clock->advance(std::chrono::milliseconds(ms));
    }
    Q_INVOKABLE void stop()
    {
        if (!m_clock)
            return;
        m_blink.reset();
        m_clock.reset();
        QGuiApplication::styleHints()->setCursorFlashTime(m_platform);
    }
    bool blinking() const { return m_blink && m_blink->blinking(); }

private:
    int m_platform = 0;
    std::unique_ptr<pellum::async::FakeClock> m_clock;
    std::unique_ptr<pellum::ui::CaretBlink> m_blink;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterType<FakeNavigator>("Pellum.Test", 1, 0, "FakeNavigator");
        qmlRegisterSingletonType<CaretBlinkRig>("Pellum.Test", 1, 0, "CaretBlinkRig",
                                                [](QQmlEngine*, QJSEngine*) -> QObject* { return new CaretBlinkRig; });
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
