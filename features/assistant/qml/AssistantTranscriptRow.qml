import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// One row of the assistant's transcript, by its kind: a user bubble with its attached
// messages and chats, a reply, an inline error, the exchange of a question card, a plan or
// change card and the card of the collection an applied change changed, a set-up step, the
// review cards of what a step drafted, or a step line or thought that folds.
Loader {
    id: rowLoader
    //! The transcript state, which folds rows.
    property var transcript: null
    //! The state of the plan and change cards.
    property var planCards: null
    //! The set-up steps' state, which takes the choices of their open cards.
    property var setupSteps: null
    //! Called with the chip a set-up card's chat picker opens at.
    property var anchorPicker: null
    //! Sends the records of results cards into the open chat; null: they carry no control.
    property var recordSend: null
    //! The text table (`t`), for the rows' fixed words.
    property var texts: null
    //! Makes the run and review cards' states (the host's `makeRunCard`, `makeReviewCards`);
    //! null: a run card shows its summary only and review cards show nothing.
    property var runCards: null
    required property string kind
    required property string text
    required property string itemId
    required property var lines
    required property var chats
    required property var cards
    required property string answer
    required property bool expanded
    required property bool running
    required property var details
    required property string state
    required property var blocks
    //! What the row's result belongs to, when it is one that wipes in as it arrives.
    required property var arrival
    //! Whether its wipe may play: the latest reply's result, the last message's card.
    required property bool arrives
    //! Whether it opens a further view of a list of outcomes, which stands 16 px below the
    //! view before it rather than the rows' spacing.
    required property bool apart
    //! The screen's detail panes; without them a results card leads to the collection's page.
    property var panes: null
    //! Whether the row stands in the assistant's sheet now, which an in-app link hides first.
    function inSheet() { return rowLoader.SheetScrollScope.enclosingSheet() !== null }
    //! The transcript's anchor: a user bubble and an answer line are what an action holds.
    property var transcriptAnchor: null
    Component.onCompleted: {
        if (transcriptAnchor && (kind === "user" || kind === "exchange"))
            transcriptAnchor.markItem(rowLoader)
        if (arrival)
            arrivalWipe.setUp()
    }

    // Read as a sighted user reads the row: who speaks and what is said, a question with its
    // answer, a card or line by its title.
    readonly property string accessibleName: {
        const t = (key) => rowLoader.transcript ? rowLoader.transcript.t(key) : ""
        const parts = kind === "user" ? [t("chat.you"), text]
                    : kind === "text" ? [t("a11y.assistant"), blocks && blocks.length > 0
                                         ? blocks.map((block) => block.plainText).join(" ") : text]
                    : kind === "exchange" || kind === "fillFinished" ? [text, answer]
                    : kind === "rating" ? [t("varnel.disclaimer")]
                    : kind === "review" ? [item ? item.accessibleName : ""]
                    : [text]
        return parts.map((part) => String(part || "").replace(/\s+/g, " ").trim())
                    .filter((part) => part.length > 0).join(", ")
    }
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    // A row that shows nothing (review cards with nothing to count) is not read as an empty one.
    Accessible.ignored: accessibleName.length === 0

    // A result arriving after the user's action wipes in from the top, once.
    VarnelArrival {
        id: arrivalWipe
        objectName: "arrivalWipe"
        anchor: rowLoader.transcriptAnchor
        subject: rowLoader.arrival
        animate: rowLoader.arrives
        boxHeight: rowLoader.height
    }
    opacity: arrivalWipe.progress > 0 ? 1 : 0
    // The software renderer draws no shader effects: there the row shows once the wait is over.
    layer.enabled: arrivalWipe.masking && GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: ShaderEffect {
        objectName: "arrivalReveal"
        property real from: arrivalWipe.maskFrom
        property real to: arrivalWipe.maskTo
        fragmentShader: "qrc:/qt/qml/Pellum/Features/Assistant/shaders/reveal.frag.qsb"
    }
    width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
    //! The room above the row's view, beyond the list's spacing.
    readonly property real gapAbove: apart && ListView.view ? Math.max(0, Theme.spaceL - ListView.view.spacing) : 0
    sourceComponent: gapAbove > 0 ? spacedBody : body
    readonly property Component body: kind === "user" ? userBubble
                     : kind === "text" ? replyText
                     : kind === "error" ? inlineError
                     : kind === "exchange" ? exchangeLine
                     : kind === "edit" || kind === "plan" ? editCard
                     : kind === "step" ? stepLine
                     : kind === "setup" ? setupStep
                     : kind === "search" ? searchCard
                     : kind === "separator" ? separatorLine
                     : kind === "business" ? businessLine
                     : kind === "fillFinished" ? fillFinishedCard
                     : kind === "nothingNew" ? nothingNewCard
                     : kind === "run" ? runCard
                     : kind === "created" ? createdCard
                     : kind === "review" ? reviewCards
                     : foldable

    // The rows' forms, here so that they read this row's roles.
Component {
    id: spacedBody
    Item {
        implicitHeight: rowLoader.gapAbove + spaced.height
        Loader {
            id: spaced
            y: rowLoader.gapAbove
            width: parent.width
            sourceComponent: rowLoader.body
        }
    }
}

Component {
    id: userBubble
    // The attached messages' stack and the context chats stand above the bubble.
    Item {
        implicitHeight: userColumn.implicitHeight
        ColumnLayout {
            id: userColumn
            anchors.right: parent.right
            width: parent.width
            spacing: Theme.spaceXS
            VarnelAttachmentsGrid {
                Layout.alignment: Qt.AlignRight
                visible: rowLoader.cards.length > 0
                cards: rowLoader.cards
                texts: rowLoader.texts
            }
            Flow {
                Layout.fillWidth: true
                visible: rowLoader.chats.length > 0
                spacing: Theme.spaceXS
                layoutDirection: Qt.RightToLeft
                Repeater {
                    model: rowLoader.chats
                    VarnelContextChatChip {
                        required property var modelData
                        chip: modelData
                    }
                }
            }
            Rectangle {
                id: bubble
                objectName: "assistantUserBubble"
                visible: rowLoader.text.length > 0
                Layout.alignment: Qt.AlignRight
                Layout.preferredWidth: Math.min(userColumn.width * 0.85, bubbleText.implicitWidth + 2 * Theme.spaceS)
                Layout.preferredHeight: bubbleText.implicitHeight + 2 * Theme.spaceS
                radius: Theme.radiusS
                color: Theme.colors.primaryContainer
                AppText {
                    id: bubbleText
                    anchors.fill: parent
                    anchors.margins: Theme.spaceS
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: rowLoader.text
                    color: Theme.colors.onPrimaryContainer
                    // The row reads it.
                    Accessible.ignored: true
                }
            }
        }
    }
}

Component {
    id: replyText
    MarkdownTextView {
        objectName: "assistantReply"
        text: rowLoader.text
        // The row reads the answer; its blocks stay for reading line by line.
        Accessible.ignored: true
        blocks: rowLoader.blocks
        baseFont: Theme.typography.bodyMedium.font
        color: Theme.colors.onSurface
        linkHandler: function (target) { rowLoader.transcript.openLink(target, rowLoader.inSheet()) }
    }
}

// An error inside the answer, with a link that tries again on the last message only. The
// row takes only the room it needs; a long message wraps.
Component {
    id: inlineError
    Item {
        implicitHeight: errorRow.implicitHeight
        RowLayout {
            id: errorRow
            width: Math.min(implicitWidth, parent.width)
            spacing: Theme.spaceXS
            AppIcon {
                Layout.alignment: Qt.AlignTop
                name: "error_outline"
                size: 12
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                objectName: "assistantInlineError"
                Layout.maximumWidth: rowLoader.width - 12 - 2 * Theme.spaceXS - (retryLink.visible ? retryLink.implicitWidth : 0)
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: rowLoader.text
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                id: retryLink
                objectName: "assistantInlineRetry"
                Layout.alignment: Qt.AlignTop
                visible: rowLoader.state === "retry"
                textFormat: Text.PlainText
                text: rowLoader.transcript ? rowLoader.transcript.t("common.retry") : ""
                textStyle: Theme.typography.labelSmall
                font.weight: Font.Bold
                color: Theme.colors.primary
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: rowLoader.transcript.retry()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rowLoader.transcript.retry()
                }
            }
        }
    }
}

