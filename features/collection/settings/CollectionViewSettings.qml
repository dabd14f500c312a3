import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// A collection's settings panel: the step header (back while the history holds two
// steps, the current title, close), then one page per history entry side by side,
// moved to the last one over 300 ms. Only the navigator moves the pages.
//
// Each opening of the panel starts a new history at the screen state's settings step.
// The root, layout, visibility, share format and AI pages are their own; the filter steps
// show the list of filters and one filter's configuration, whose moves are the
// navigator's (`filterPage`, `filterConfigPage`: components made with the step's index);
// the pages of the other steps are a titled placeholder.
Item {
    id: root
    objectName: "collectionViewSettings"

    property var host: null
    property var autopilotHost: null
    property var scope: null
    property var screenState: null
    property bool shownAsPage: false
    //! The narrow shell, or outside any shell a window of width class xs or sm.
    property bool narrow: shownAsPage || Responsive.isMobile
    property Component filterPage: filterListStep
    property Component filterConfigPage: filterConfigStep

    //! The screen's history of the open settings when the screen keeps one, so that a
    //! panel made again goes on from where this one was; else the panel's own.
    readonly property bool sharedHistory: !!root.screenState && !!root.screenState.settingsController
    readonly property CollectionSettingsController controller: sharedHistory ? root.screenState.settingsController
                                                                             : ownController
    readonly property real pageOffset: pages.offset

    function t(key) { return root.host ? root.host.t(key) : key }
    function close() { if (root.screenState) root.screenState.closePanel(true) }

    CollectionSettingsController {
        id: ownController
        host: root.host
    }
    Connections {
        target: root.controller
        function onHistoryChanged() { root.followHistory(true) }
    }

    // The page list follows the history: entries keep their pages unless their step changed.
    ListModel { id: pageModel }
    function followHistory(animated) {
        while (pageModel.count > root.controller.count)
            pageModel.remove(pageModel.count - 1)
        for (let i = 0; i < root.controller.count; ++i) {
            const name = root.controller.nameAt(i)
            if (i < pageModel.count) {
                if (pageModel.get(i).step !== name)
                    pageModel.set(i, { step: name, generation: pageModel.get(i).generation + 1 })
            } else {
                pageModel.append({ step: name, generation: 0 })
            }
        }
        const target = Math.max(0, root.controller.count - 1) * pages.width
        slide.stop()
        if (animated && pages.width > 0) {
            slide.to = target
            slide.start()
        } else {
            pages.offset = target
        }
    }
    // The screen's history starts anew with each opening of the settings; the panel's own
    // starts with the panel.
    function restart() {
        if (!root.sharedHistory)
            ownController.restart(root.screenState && root.screenState.settingsStep ? root.screenState.settingsStep : "settings")
    }
    Component.onCompleted: {
        restart()
        followHistory(false)
    }
    // The screen hands its state over after the panel is made.
    onScreenStateChanged: {
        restart()
        followHistory(false)
    }
    Connections {
        target: root.screenState
        function onPanelChanged() {
            if (root.screenState.panel === CollectionScreenState.Settings) {
                root.restart()
                root.followHistory(false)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: root.narrow ? 8 : 12
        spacing: 0

        // A sheet's handle; the shell's sheet, which holds the panel as a page, draws its own.
        Rectangle {
            objectName: "settingsSheetHandle"
            visible: root.narrow && !root.shownAsPage
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: Theme.colors.outlineVariant
        }
        CollectionStepHeader {
            objectName: "settingsStepHeader"
            Layout.fillWidth: true
            Layout.leftMargin: root.controller.canPop ? 4 : 6
            Layout.rightMargin: 8
            title: root.controller.title
            showBack: root.controller.canPop
            backLabel: root.t("common.back")
            closeLabel: root.t("common.close")
            onBack: root.controller.navigateBack()
            onClose: root.close()
        }
        Item { implicitHeight: 2 }
        Item {
            id: pages
            objectName: "settingsPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            property real offset: 0
            onWidthChanged: {
                slide.stop()
                offset = Math.max(0, root.controller.count - 1) * width
            }
            NumberAnimation {
                id: slide
                target: pages
                property: "offset"
                duration: 300
                easing.type: Easing.InOutQuad
            }
            Row {
                x: -pages.offset
                height: parent.height
                Repeater {
                    model: pageModel
                    delegate: Loader {
                        required property int index
                        required property string step
                        required property int generation
                        width: pages.width
                        height: pages.height
                        // Only a page in view is drawn: one slid out of it stays made and
                        // laid out but is not drawn, so nothing of it shows past the
                        // panel's edge (hidden by its opacity, as the row skips an
                        // invisible page).
                        opacity: (index + 1) * pages.width > pages.offset + 0.5
                                 && index * pages.width < pages.offset + pages.width - 0.5 ? 1 : 0
                        sourceComponent: root.pageFor(step)
                        onLoaded: {
                            if (item.hasOwnProperty("stepIndex"))
                                item.stepIndex = index
                            if (item.hasOwnProperty("step"))
                                item.step = step
                        }
                    }
                }
            }
        }
    }

    function pageFor(step) {
        switch (step) {
        case "settings": return settingsRootPage
        case "layout": return layoutPage
        case "visibility": return visibilityPage
        case "shareFormat": return shareFormatPage
        case "aiAutopilot": return aiAutopilotPage
        case "recordId": return recordIdPage
        case "export": return exportPage
        case "fields": return fieldsPage
        case "allFields": return fieldPickerPage
        case "editField": return fieldSettingsPage
        case "filter": return root.filterPage ? root.filterPage : placeholderPage
        case "filterConfig": return root.filterConfigPage ? root.filterConfigPage : placeholderPage
        default: return placeholderPage
        }
    }

    Component {
        id: settingsRootPage
        SettingsPage {
            host: root.host
            autopilotHost: root.autopilotHost
            scope: root.scope
            navigate: function (name) { root.controller.navigateToNamed(name) }
            closePanel: root.close
        }
    }
    Component { id: layoutPage; LayoutPage { host: root.host; scope: root.scope } }
    Component { id: visibilityPage; VisibilityPage { host: root.host; scope: root.scope } }
    Component { id: shareFormatPage; ShareFormatPage { host: root.host; scope: root.scope } }
    Component {
        id: fieldsPage
        FieldsPage {
            host: root.host
            scope: root.scope
            navigate: function (name) { root.controller.navigateToNamed(name) }
            editField: function (uid) { root.controller.editFieldOf(root.scope, uid) }
        }
    }
    Component {
        id: fieldSettingsPage
        FieldSettingsPage { host: root.host; scope: root.scope; controller: root.controller }
    }
    Component { id: recordIdPage; RecordIdPage { host: root.host; scope: root.scope } }
    Component { id: exportPage; ExportPage { host: root.host; scope: root.scope; controller: root.controller } }
    Component { id: aiAutopilotPage; AiAutopilotPage { host: root.host; autopilotHost: root.autopilotHost; scope: root.scope; closePanel: root.close } }
    Component {
        id: placeholderPage
        SettingsStepPlaceholder {
            property int stepIndex: 0
            host: root.host
            // The count is read so that a change of the history evaluates these again.
            title: root.controller.count > stepIndex ? root.controller.titleAt(stepIndex) : ""
            detail: root.controller.count > stepIndex ? root.controller.fieldNameAt(stepIndex) : ""
        }
    }
    // A filter step over the history entry at its index; the list and the configuration
    // are two components, so that an entry changing between them gets a page anew.
    component FilterStep: Item {
        id: filterStep
        property int stepIndex: -1
        property string step: ""
        objectName: "settingsPage_" + step
        FilterStepState {
            id: filterState
            host: root.host
            scope: root.scope
            controller: root.controller
            stepIndex: filterStep.stepIndex
        }
        Loader {
            anchors.fill: parent
            sourceComponent: filterState.listPage ? filterList : (filterState.configPage ? filterConfig : null)
        }
        Component {
            id: filterList
            Flickable {
                contentHeight: listPage.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                FilterPage { id: listPage; width: parent.width; page: filterState.listPage; t: root.t }
            }
        }
        Component {
            id: filterConfig
            FilterConfigPage { page: filterState.configPage; t: root.t }
        }
    }
    Component { id: filterListStep; FilterStep {} }
    Component { id: filterConfigStep; FilterStep {} }

    // The add-field pick: a new field at the end of the collection's fields.
    Component {
        id: fieldPickerPage
        Item {
            objectName: "settingsPage_allFields"
            QtObject {
                id: picker
                property string fieldSearch: ""
                readonly property var fieldKinds: root.controller.fieldKinds(fieldSearch)
                function pickKind(kind, variant) { root.controller.pickFieldKind(root.scope, kind, variant) }
            }
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                contentHeight: pickerPage.implicitHeight
                clip: true
                FieldTypePickerPage {
                    id: pickerPage
                    width: parent.width
                    form: picker
                    t: root.t
                }
            }
        }
    }
}
