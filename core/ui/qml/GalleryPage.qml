import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// Every shared control in the current theme, laid out for the window's width class. For
// development builds: `pellum --gallery`.
Rectangle {
    id: root

    color: Theme.colors.surface

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.spaceL
        clip: true

        ColumnLayout {
            id: column
            x: Theme.spaceL
            y: Theme.spaceL
            width: flick.width - 2 * Theme.spaceL
            spacing: Theme.spaceL

            RowLayout {
                Layout.fillWidth: true
                AppText {
                    Layout.fillWidth: true
                    text: "Gallery · " + ScreenSize.name(Responsive.screenSize) + " · " + (Theme.dark ? "dark" : "light")
                    textStyle: Theme.typography.headlineSmall
                }
                AppIconButton {
                    objectName: "themeToggle"
                    icon: Theme.dark ? "light_mode" : "dark_mode"
                    tooltip: "Switch theme"
                    pressHandler: function () { Theme.dark = !Theme.dark }
                }
            }

            // Entries that features register for development: each opens its own component.
            GallerySection {
                visible: GalleryEntries.entries.length > 0
                title: "Development entries"
            }
            Flow {
                Layout.fillWidth: true
                visible: GalleryEntries.entries.length > 0
                spacing: Theme.spaceS
                Repeater {
                    model: GalleryEntries.entries
                    delegate: AppButton {
                        id: entryButton
                        required property var modelData
                        objectName: "galleryEntry:" + modelData.title
                        type: AppButton.Outlined
                        text: modelData.title
                        property var opened: null
                        pressHandler: function () {
                            if (!opened) {
                                const component = Qt.createComponent(modelData.component)
                                if (component.status !== Component.Ready) {
                                    console.warn(component.errorString())
                                    return
                                }
                                opened = component.createObject(root)
                            }
                            opened.open(entryButton)
                        }
                    }
                }
            }

            GallerySection { title: "Buttons: type and colour" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                Repeater {
                    model: [AppButton.Primary, AppButton.Secondary, AppButton.Outlined, AppButton.Text, AppButton.Disabled]
                    delegate: AppButton {
                        required property int modelData
                        type: modelData
                        text: ["Primary", "Secondary", "Outlined", "Text", "Disabled"][modelData]
                        icon: "add"
                        pressHandler: modelData === AppButton.Disabled ? null : function () {}
                    }
                }
                Repeater {
                    model: [AppButton.Primary, AppButton.Secondary, AppButton.Outlined, AppButton.Text]
                    delegate: AppButton {
                        required property int modelData
                        type: modelData
                        buttonColor: AppButton.ColorError
                        text: "Delete"
                        icon: "delete"
                        pressHandler: function () {}
                    }
                }
            }

            GallerySection { title: "Buttons: spacing, roundness, states" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                Repeater {
                    model: ["Compact XS", "Compact", "Normal", "Spacious"]
                    delegate: AppButton {
                        required property int index
                        required property string modelData
                        spacing: index
                        text: modelData
                        pressHandler: function () {}
                    }
                }
                AppButton { text: "Square"; roundness: AppButton.Square; pressHandler: function () {} }
                AppButton { text: "Loading"; isLoading: true; pressHandler: function () {} }
                AppButton { text: "No handler"; type: AppButton.Secondary }
                AppButton { text: "Icon after"; icon: "arrow_forward"; iconAfter: true; type: AppButton.Outlined; pressHandler: function () {} }
                AppButton {
                    text: "Async (1 s)"
                    tooltip: "Busy while the handler runs"
                    asyncPressHandler: function () {
                        return new Promise(function (resolve) { asyncTimer.resolve = resolve; asyncTimer.start() })
                    }
                }
                AppButton {
                    width: Theme.metrics.errorCardSmall / 2
                    text: "A label far too long for its button"
                    icon: "label"
                    pressHandler: function () {}
                }
            }
            AppButton { Layout.fillWidth: true; isFullWidth: true; text: "Full width"; pressHandler: function () {} }

            GallerySection { title: "Icon buttons" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                AppIconButton { icon: "edit"; pressHandler: function () {}; tooltip: "Squircle" }
                AppIconButton { icon: "edit"; filled: true; pressHandler: function () {}; tooltip: "Filled" }
                AppIconButton { icon: "close"; isCircle: true; filled: true; buttonSize: Theme.spaceXXL + Theme.spaceXS; pressHandler: function () {}; tooltip: "Circle" }
                AppIconButton { icon: "play_arrow"; borderColor: Theme.colors.outline; pressHandler: function () {}; tooltip: "Outlined" }
                AppIconButton { icon: "sync"; isLoading: true; buttonSize: Theme.spaceXXL + Theme.spaceL; pressHandler: function () {}; tooltip: "Loading" }
                AppIconButton { icon: "block"; disabled: true; pressHandler: function () {}; tooltip: "Disabled" }
                AppIconButton { icon: "star"; backgroundColor: Theme.colors.primaryContainer; color: Theme.colors.onPrimaryContainer; pressHandler: function () {}; tooltip: "Coloured" }
            }

            GallerySection { title: "Input fields" }
            GridLayout {
                Layout.fillWidth: true
                columns: root.width > 700 ? 2 : 1
                columnSpacing: Theme.spaceL
                rowSpacing: Theme.spaceM
                AppInputField { Layout.fillWidth: true; label: "Full name"; isRequired: true; hintText: "Enter your name" }
                AppInputField { Layout.fillWidth: true; label: "Email address"; fieldType: InputStyle.Email; text: "not-an-address"; errorText: "Please enter a valid email address" }
                AppInputField { Layout.fillWidth: true; label: "Password"; fieldType: InputStyle.Password; text: "secret"; density: InputStyle.Normal }
                AppInputField { Layout.fillWidth: true; label: "Outline"; type: InputStyle.Outline; hintText: "Outlined field" }
                AppInputField { Layout.fillWidth: true; label: "Disabled"; enabled: false; text: "Read only" }
                AppInputField { Layout.fillWidth: true; label: "Digits only"; hintText: "Letters are dropped"; inputFilter: TextFilter { allowed: "[0-9]" } }
            }

            GallerySection { title: "One-time code" }
            AppOtpField { Layout.fillWidth: true; Layout.maximumWidth: 420; text: "123" }
            AppOtpField { Layout.fillWidth: true; Layout.maximumWidth: 420; text: "123456"; hasError: true; errorText: "OTP code must be 6 digits" }

            GallerySection { title: "Snackbars and dialogs" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                AppButton { text: "Info"; type: AppButton.Outlined; pressHandler: function () { Snackbars.showInfo("Item declined", "Undo", function () {}, 5000) } }
                AppButton { text: "Success"; type: AppButton.Outlined; pressHandler: function () { Snackbars.showSuccess("Saved") } }
                AppButton { text: "Warning"; type: AppButton.Outlined; pressHandler: function () { Snackbars.showWarning("Refresh failed", "Retry", function () {}) } }
                AppButton { text: "Error"; type: AppButton.Outlined; pressHandler: function () { Snackbars.showError("Could not save") } }
                AppButton {
                    text: "Confirm"
                    type: AppButton.Outlined
                    pressHandler: function () {
                        AppDialog.showConfirmationDialog(root, { title: "Delete this message?", message: "This cannot be undone.",
                                                                  confirmButtonText: "Delete", cancelButtonText: "Cancel",
                                                                  icon: "delete", isDestructive: true })
                    }
                }
            }

            GallerySection { title: "Layout primitives" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceL
                DashedBorderContainer {
                    width: Theme.metrics.errorCardSmall * 2 / 3
                    height: Theme.spaceXXL * 3
                    AppText { anchors.centerIn: parent; text: "Drop files here" }
                }
                OnHoverWrapper {
                    id: hoverDemo
                    width: Theme.metrics.errorCardSmall * 2 / 3
                    height: Theme.spaceXXL * 3
                    SmoothRect {
                        anchors.fill: parent
                        radius: Theme.radiusL
                        color: hoverDemo.hovered ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh
                        AppText { anchors.centerIn: parent; text: hoverDemo.hovered ? "Hovered" : "Hover me" }
                    }
                }
                SmoothRect {
                    width: Theme.metrics.errorCardSmall * 2 / 3
                    height: Theme.spaceXXL * 3
                    radius: Theme.radiusXXL
                    color: Theme.colors.secondaryContainer
                    borderColor: Theme.colors.secondary
                    borderWidth: 1
                    AppText { anchors.centerIn: parent; text: "Smooth corners" }
                }
                ClipSmoothRect {
                    width: Theme.spaceXXL * 3
                    height: Theme.spaceXXL * 3
                    radius: Theme.radiusXXL
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: Theme.colors.primary }
                            GradientStop { position: 1; color: Theme.colors.tertiary }
                        }
                    }
                }
            }
            AppDivider { Layout.fillWidth: true }
            ResponsiveLayoutBuilder {
                Layout.fillWidth: true
                narrow: Component { AppText { text: "Narrow layout (xs)" } }
                wide: Component { AppText { text: "Wide layout (sm and up)" } }
            }
            VisibleIf { xs: true; AppText { text: "Shown only on xs windows" } }

            GallerySection { title: "Accents" }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                Repeater {
                    model: ["red", "orange", "amber", "yellow", "lime", "emerald", "teal", "cyan", "blue", "magenta", "pink", "charcoal"]
                    delegate: SmoothRect {
                        required property string modelData
                        readonly property var accent: Theme.colors[modelData]
                        width: chip.implicitWidth + 2 * Theme.spaceM
                        height: chip.implicitHeight + Theme.spaceS
                        radius: Theme.radiusS
                        color: accent.container
                        AppText { id: chip; anchors.centerIn: parent; text: parent.modelData; color: parent.accent.onContainer }
                    }
                }
            }

            GallerySection { title: "Type" }
            Repeater {
                model: ["headlineLarge", "headlineSmall", "titleLarge", "titleMedium", "bodyLarge", "bodyMedium", "bodySmall", "labelMedium", "labelSmall"]
                delegate: AppText {
                    required property string modelData
                    text: modelData
                    textStyle: Theme.typography[modelData]
                }
            }

            GallerySection { title: "Error view" }
            NetworkErrorUI { Layout.fillWidth: true; animate: false }

            GallerySection { title: "Page not found" }
            PageNotFoundPage {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.metrics.notFoundCardWidth + Theme.spaceXXL * 2
            }

            GalleryOverlays { Layout.fillWidth: true }
            GalleryMedia { Layout.fillWidth: true }
            GalleryMapsAndVideos { Layout.fillWidth: true }
            GalleryDisplay { Layout.fillWidth: true }
            GalleryPopovers { Layout.fillWidth: true }
            GalleryCalendar { Layout.fillWidth: true }
            GalleryBuddy { Layout.fillWidth: true }
        }
    }

    SnackbarHost {}

    Timer {
        id: asyncTimer
        property var resolve: null
        interval: 1000
        onTriggered: if (resolve) resolve()
    }
}