// Where the history before was summarised.
Component {
    id: separatorLine
    VarnelModeSeparator {
        label: rowLoader.text
    }
}

// The business a design took the user for, set off by a rule on its start side.
Component {
    id: businessLine
    Item {
        implicitHeight: businessText.implicitHeight
        Rectangle {
            x: LayoutMirroring.enabled ? parent.width - width : 0
            width: 2
            height: parent.height
            color: Theme.colors.outlineVariant
        }
        AppText {
            id: businessText
            objectName: "assistantBusinessLine"
            x: LayoutMirroring.enabled ? 0 : 12
            width: parent.width - 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: rowLoader.text
            textStyle: Theme.typography.bodyMedium
            color: Theme.colors.onSurfaceVariant
        }
    }
}

Component {
    id: fillFinishedCard
    VarnelFillFinished {
        runUid: rowLoader.itemId
        collectionNames: rowLoader.lines
        title: rowLoader.text
        summary: rowLoader.answer
        runCards: rowLoader.runCards
        texts: rowLoader.texts
    }
}

Component {
    id: nothingNewCard
    VarnelFillNothingNew { message: rowLoader.text }
}

Component {
    id: runCard
    ExtractionRunCard {
        runId: rowLoader.itemId
        summary: rowLoader.text
        runCards: rowLoader.runCards
        texts: rowLoader.texts
    }
}

