import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The create-collection dialog: at most 460 wide and 90% of the window high, a header
// with back, title and close, and the current step's view, cross-faded on each change.
Popup {
    id: root

    property var host: null
    property string entryPoint: "list"
    property string createdUid: ""
    signal finished(string createdUid)

    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    parent: Overlay.overlay
    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(460, (parent ? parent.width : 460) - 32)
    height: Math.min(body.implicitHeight + 2 * padding, (parent ? parent.height : 800) * 0.9)
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    padding: Theme.spaceXL
    background: Rectangle {
        radius: Theme.radiusXXL
        color: Theme.colors.surfaceContainerHigh
    }
    onClosed: root.finished(root.createdUid)

    CreateCollectionFormState {
        id: formState
        objectName: "createCollectionForm"
        entryPoint: root.entryPoint
        host: root.host
        onCloseRequested: function (uid) { root.createdUid = uid; root.close() }
    }

    contentItem: ColumnLayout {
        id: body
        spacing: Theme.spaceL

        // The header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            AppIconButton {
                label: root.t("common.back")
                objectName: "createFormBack"
                visible: formState.canGoBack
                icon: "arrow_back"
                buttonSize: 28
                pressHandler: function () { formState.back() }
            }
            Item { Layout.preferredWidth: formState.canGoBack ? 4 : 6 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "createFormTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: formState.step === CreateCollectionFormState.CreateStep ? Text.AlignLeft : Text.AlignHCenter
                    text: formState.title
                    textStyle: Theme.typography.titleMedium
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppText {
                    visible: formState.step === CreateCollectionFormState.CreateStep
                    text: root.t("collections.create_helper_text")
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
            AppIconButton {
                label: root.t("common.close")
                objectName: "createFormClose"
                icon: "close"
                buttonSize: 28
                pressHandler: function () { formState.dismiss() }
            }
        }

        Loader {
            id: stepView
            objectName: "createFormStep"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: [nameStep, buildStep, fieldStep, pickerStep, configStep][formState.step]
            onSourceComponentChanged: fade.restart()
            NumberAnimation on opacity { id: fade; from: 0; to: 1; duration: 300 }
        }
    }

    Component { id: nameStep; CollectionCreateView { form: formState; t: root.t } }
    Component { id: buildStep; CollectionBuildView { form: formState; t: root.t } }
    Component { id: fieldStep; CollectionFieldView { form: formState; t: root.t } }
    Component { id: pickerStep; FieldTypePickerPage { form: formState; t: root.t } }
    Component { id: configStep; FieldSettingsPage { host: root.host; form: formState } }
}
