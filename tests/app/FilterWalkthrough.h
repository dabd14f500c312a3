#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>

class QQuickWindow;

namespace pellum::app {
class Program;
}

namespace pellum::test::walkthrough {

//! The filters of the open collection \a uid (10,000 seeded records, 3 drafts) through the
//! collection screen shown in \a window: the settings panel's filter pages, the active
//! filter bar with its add and chip popovers, each kind's condition against the count it
//! must give, and the filter page of the narrow window; screenshots under \a out. Leaves
//! no filter active and the window at 1280 by 800.
bool walkFilters(QQuickWindow* window, app::Program& program, const QDir& out, const QString& uid);

} // namespace pellum::test::walkthrough
