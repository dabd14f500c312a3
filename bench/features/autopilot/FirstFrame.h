#pragma once

// What the QML view benchmarks share: the time from making a view until a frame showing what
// it is waited for was drawn, and a main under a GUI application that prints the ratios.

#include "bench/support/BenchSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace pellum::bench {

//! Makes the window \a qml and runs the loop until \a shown holds of its content and a frame
//! was drawn while it held; the milliseconds from the start of the making, or -1 when that
//! did not come within 30 seconds. \a afterMade runs once the window is made.
inline double msToFirstFrame(QQmlEngine& engine, const char* qml, const std::function<bool(QQuickItem*)>& shown,
                             const std::function<void()>& afterMade = {})
{
    QElapsedTimer clock;
    clock.start();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/first-frame-bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    if (afterMade)
        afterMade();
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = drawn || shown(window->contentItem()); });
    while (!drawn && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (shown(window->contentItem()))
            window->update();
    }
    const double ms = drawn ? double(clock.nsecsElapsed()) / 1e6 : -1;
    root.reset();
    QCoreApplication::processEvents();
    return ms;
}

//! One iteration per window made with msToFirstFrame, timed by it.
inline void timeFirstFrames(benchmark::State& state, QQmlEngine& engine, const char* qml,
                            const std::function<bool(QQuickItem*)>& shown, const std::function<void()>& afterMade = {})
{
    for (auto _ : state) {
        const double ms = msToFirstFrame(engine, qml, shown, afterMade);
        if (ms < 0) {
            state.SkipWithError("the view never showed");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}

//! Runs the benchmarks offscreen (unless a platform is chosen) under a GUI application and
//! prints \a ratios after them.
inline int runQuickBenchmarks(int argc, char** argv, const std::vector<TimesRatio>& ratios)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runUnderAppWithTimes(argc, argv, ratios);
}

} // namespace pellum::bench
