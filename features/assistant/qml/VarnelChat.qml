import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The screen on which the user talks with the assistant, in one of three forms: "fullscreen"
// (the assistant's own page), "sidebar" (the shell's side panel) and "sheet" (over a page on
// the narrow shell, which brings its own header). Before the first message it shows the
// welcome (or the error state when the assistant failed to start) with the input box just
// below the middle; once the conversation has a message of the user's the box glides to
// the bottom over 600 ms and the transcript rises and fades in above it, faded out under
// the box and under the shell's corner control by the cutout layer.
Item {
    id: root

    property var host: null
    //! "fullscreen", "sidebar" or "sheet".
    property string mode: "fullscreen"
    //! The shell, whose page the assistant is told about while this screen shows.
    property var shell: null
    //! The sidebar's close button calls it.
    property var closeHandler: null
    //! The autopilot's host, whose status pill the header shows.
    property var autopilotHost: null
    //! Where the header's drafts action goes.
    property var router: null
    //! The shell is in its narrow form.
    property bool narrowShell: Responsive.isMobile
    property real bottomInset: 0

    objectName: "varnelChat"
    //! The collections' feature host, for the record and collection panes.
    property var collectionHost: null

    // The one detail pane: what the user opened of what the assistant found or made.
    readonly property var details: host ? host.makeDetails(root) : null
    Binding { target: root.details; property: "mode"; value: root.mode; when: !!root.details }
    Binding { target: root.details; property: "narrowShell"; value: root.narrowShell; when: !!root.details }
    readonly property bool detailOpen: !!details && details.kind.length > 0
    readonly property string placement: details ? details.placement : "over"
    //! The chat's own width: half the screen while a pane stands beside it.
    readonly property real chatWidth: detailOpen && placement === "pane" ? width / 2 : width
    Connections {
        target: root.details
        function onUnfocusRequested() { root.forceActiveFocus() }
    }
    readonly property string status: host ? host.status : "initial"
    readonly property bool conversationShown: status === "active" && !!host && host.hasUserMessages
    readonly property alias layout: layout
    readonly property alias transcript: transcript

    VarnelChatLayout {
        id: layout
        mode: root.mode
        width: root.chatWidth
        height: root.height
        bottomInset: root.bottomInset
        measuredHeight: input.height
        narrowShell: root.narrowShell
        rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
        conversation: root.conversationShown
    }

    Component.onCompleted: {
        if (root.host) {
            root.host.viewMounted(true)
            root.host.initialize()
        }
        layout.jump(root.conversationShown)
        root.feedPage()
        root.takeSheetScroll()
        Qt.callLater(transcript.revealEnd)
    }

    //! In the sheet form the sheet's drag hands over to the transcript: one gesture opens the
    //! sheet fully and then scrolls the conversation.
    property var sheet: null
    function takeSheetScroll() {
        const sheet = root.mode === "sheet" ? root.SheetScrollScope.enclosingSheet() : null
        if (sheet === root.sheet)
            return
        if (root.sheet && root.sheet.innerList === transcript.list)
            root.sheet.innerList = null
        root.sheet = sheet
        if (sheet)
            sheet.innerList = transcript.list
    }
    onModeChanged: takeSheetScroll()
    onParentChanged: takeSheetScroll()
    Component.onDestruction: {
        if (root.sheet && root.sheet.innerList === transcript.list)
            root.sheet.innerList = null
        if (host)
            host.viewMounted(false)
    }

    // While this screen shows, the assistant is told about the page beside it.
    readonly property string pageContext: shell && shell.assistantContext !== undefined ? shell.assistantContext : ""
    readonly property string pageLocation: shell && shell.location !== undefined ? shell.location : ""
    function feedPage() {
        if (root.host && root.shell && root.visible)
            root.host.setPage(root.pageContext, root.pageLocation)
    }
    onPageContextChanged: feedPage()
    onPageLocationChanged: feedPage()
    onVisibleChanged: feedPage()
    onShellChanged: feedPage()

    function openDrafts() {
        if (root.router)
            root.router.go("/home/autopilot?tab=drafts&entry=ask_ai")
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    // A tap that no control takes removes the keyboard focus.
    TapHandler {
        onTapped: root.forceActiveFocus()
    }

    // The body, faded under the input box and the shell's corner control.
    CutoutLayer {
        id: cutout
        anchors.fill: parent
        hole: layout.inputBox
        holeStrength: layout.t
        cutouts: layout.cornerCutout.x >= 0 ? [layout.cornerCutout] : []

        AssistantView {
            id: transcript
            y: layout.transcriptTop
            width: root.chatWidth
            height: root.height
            visible: root.status === "active"
            opacity: layout.t
            host: root.host
            topInset: layout.topInset
            bottomReserve: layout.bottomReserve
            maxRowWidth: layout.maxWidth
            questionPointer: questionPointer
            details: root.details
            // A fill's card opens the drafts beside the transcript; a card of what became of
            // drafts opens them as a collection card does.
            VarnelDraftsOpener.open: function (collectionId, unreviewedOnly) {
                if (!root.details)
                    return
                if (unreviewedOnly === undefined)
                    root.details.showDrafts(collectionId)
                else
                    root.details.openReview(collectionId, "", unreviewedOnly)
            }
        }
    }

    // The welcome, or the error state of a failed start, while the input box is not down.
    Item {
        id: welcomeLayer
        objectName: "varnelWelcomeLayer"
        visible: layout.t < 1
        enabled: layout.t === 0
        opacity: 1 - layout.t
        width: Math.min(root.chatWidth, layout.maxWidth)
        height: welcomeContent.implicitHeight
        x: (root.chatWidth - width) / 2
        y: layout.welcomeBottom - height

        ColumnLayout {
            id: welcomeContent
            width: parent.width
            spacing: 0

            // The welcome.
            Flow {
                objectName: "varnelWelcome"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spaceL
                Layout.rightMargin: Theme.spaceL
                visible: root.status === "active"
                spacing: 10
                PellumBuddy {
                    mood: BuddyItem.Chilling
                    size: 30
                    color: Theme.colors.onSurface
                }
                AppText {
                    id: welcomeText
                    objectName: "varnelWelcomeText"
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: root.host ? root.host.t("varnel.welcome.second") : ""
                    textStyle: Theme.typography.titleLarge
                }
            }

            // The assistant could not start: why, and a retry.
            ColumnLayout {
                objectName: "varnelStartError"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spaceL
                Layout.rightMargin: Theme.spaceL
                visible: root.status === "error"
                spacing: Theme.spaceS
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "error_outline"
                    size: 48
                    color: Theme.colors.error
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.send_error.title") : ""
                    textStyle: Theme.typography.bodyMediumEmphasized
                }
                AppText {
                    objectName: "varnelStartErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    opacity: 0.6
                    text: root.host ? root.host.startError : ""
                    textStyle: Theme.typography.bodySmall
                }
                AppButton {
                    objectName: "varnelStartRetry"
                    Layout.alignment: Qt.AlignHCenter
                    type: AppButton.Outlined
                    text: root.host ? root.host.t("varnel.send_error.retry") : ""
                    pressHandler: function () { root.host.initialize() }
                }
            }
        }
    }

    // The card of a fill running elsewhere stands here under the welcome, before the first
    // message; the conversation cards fill it.
    Item {
        id: fillCardSlot
        objectName: "varnelFillElsewhereCardSlot"
        visible: layout.t < 1 && root.status === "active"
        enabled: layout.t === 0
        opacity: 1 - layout.t
        x: layout.fillCardArea.x
        y: layout.fillCardArea.y
        width: layout.fillCardArea.width
        height: layout.fillCardArea.height
        VarnelFillElsewhereCard {
            anchors.centerIn: parent
            width: parent.width
            host: root.host
        }
    }
    //! The fill-elsewhere card, centred in its place.
    property alias fillElsewhereCard: fillCardSlot.data

    // The header row; the sheet brings its own. The transcript scrolls on under it: a veil
    // of the screen's colour, clear at its lower edge, keeps the header's controls off the
    // lines passing beneath them.
    Item {
        objectName: "varnelHeader"
        visible: layout.hasHeader
        width: root.chatWidth
        height: layout.topInset

        Rectangle {
            objectName: "varnelHeaderVeil"
            anchors.fill: parent
            visible: root.status === "active" && layout.t > 0
            opacity: layout.t
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.colors.surface }
                GradientStop { position: 0.7; color: Theme.colors.surface }
                GradientStop { position: 1.0; color: Theme.withAlpha(Theme.colors.surface, 0) }
            }
        }

        AppIconButton {
            objectName: "assistantClose"
            visible: root.mode === "sidebar"
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            tooltip: root.host ? root.host.t("common.close") : ""
            pressHandler: function () {
                if (typeof root.closeHandler === "function")
                    root.closeHandler()
            }
        }
        // On its own page on the narrow shell the shell's menu opens from here.
        AppIconButton {
            objectName: "varnelShellMenu"
            visible: root.mode === "fullscreen" && root.narrowShell && !!root.shell
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            icon: "menu"
            // As the other pages' menu buttons: named by the page it stands on.
            tooltip: root.host ? root.host.t("nav.ai") : ""
            pressHandler: function () { root.shell.toggleSidebarVisibility() }
        }
        VarnelHeaderActions {
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            host: root.host
            autopilotHost: root.autopilotHost
            onDraftsRequested: root.openDrafts()
            VarnelFillElsewherePill { host: root.host; size: 32 }
        }
    }

    // The input box, from just below the middle (welcome) to the bottom (conversation).
    VarnelInputField {
        id: input
        x: layout.inputBox.x
        y: layout.inputBox.y
        width: Math.min(root.chatWidth, layout.maxWidth) - 2 * 24
        host: root.host
        onContextPickerRequested: function (anchor) { contextPicker.openAt(anchor) }
    }

    // The pill that points to the waiting question's card while it is scrolled away; only
    // once the input box is down.
    VarnelQuestionPointer {
        id: questionPointer
        visible: layout.t === 1
        x: (root.chatWidth - width) / 2
        y: input.y - height - Theme.spaceS
        question: root.host ? root.host.question : null
        view: transcript.list
        running: !!root.host && root.host.running
        onRevealing: transcript.anchor.release()
    }

    // Beside the chat on the wide full page: a second, raised column of the same width.
    Item {
        objectName: "varnelDetailBeside"
        visible: root.detailOpen && root.placement === "pane"
        x: root.chatWidth
        z: 5
        width: root.width - root.chatWidth
        height: root.height
        Rectangle {
            anchors.fill: parent
            anchors.margins: -1
            color: Theme.colors.outlineVariant
        }
        PaneLoader {
            anchors.fill: parent
            active: parent.visible
        }
    }

    // Over the chat in the side panel and the sheet: the system back walks the panes first.
    Item {
        objectName: "varnelDetailOver"
        visible: root.detailOpen && root.placement === "over"
        anchors.fill: parent
        z: 30
        focus: visible
        Keys.onEscapePressed: root.details.back()
        Keys.onBackPressed: root.details.back()
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.BackButton
            onClicked: root.details.back()
        }
        PaneLoader {
            anchors.fill: parent
            active: parent.visible
        }
    }

    // On the narrow shell's full page: a bottom sheet over the screen; dismissing it closes
    // the pane.
    Item {
        objectName: "varnelDetailSheet"
        visible: root.detailOpen && root.placement === "sheet"
        anchors.fill: parent
        z: 30
        Rectangle {
            anchors.fill: parent
            color: Theme.colors.scrim
            opacity: 0.32
        }
        Loader {
            anchors.fill: parent
            active: parent.visible
            sourceComponent: AppDraggableSheet {
                initialSize: 0.92
                minSize: 0.2
                maxSize: 0.92
                closeOnMinExtent: true
                onDismissRequested: root.details.closeDetail()
                PaneLoader {
                    anchors.fill: parent
                }
            }
        }
    }

    // The pane's view is loaded by its address rather than named here: named, Qt 6.4's object
    // creator crashed while making the shell's pages that hold this screen (the chat page with
    // its sheet), before any pane opened. Try naming it again after moving past Qt 6.4.
    component PaneLoader: Loader {
        source: active ? Qt.resolvedUrl("VarnelDetailPane.qml") : ""
        onLoaded: {
            item.details = Qt.binding(function () { return root.details })
            item.host = Qt.binding(function () { return root.host })
            item.collectionHost = Qt.binding(function () { return root.collectionHost })
            item.autopilotHost = Qt.binding(function () { return root.autopilotHost })
        }
    }

    // Every press says on which surface the assistant is used; the press goes on to what
    // lies beneath.
    MouseArea {
        anchors.fill: parent
        z: 100
        acceptedButtons: Qt.AllButtons
        onPressed: function (mouse) {
            if (root.host)
                root.host.pressedOn(layout.surface)
            mouse.accepted = false
        }
        onDoubleClicked: function (mouse) {
            if (root.host)
                root.host.pressedOn(layout.surface)
            mouse.accepted = false
        }
    }

    // The context chat picker, opened from the input's attach menu.
    VarnelChatPickerPopover {
        id: contextPicker
        anchors.fill: parent
        z: 10
        texts: root.host
        picker: root.host ? root.host.contextPicker : null
        function openAt(anchor) {
            anchorItem = anchor
            if (root.host)
                root.host.openContextPicker()
        }
    }

    // The chat picker of an option that picks chats.
    VarnelChatPickerPopover {
        objectName: "assistantChatPicker"
        anchors.fill: parent
        z: 10
        texts: root.host
        picker: root.host ? root.host.question.chatPicker : null
    }

    // The consent to send chat content to the AI provider, asked before the first message.
    Rectangle {
        objectName: "assistantConsent"
        anchors.fill: parent
        z: 20
        visible: !!root.host && root.host.consentPending
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spaceL, 420)
            implicitHeight: consentContent.implicitHeight + 2 * Theme.spaceL
            radius: Theme.radiusS
            color: Theme.colors.surface
            ColumnLayout {
                id: consentContent
                anchors.fill: parent
                anchors.margins: Theme.spaceL
                spacing: Theme.spaceM
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.ai_terms.title") : ""
                    textStyle: Theme.typography.titleMedium
                }
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.host ? root.host.t("varnel.ai_terms.message") : ""
                    color: Theme.colors.onSurfaceVariant
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "assistantConsentCancel"
                        type: AppButton.Text
                        text: root.host ? root.host.t("varnel.ai_terms.cancel") : ""
                        pressHandler: function () { root.host.answerConsent(false) }
                    }
                    AppButton {
                        objectName: "assistantConsentConfirm"
                        text: root.host ? root.host.t("varnel.ai_terms.confirm") : ""
                        pressHandler: function () { root.host.answerConsent(true) }
                    }
                }
            }
        }
    }
}
