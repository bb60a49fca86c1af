import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantor

// One provider's key: the field starts with the stored key, hidden; a new stored key replaces
// the text, while text being typed survives redraws that leave the stored key as it was.
CardFrame {
    id: root

    required property string displayName
    required property string providerId
    required property string storedKey
    required property bool configured
    required property string iconName
    required property string keyCheckText
    required property bool keyRefused
    property SettingsScreenModel settings
    property bool hidden: true

    objectName: providerId + "Card"
    onStoredKeyChanged: {
        if (keyField.text !== storedKey)
            keyField.text = storedKey;
    }
    Component.onCompleted: keyField.text = storedKey

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Icon {
            objectName: root.providerId + "Icon"
            name: root.iconName
            color: root.configured ? Theme.gold : Theme.providerUnconfigured
        }
        Label {
            Layout.fillWidth: true
            text: root.displayName
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Rectangle {
            objectName: root.providerId + "Badge"
            visible: root.configured
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: badgeText.implicitHeight + 6
            radius: 6
            color: root.keyRefused ? "transparent" : Theme.configuredBadge
            border.color: root.keyRefused ? Theme.error : Theme.gold

            Label {
                id: badgeText

                objectName: root.providerId + "BadgeText"
                anchors.centerIn: parent
                text: root.keyRefused ? SettingsText.keyRefusedBadge : SettingsText.configured
                font.pixelSize: 11
                font.bold: true
                color: root.keyRefused ? Theme.error : Theme.gold
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        TextField {
            id: keyField

            objectName: root.providerId + "KeyField"
            Layout.fillWidth: true
            placeholderText: SettingsText.keyHint
            echoMode: root.hidden ? TextInput.Password : TextInput.Normal
            passwordCharacter: SettingsText.passwordCharacter
            placeholderTextColor: Theme.placeholderText
            Accessible.name: SettingsText.keyField(root.displayName)
            rightPadding: 44
            selectByMouse: true

            ToolButton {
                objectName: root.providerId + "VisibilityToggle"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon {
                    name: root.hidden ? "visibility" : "visibility_off"
                    size: 20
                }
                Accessible.name: root.hidden ? SettingsText.showKey : SettingsText.hideKey
                onClicked: root.hidden = !root.hidden

                FocusRing {}
            }

            FocusRing {}
        }
        ActionButton {
            objectName: root.providerId + "SaveButton"
            text: SettingsText.save
            onClicked: root.settings.saveKey(root.providerId, keyField.text)
        }
        // The place is kept while there is no key, so that saving moves nothing under the pointer.
        Item {
            implicitWidth: removeButton.implicitWidth
            implicitHeight: removeButton.implicitHeight

            RoundButton {
                id: removeButton

                objectName: root.providerId + "RemoveButton"
                visible: root.configured
                flat: true
                contentItem: Icon {
                    name: "delete_outline"
                    color: Theme.red
                    size: 22
                }
                ToolTip.visible: hovered
                ToolTip.text: SettingsText.removeKey
                Accessible.name: SettingsText.removeKey
                onClicked: confirmRemove.open()

                FocusRing {}
            }
        }
    }

    // What the service said of the key just saved.
    Label {
        objectName: root.providerId + "KeyCheck"
        visible: root.keyCheckText.length > 0
        Layout.fillWidth: true
        text: root.keyCheckText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: root.keyRefused ? Theme.error : Theme.onSurfaceVariant
        Accessible.role: root.keyRefused ? Accessible.AlertMessage : Accessible.StaticText
        Accessible.name: text
    }

    ModalDialog {
        id: confirmRemove

        objectName: root.providerId + "RemoveDialog"
        anchors.centerIn: Overlay.overlay
        width: 400
        title: SettingsText.removeKey

        contentItem: Label {
            objectName: root.providerId + "RemoveQuestion"
            text: SettingsText.removeKeyQuestion(root.displayName)
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: root.providerId + "RemoveCancel"
                text: SettingsText.cancel
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: confirmRemove.close()
            }
            Button {
                objectName: root.providerId + "RemoveConfirm"
                text: SettingsText.remove
                // The step that cannot be undone stands apart from Cancel, in the colour of danger.
                highlighted: true
                Material.accent: Theme.error
                font.capitalization: Font.MixedCase
                onClicked: {
                    confirmRemove.close();
                    root.settings.removeKey(root.providerId);
                    keyField.text = "";
                }
            }
        }
    }
}