// The collection an applied change changed, at most 400 wide at the start of the row.
Component {
    id: createdCard
    Item {
        implicitHeight: created.implicitHeight
        CollectionCreatedCard {
            id: created
            anchors.left: parent.left
            width: Math.min(parent.width, implicitWidth)
            collectionId: rowLoader.itemId
            name: rowLoader.text
            texts: rowLoader.texts
        }
    }
}

// What a step's drafting left, per collection.
Component {
    id: reviewCards
    CollectionReviewCards {
        host: rowLoader.runCards
        refs: rowLoader.details
    }
}

Component {
    id: exchangeLine
    VarnelQaLine {
        width: rowLoader.width
        question: rowLoader.text
        answer: rowLoader.answer
    }
}

// A proposed change of a collection, or a proposed plan.
Component {
    id: editCard
    AssistantPlanCard {
        row: rowLoader
        cards: rowLoader.planCards
        setupSteps: rowLoader.setupSteps
        anchorPicker: rowLoader.anchorPicker
    }
}

// The results card of a record search that matched; its tab, rows and show-more row open
// the collection, at the record tapped.
Component {
    id: searchCard
    RecordSearchView {
        card: rowLoader.transcript ? rowLoader.transcript.searchCard(rowLoader.itemId) : null
        t: function (key) { return rowLoader.transcript ? rowLoader.transcript.t(key) : key }
        tf: function (key, args) { return rowLoader.transcript ? rowLoader.transcript.tf(key, args) : key }
        send: rowLoader.recordSend
        onOpenCollection: {
            if (rowLoader.panes)
                rowLoader.panes.openSearchCollectionOf(card, card.traceId)
            else
                rowLoader.transcript.openSearchCollection(card.collectionUid, "", rowLoader.inSheet())
        }
        onOpenRecord: function (recordUid) {
            if (rowLoader.panes)
                rowLoader.panes.openRecord(card.collectionUid, recordUid, false, card.traceId)
            else
                rowLoader.transcript.openSearchCollection(card.collectionUid, recordUid, rowLoader.inSheet())
        }
        onOpenMatches: {
            if (rowLoader.panes)
                rowLoader.panes.openCardMatches(card, card.traceId)
            else
                rowLoader.transcript.openSearchCollection(card.collectionUid, "", rowLoader.inSheet())
        }
    }
}

// A step of the assistant's work, which opens to its details.
Component {
    id: stepLine
    RowLayout {
        spacing: Theme.spaceS
        Spinner {
            visible: rowLoader.running
            Layout.alignment: Qt.AlignTop
            implicitWidth: 12
            implicitHeight: 12
        }
        VarnelStepLine {
            Layout.fillWidth: true
            label: rowLoader.text
            details: rowLoader.details
            expanded: rowLoader.expanded
            onToggle: rowLoader.transcript.toggleExpanded(rowLoader.itemId)
        }
    }
}

// A set-up step: open with its choices, or folded into its summary line.
Component {
    id: setupStep
    VarnelSetupStepView {
        phase: rowLoader.state
        heading: rowLoader.text
        summary: rowLoader.text
        body: rowLoader.answer
        blocks: rowLoader.blocks
        cards: rowLoader.state === "folded" ? [] : rowLoader.details
        details: rowLoader.state === "folded" ? rowLoader.details : []
        stepKey: rowLoader.itemId
        edits: rowLoader.setupSteps
        anchorPicker: rowLoader.anchorPicker
        expanded: rowLoader.expanded
        transcriptAnchor: rowLoader.transcriptAnchor
        linkHandler: function (target) { rowLoader.transcript.openLink(target, rowLoader.inSheet()) }
        onToggle: rowLoader.transcript.toggleExpanded(rowLoader.itemId)
    }
}

// A folded thought, with its detail lines when open.
Component {
    id: foldable
    ColumnLayout {
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            Spinner {
                visible: rowLoader.running
                implicitWidth: 12
                implicitHeight: 12
            }
            AppText {
                objectName: "assistantThought"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: rowLoader.text
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            MouseArea {
                Layout.fillHeight: true
                Layout.preferredWidth: 24
                cursorShape: Qt.PointingHandCursor
                onClicked: rowLoader.transcript.toggleExpanded(rowLoader.itemId)
                Accessible.role: Accessible.Button
                Accessible.name: rowLoader.transcript ? rowLoader.transcript.t(rowLoader.expanded ? "a11y.collapse" : "a11y.expand") : ""
                Accessible.onPressAction: rowLoader.transcript.toggleExpanded(rowLoader.itemId)
                AppIcon {
                    anchors.centerIn: parent
                    name: rowLoader.expanded ? "arrow_down" : "forward"
                }
            }
        }
        Repeater {
            model: rowLoader.expanded ? rowLoader.lines : []
            AppText {
                required property string modelData
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spaceL
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}

}
