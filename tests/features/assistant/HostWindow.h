// The assistant screen drawn over a host of a started controller, for the view tests.
#pragma once

#include "features/assistant/AssistantHost.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "tests/features/assistant/ViewWindow.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include <QtQml/QQmlContext>
#include <QtQuick/QQuickItem>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace pellum::assistant::test {

//! The assistant screen in a 560 px wide side panel over the context's `testHost`.
inline const char* kViewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    VarnelChat {
        anchors.fill: parent
        mode: "sidebar"
        host: testHost
        closeHandler: function () {}
    }
}
)";

//! A view over a host of a started controller: the conversation is filled first, then the
//! window opens.
struct HostWindow : ViewWindow
{
    //! \a adjust adds to the host's ports.
    explicit HostWindow(const std::function<void(AssistantHost::Ports&)>& adjust = {}) : controller(h.started()), host([&] {
        AssistantHost::Ports ports;
        ports.controller = [this]() -> dorvik::varnel::VarnelController& { return *controller; };
        if (adjust)
            adjust(ports);
        return ports;
    }())
    {
    }
    //! The view goes before the host it reads.
    ~HostWindow()
    {
        root.reset();
        window = nullptr;
        content = nullptr;
    }
    //! Opens the window over the host's rows as they are.
    bool open()
    {
        host.refresh();
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host);
        return ViewWindow::open(kViewQml);
    }

    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<dorvik::varnel::VarnelController> controller;
    AssistantHost host;
};

//! Adds \a count short questions to \a conversation, each with an answer of two paragraphs.
inline void addShortExchanges(const dorvik::ConversationPtr& conversation, int count)
{
    using dorvik::DorvikLlmMessage;
    for (int i = 0; i < count; ++i) {
        conversation->addMessage(DorvikLlmMessage::user("<user_message>question " + std::to_string(i) + "</user_message>"));
        DorvikLlmMessage::AssistantParts parts;
        parts.content = "An answer of a few lines, long enough to wrap in the panel.\n\nAnd a second paragraph.";
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    }
}

//! The top of the row of the newest user bubble that \a list shows, in the list's own
//! coordinates; -1 when it shows none.
inline double newestBubbleTop(QQuickItem* list)
{
    auto* rows = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    double newest = -1;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("assistantUserBubble") && item->isVisible()) {
            QQuickItem* row = item;
            while (row->parentItem() && row->parentItem() != rows)
                row = row->parentItem();
            newest = std::max(newest, row->mapToItem(list, QPointF()).y());
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    if (rows)
        walk(rows);
    return newest;
}

} // namespace pellum::assistant::test
