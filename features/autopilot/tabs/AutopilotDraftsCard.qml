import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.AutopilotTabs
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// One card of the drafts tab: how many of the user's items in the collection wait for
// review, the first four of them, and view all, approve all and reject all; with nothing
// to review, the empty note when the autopilot watches the collection and the set-up link
// when it does not.
Rectangle {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    property var collectionHost: null
    property string collectionUid
    //! What the queue beside the page covers of the card's end.
    property real coveredWidth: 0
    property bool highlighted: false
    //! Opens the queue; `openDraft(scope, recordUid)` opens it on one draft; `setUp()`.
    property var openQueue: null
    property var openDraft: null
    property var setUp: null

    readonly property int count: page ? (page.revision, page.unreviewedCount(collectionUid)) : 0
    readonly property bool on: page ? (page.revision, page.isOn(collectionUid)) : false
    readonly property int tableRows: Math.min(count, 4)

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "draftsCard_" + collectionUid
    implicitHeight: column.implicitHeight
    radius: 16
    color: Theme.colors.surfaceContainerLow
    clip: true

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            AutopilotCollectionTile {}
            AppText {
                objectName: "draftsCardName"
                Layout.fillWidth: true
                text: root.host ? root.host.collectionName(root.collectionUid) : root.collectionUid
                textStyle: Theme.typography.bodyMediumEmphasized
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "draftsCountPill"
                visible: root.count > 0
                implicitWidth: pillText.implicitWidth + 16
                implicitHeight: pillText.implicitHeight + 6
                radius: height / 2
                color: Theme.colors.warningContainer
                AppText {
                    id: pillText
                    anchors.centerIn: parent
                    text: root.host ? root.host.plural("settings.ai_autopilot.records_in_draft", root.count) : ""
                    textStyle: Theme.typography.labelSmall
                    weight: Font.DemiBold
                    color: Theme.colors.onWarningContainer
                }
            }
            AppButton {
                objectName: "draftsSetUp"
                visible: root.count === 0 && !root.on && typeof root.setUp === "function"
                type: AppButton.Text
                spacing: AppButton.Compact
                text: root.t("settings.ai_autopilot.set_up")
                icon: "arrow_forward"
                iconAfter: true
                buttonTextColor: Theme.colors.onSurfaceVariant
                pressHandler: function () { root.setUp() }
            }
        }

        // The first four items, made only while there is something to review.
        Loader {
            id: tableLoader
            objectName: "draftsCardTable"
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 44 * (root.tableRows + 1) + (item ? item.horizontalBarRoom : 0) : 0
            active: root.count > 0
            sourceComponent: Item {
                readonly property var scopeState: scope.state
                readonly property real horizontalBarRoom: cardTable.horizontalBarRoom
                CollectionScope {
                    id: scope
                    host: root.collectionHost
                    collectionId: root.collectionUid
                    ownPendingOnly: true
                }
                RecordsTableView {
                    id: cardTable
                    anchors.fill: parent
                    host: root.collectionHost
                    scope: scope.state
                    maxRows: 4
                    noVerticalScroll: true
                    backgroundColor: Theme.colors.surfaceContainer
                    endInset: root.coveredWidth
                    onOpenRecord: function (uid) {
                        if (typeof root.openDraft === "function")
                            root.openDraft(scope.state, uid)
                    }
                }
            }
        }

        Rectangle {
            objectName: "draftsCardFooter"
            visible: root.count > 0
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 8
            color: Theme.colors.surfaceContainerLow
            Rectangle {
                width: parent.width
                height: 1 / Screen.devicePixelRatio
                color: Theme.colors.outlineVariant
            }
            // Approve and reject all at the end, under view all when the card is narrow.
            AutopilotEndRow {
                id: footer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: 8 + root.coveredWidth
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                lineSpacing: 0
                lead: AppButton {
                    objectName: "draftsViewAll"
                    type: AppButton.Text
                    spacing: AppButton.Compact
                    text: root.t("settings.ai_autopilot.view_all")
                    icon: "arrow_forward"
                    iconAfter: true
                    buttonTextColor: Theme.colors.onSurfaceVariant
                    pressHandler: function () { if (typeof root.openQueue === "function") root.openQueue() }
                }
                AppButton {
                    objectName: "draftsApproveAll"
                    type: AppButton.Text
                    spacing: AppButton.Compact
                    text: root.t("settings.ai_autopilot.approve_all")
                    icon: "check"
                    buttonTextColor: Theme.colors.success
                    pressHandler: function () { actions.approveAll() }
                }
                AppButton {
                    id: rejectAll
                    objectName: "draftsRejectAll"
                    type: AppButton.Text
                    spacing: AppButton.Compact
                    text: root.t("settings.ai_autopilot.reject_all")
                    icon: "block"
                    buttonTextColor: Theme.colors.error
                    pressHandler: function () {
                        actions.rejectAll(rejectAll.mapToItem(null, 0, 0, rejectAll.width, rejectAll.height))
                    }
                }
            }
        }

        // Nothing to review while the autopilot watches the collection.
        ColumnLayout {
            objectName: "draftsEmptyNote"
            visible: root.count === 0 && root.on
            Layout.fillWidth: true
            Layout.bottomMargin: 20
            spacing: 6
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Theme.colors.primaryContainer
                AppIcon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 18
                    color: Theme.colors.onPrimaryContainer
                }
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: root.t("settings.ai_autopilot.no_records_in_draft")
                textStyle: Theme.typography.bodyMediumEmphasized
            }
            AppText {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                text: root.t("settings.ai_autopilot.no_records_in_draft_body")
                textStyle: Theme.typography.bodySmall
                wrapMode: Text.Wrap
            }
        }
    }

    AutopilotDraftsActions {
        id: actions
        host: root.collectionHost
        collection: root.collectionUid
    }

    AutopilotCardFlash {
        objectName: "draftsCardFlash"
        highlighted: root.highlighted
    }
}
