// Renders the control gallery to PNG files in light and dark at an xs and an lg width, so
// the controls can be looked at without a display. Usage: gallery_screenshots [out-dir]
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "tests/core/ui/GalleryMediaFakes.h"

#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

namespace {

struct Shot
{
    const char* name;
    int width;
    int height;
    bool dark;
    // The page to render; the whole gallery when null.
    const char* page = nullptr;
};

// The floating controls on a page of their own, so they are not cut off by the gallery's length.
constexpr const char* kOverlaysPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryOverlays { x: 16; y: 16; width: parent.width - 32 } }\n";

// The media views with example files behind them.
constexpr const char* kMediaPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryMedia { x: 16; y: 16; width: parent.width - 32 } }\n";

// The chat videos and the maps.
constexpr const char* kMapVideoPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryMapsAndVideos { x: 16; y: 16; width: parent.width - 32 } }\n";
// Chips, avatars, badges, checkboxes and info cards.
constexpr const char* kDisplayPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryDisplay { x: 16; y: 16; width: parent.width - 32 } }\n";

// The popovers, each opened on a page of its own.
constexpr const char* kSelectPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryPopovers { x: 16; y: 16; width: parent.width - 32; showOpen: \"select\" } }\n";
constexpr const char* kMenuPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryPopovers { x: 16; y: 16; width: parent.width - 32; showOpen: \"menu\" } }\n";
constexpr const char* kAnchoredPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryPopovers { x: 16; y: 16; width: parent.width - 32; showOpen: \"anchored\" } }\n";
constexpr const char* kCountryPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryPopovers { x: 16; y: 16; width: parent.width - 32; showOpen: \"country\" } }\n";
constexpr const char* kPhonePage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryPopovers { x: 16; y: 16; width: parent.width - 32; showOpen: \"phone\" } }\n";
// The mascot in every mood, large enough to see the drawing, and the wordmark's states.
constexpr const char* kBuddyPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryBuddy { x: 16; y: 16; width: parent.width - 32 } }\n";

// The month calendar: today, the filter pages' years, and the year list.
constexpr const char* kCalendarPage =
    "import QtQuick\nimport Pellum.Ui\n"
    "Rectangle { color: Theme.colors.surface\n"
    "  GalleryCalendar { x: 16; y: 16; width: parent.width - 32 } }\n";

bool render(QQmlEngine& engine, pellum::themes::Theme& theme, const Shot& shot, const QDir& out)
{
    theme.setDark(shot.dark);
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(shot.width, shot.height);
    // Importing the module by name loads its C++ types as a feature would.
    QQmlComponent component(&engine);
    component.setData(shot.page ? shot.page : "import Pellum.Ui\nGalleryPage {}\n", QUrl(QStringLiteral("qrc:/gallery-shot.qml")));
    auto* page = qobject_cast<QQuickItem*>(component.create());
    if (!page) {
        for (const QQmlError& error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }
    view.setContent(QUrl(), &component, page);
    view.show();
    // Let layouts, loaders and layers settle before grabbing.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    const QImage image = view.grabWindow();
    const QString path = out.filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    pellum::themes::Theme theme;
    theme.setAnimated(false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    pellum::ui::QmlProgramObjects::provide(engine, &theme);
    const Shot shots[] = {{"gallery-xs-light", 420, 2600, false},
                          {"gallery-xs-dark", 420, 2600, true},
                          {"gallery-lg-light", 1280, 1500, false},
                          {"gallery-lg-dark", 1280, 1500, true},
                          {"overlays-xs-light", 420, 800, false, kOverlaysPage},
                          {"overlays-lg-dark", 1280, 800, true, kOverlaysPage},
                          {"media-lg-light", 1280, 800, false, kMediaPage},
                          {"media-xs-dark", 420, 1200, true, kMediaPage},
                          {"mapvideo-lg-light", 1280, 800, false, kMapVideoPage},
                          {"mapvideo-xs-dark", 420, 1100, true, kMapVideoPage},
                          {"display-lg-light", 1280, 700, false, kDisplayPage},
                          {"display-xs-dark", 420, 1100, true, kDisplayPage},
                          {"select-lg-light", 1280, 700, false, kSelectPage},
                          {"select-xs-dark", 420, 800, true, kSelectPage},
                          {"menu-lg-light", 1280, 700, false, kMenuPage},
                          {"anchored-lg-dark", 1280, 700, true, kAnchoredPage},
                          {"country-lg-light", 1280, 700, false, kCountryPage},
                          {"country-xs-dark", 420, 900, true, kCountryPage},
                          {"phone-lg-dark", 1280, 700, true, kPhonePage},
                          {"mascot-lg-light", 1280, 420, false, kBuddyPage},
                          {"mascot-xs-dark", 420, 900, true, kBuddyPage},
                          {"calendar-lg-light", 1280, 560, false, kCalendarPage},
                          {"calendar-lg-dark", 1280, 560, true, kCalendarPage}};
    pellum::test::GalleryMediaFakes mediaFakes(engine);
    pellum::ui::Snackbars bars(nullptr);
    pellum::ui::QmlProgramObjects::provide<pellum::ui::Snackbars>(engine, &bars);
    bool ok = true;
    for (const Shot& shot : shots)
        ok = render(engine, theme, shot, out) && ok;
    return ok ? 0 : 1;
}
