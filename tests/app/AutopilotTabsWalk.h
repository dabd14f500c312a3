#pragma once

class QDir;
class QQuickItem;
class QQuickWindow;
class QString;

namespace pellum::app {
class Program;
}

namespace pellum::test::walkthrough {

//! The first item named \a name under \a from that is shown and laid out; null otherwise.
QQuickItem* shownUnder(QQuickItem* from, const QString& name);
//! The first item named \a name in the window that is shown and laid out; null otherwise.
QQuickItem* shownIn(QQuickWindow* window, const QString& name);
void clickMiddle(QQuickWindow* window, QQuickItem* item);
//! Presses the confirm button of the prompt that is open.
bool confirmPrompt(QQuickWindow* window);

//! Seeds forty more collections of long names on the backend (one of 3,000 records, one
//! holding 30 drafts, two with a few: one of those two holds two drafts linked to Anna's
//! orders) and waits for the program to have synced them.
bool seedTabsCollections(const QString& base);

//! The autopilot page's tabs over the collections seedTabsCollections seeded: the drafts tab's
//! order and badge, the 30 drafts' queue beside the page a page of 25 at a time, a draft
//! opened in it and accepted, stepping on to the next, approve all closing the queue and
//! reject all with a reason, both read back with postgrest-js; the "ai_reads" route
//! scrolling to its card and flashing it; a collection set up from its card's switch and
//! switched off again, read back from the agent row; the queue as a page at 560 wide.
bool autopilotTabsRun(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out);

} // namespace pellum::test::walkthrough
