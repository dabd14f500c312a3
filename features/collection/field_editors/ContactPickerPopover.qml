import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The contact chooser of a contact field: the workspace's contacts with a search, actions
// to create a contact and to add one from the phone book, the phone book merged with the
// bridge's contacts, the create form and, in the sheet, a contact's details. In single
// mode a choice closes it; in multi mode every tick reaches the field at once.
Item {
    id: root

    // The field's ContactWidgetState, which makes the picker's state.
    property var editor: null
    property var t: function (key) { return key }
    property var pickerState: null
    property bool sheet: false
    signal closeRequested()

    readonly property real sheetHeight: Window.window ? Window.window.height * 0.75 : 600

    width: parent ? parent.width : 320
    implicitHeight: sheet ? sheetHeight : page.implicitHeight

    Component.onCompleted: {
        sheet = Responsive.isMobile
        pickerState = editor ? editor.makePicker(sheet) : null
    }
    Component.onDestruction: if (pickerState) pickerState.dispose()

    Connections {
        target: root.pickerState
        function onCloseRequested() { root.closeRequested() }
    }

    Loader {
        id: page
        width: root.width
        height: root.sheet ? root.height : implicitHeight
        sourceComponent: !root.pickerState ? null
            : root.sheet && root.pickerState.detailsOpen ? detailsPage
            : root.pickerState.creating ? createPage
            : listPage
    }

    component Header: Item {
        id: header
        property string title
        property Component trailing: null
        signal back()
        width: parent ? parent.width : 0
        height: 44
        AppIconButton {
            label: root.t("common.back")
            id: backButton
            objectName: "contactPickerBack"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            buttonSize: 32
            pressHandler: function () { header.back() }
        }
        AppText {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: trailingHolder.left
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            textStyle: Theme.typography.titleMedium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Loader {
            id: trailingHolder
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.trailing
        }
    }

    component RoundMark: Rectangle {
        property bool selected: false
        width: 20
        height: 20
        radius: 10
        color: selected ? Theme.colors.primary : "transparent"
        border.width: 1.5
        border.color: selected ? Theme.colors.primary : Theme.colors.outlineVariant
        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 150 } }
        AppIcon {
            anchors.centerIn: parent
            visible: parent.selected
            name: "check"
            size: 13
            color: Theme.colors.onPrimary
        }
    }

    // A contact's picture, name, AI mark and number, which the row holding it is named by.
    component ContactInfo: Item {
        id: info
        property var contact
        implicitHeight: 52
        AppAvatar {
            id: avatar
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            name: info.contact.name
            backgroundColor: Formats.nameColor(info.contact.name)
            foregroundColor: Formats.nameForeground(info.contact.name)
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ContactNameWithSource {
                width: parent.width
                readsName: false
                name: info.contact.name
                aiAdded: info.contact.aiAdded
                aiText: root.t("contact.added_by_ai")
                textStyle: Theme.typography.bodyMedium
            }
            AppText {
                visible: info.contact.phone.length > 0
                Accessible.ignored: true
                width: parent.width
                text: info.contact.phone
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    Component {
        id: listPage
        Column {
            id: list
            width: root.width
            readonly property var ps: root.pickerState
            readonly property real fixedHeight: (header.visible ? header.height : 0) + search.height + 16
                + (actions.visible ? actions.height : 0) + (sectionLabel.visible ? sectionLabel.height : 0)

            Header {
                id: header
                visible: list.ps.phonebookMode
                title: root.t("contact.phonebook_contacts")
                onBack: list.ps.leavePhonebook()
            }
            Item {
                id: search
                width: parent.width
                height: 52
                SmoothRect {
                    x: 12
                    y: 8
                    width: parent.width - 24
                    height: 36
                    radius: 14
                    smoothing: 0.6
                    color: Theme.colors.surfaceContainerHigh
                    AppIcon {
                        id: searchIcon
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        size: 18
                        color: Theme.colors.onSurfaceVariant
                    }
                    TextField {
                        id: searchField
                        objectName: "contactPickerSearch"
                        anchors.left: searchIcon.right
                        anchors.leftMargin: 6
                        anchors.right: clearButton.visible ? clearButton.left : parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        background: null
                        padding: 0
                        font: Theme.typography.bodyMedium.font
                        color: Theme.colors.onSurface
                        placeholderText: list.ps.phonebookMode ? root.t("contact.search_phonebook") : root.t("chat.search_hint")
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        text: list.ps.query
                        onTextEdited: list.ps.query = text
                        Component.onCompleted: if (!root.sheet) forceActiveFocus()
                    }
                    AppIconButton {
                        label: root.t("a11y.clear_search")
                        id: clearButton
                        objectName: "contactPickerClear"
                        visible: list.ps.query.length > 0
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        buttonSize: 28
                        icon: "close"
                        pressHandler: function () { list.ps.clearSearch() }
                    }
                }
            }
            Column {
                id: actions
                visible: !list.ps.phonebookMode
                width: parent.width
                Repeater {
                    model: [
                        { name: "contactCreateAction", icon: "person_add", text: root.t("contact.create_new_contact"), create: true },
                        { name: "contactPhonebookAction", icon: "contacts", text: root.t("contact.add_from_phonebook"), create: false }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: modelData.name
                        visible: modelData.create || list.ps.canPromote
                        width: actions.width
                        height: 40
                        color: actionHover.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                        HoverHandler { id: actionHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler {
                            onTapped: modelData.create ? list.ps.openCreateForm() : list.ps.enterPhonebook()
                        }
                        AppIcon {
                            id: actionIcon
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.icon
                            size: 18
                            color: Theme.colors.primary
                        }
                        AppText {
                            anchors.left: actionIcon.right
                            anchors.leftMargin: 12
                            anchors.right: chevron.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        AppIcon {
                            id: chevron
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            size: 18
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1 / Screen.devicePixelRatio; color: Theme.colors.outlineVariant }
            }
            AppText {
                id: sectionLabel
                visible: !list.ps.phonebookMode
                leftPadding: 16
                topPadding: 8
                bottomPadding: 4
                text: root.t("contacts.title")
                textStyle: Theme.typography.labelSmall
                color: Theme.colors.onSurfaceVariant
            }
            Item {
                width: parent.width
                height: root.sheet ? Math.max(80, root.height - list.fixedHeight)
                                   : list.ps.loadingPhonebook || contacts.count === 0 ? 80 : Math.min(contacts.contentHeight, 280)
                Spinner {
                    anchors.centerIn: parent
                    visible: list.ps.loadingPhonebook
                    width: 20
                    height: 20
                }
                AppText {
                    objectName: "contactPickerNoResults"
                    anchors.centerIn: parent
                    visible: !list.ps.loadingPhonebook && contacts.count === 0
                    text: root.t("chat.no_search_results")
                    color: Theme.colors.onSurfaceVariant
                }
                AppListView {
                    id: contacts
                    objectName: "contactPickerList"
                    anchors.fill: parent
                    visible: !list.ps.loadingPhonebook
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: list.ps.rowsModel
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Loader {
                        id: rowLoader
                        required property var model
                        required property int index
                        width: contacts.width
                        sourceComponent: list.ps.phonebookMode ? phonebookRow : root.sheet ? sheetRow : popoverRow
                        // The contact as its row shows it: name, AI mark, number.
                        readonly property string readName: [rowLoader.model.name,
                            rowLoader.model.aiAdded ? root.t("contact.added_by_ai") : "",
                            rowLoader.model.phone].filter((part) => part.length > 0).join(", ")

                        // The mark that picks the contact: a check box (several) or a radio
                        // button (one) named by the contact, a Tab stop Space or Enter ticks.
                        Component {
                            id: mark
                            Item {
                                objectName: "contactRowPick"
                                width: 44
                                height: 52
                                activeFocusOnTab: true
                                Accessible.role: list.ps.multi ? Accessible.CheckBox : Accessible.RadioButton
                                Accessible.name: rowLoader.model.name
                                Accessible.checkable: true
                                Accessible.checked: rowLoader.model.selected
                                Accessible.focusable: true
                                Accessible.onPressAction: list.ps.tap(rowLoader.index)
                                Accessible.onToggleAction: list.ps.tap(rowLoader.index)
                                Keys.onSpacePressed: list.ps.tap(rowLoader.index)
                                Keys.onReturnPressed: list.ps.tap(rowLoader.index)
                                AppCheckbox {
                                    anchors.centerIn: parent
                                    visible: list.ps.multi
                                    activeFocusOnTab: false
                                    Accessible.ignored: true
                                    value: rowLoader.model.selected
                                }
                                RoundMark {
                                    anchors.centerIn: parent
                                    visible: !list.ps.multi
                                    selected: rowLoader.model.selected
                                }
                                MouseArea {
                                    objectName: "contactRowMark"
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: list.ps.tap(rowLoader.index)
                                }
                                FocusRing { offset: -6; cornerRadius: 8 }
                            }
                        }
                        Component {
                            id: popoverRow
                            HoverCardAnchor {
                                objectName: "contactRow"
                                accessibleName: rowLoader.readName
                                width: contacts.width
                                height: 52
                                placement: HoverCardLayout.Side
                                cardWidth: 300
                                cardMaxHeight: 420
                                openDelay: 250
                                closeDelay: 300
                                pinOnTap: true
                                card: Component {
                                    ContactDetailsCard {
                                        cardState: list.ps.makeCard(rowLoader.index)
                                        t: root.t
                                    }
                                }
                                Loader { id: popoverMark; x: 4; sourceComponent: mark }
                                ContactInfo {
                                    x: 52
                                    width: parent.width - 60
                                    height: 52
                                    contact: rowLoader.model
                                }
                            }
                        }
                        Component {
                            id: sheetRow
                            // Opens the contact's details; its mark picks it.
                            Item {
                                objectName: "contactRow"
                                width: contacts.width
                                height: 52
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: rowLoader.readName
                                Accessible.focusable: true
                                Accessible.onPressAction: list.ps.openDetails(rowLoader.index)
                                Keys.onReturnPressed: list.ps.openDetails(rowLoader.index)
                                Keys.onSpacePressed: list.ps.openDetails(rowLoader.index)
                                FocusRing { offset: -2; cornerRadius: 8 }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: list.ps.openDetails(rowLoader.index)
                                    onPressAndHold: if (list.ps.multi) list.ps.tap(rowLoader.index)
                                }
                                Loader { x: 4; sourceComponent: mark }
                                ContactInfo {
                                    x: 52
                                    width: parent.width - 52 - 34
                                    height: 52
                                    contact: rowLoader.model
                                }
                                AppIcon {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron_right"
                                    size: 18
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                        }
                        Component {
                            id: phonebookRow
                            // Ticks the contact: one check box or radio button for the row.
                            Item {
                                objectName: "contactPhonebookRow"
                                width: contacts.width
                                height: 52
                                activeFocusOnTab: true
                                Accessible.role: list.ps.multi ? Accessible.CheckBox : Accessible.RadioButton
                                Accessible.name: rowLoader.readName
                                Accessible.checkable: true
                                Accessible.checked: rowLoader.model.selected
                                Accessible.focusable: true
                                Accessible.onPressAction: list.ps.tap(rowLoader.index)
                                Accessible.onToggleAction: list.ps.tap(rowLoader.index)
                                Keys.onSpacePressed: list.ps.tap(rowLoader.index)
                                Keys.onReturnPressed: list.ps.tap(rowLoader.index)
                                FocusRing { offset: -2; cornerRadius: 8 }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: list.ps.tap(rowLoader.index)
                                }
                                ContactInfo {
                                    x: 16
                                    width: parent.width - 16 - 8 - 44
                                    height: 52
                                    contact: rowLoader.model
                                }
                                Item {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    width: 36
                                    height: 52
                                    AppCheckbox {
                                        anchors.centerIn: parent
                                        visible: list.ps.multi
                                        activeFocusOnTab: false
                                        Accessible.ignored: true
                                        value: rowLoader.model.selected
                                    }
                                    RoundMark {
                                        anchors.centerIn: parent
                                        visible: !list.ps.multi
                                        selected: rowLoader.model.selected
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: createPage
        Column {
            width: root.width
            Header {
                title: root.t("contact.new_contact")
                onBack: root.pickerState.closeCreateForm()
            }
            Flickable {
                width: parent.width
                height: root.sheet ? root.height - 44 : Math.min(contentHeight, 420)
                contentHeight: createForm.height + 16
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ContactEditor {
                    id: createForm
                    objectName: "contactCreateForm"
                    x: 12
                    width: parent.width - 24
                    form: root.pickerState.makeCreateForm()
                    t: root.t
                }
            }
        }
    }

    Component {
        id: detailsPage
        Column {
            id: detailsColumn
            width: root.width
            readonly property var ps: root.pickerState
            readonly property var contact: ps.details
            Header {
                title: detailsColumn.ps.editingDetails ? root.t("contact.edit_contact") : root.t("contact.details")
                onBack: detailsColumn.ps.detailsBack()
                trailing: detailsColumn.contact.workspace && !detailsColumn.ps.editingDetails ? editButton : null
                Component {
                    id: editButton
                    AppIconButton {
                        label: root.t("common.edit")
                        objectName: "contactDetailsEdit"
                        buttonSize: 32
                        icon: "edit"
                        pressHandler: function () { root.pickerState.setEditingDetails(true) }
                    }
                }
            }
            Flickable {
                width: parent.width
                height: root.height - 44
                contentHeight: detailsBody.height + 24
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: detailsBody
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 16
                    ContactIdentity {
                        visible: !detailsColumn.ps.editingDetails
                        width: parent.width
                        centered: true
                        avatarSize: 56
                        name: detailsColumn.contact.name || ""
                        aiAdded: detailsColumn.contact.aiAdded === true
                        aiText: root.t("contact.added_by_ai")
                    }
                    ContactDetailsBody {
                        visible: !detailsColumn.ps.editingDetails
                        width: parent.width
                        framed: true
                        rows: detailsColumn.contact.rows || []
                        noDetailsText: root.t("contact.no_details")
                        copyLabel: root.t("a11y.copy")
                        copyHandler: function (value) { root.pickerState.copy(value) }
                    }
                    Loader {
                        width: parent.width
                        active: detailsColumn.ps.editingDetails
                        sourceComponent: Component {
                            ContactEditor {
                                width: detailsBody.width
                                form: root.pickerState.makeDetailsForm()
                                t: root.t
                            }
                        }
                    }
                }
            }
        }
    }
}
