import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// One provider's key: the field starts with the stored key, hidden; a new stored key replaces
// the text, while text being typed survives redraws that leave the stored key as it was.
CardFrame {
    id: card

    required property string displayName
    required property string providerId
    required property string storedKey
    required property bool configured
    required property string iconName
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
            objectName: card.providerId + "Icon"
            name: card.iconName
            color: card.configured ? Theme.gold : "grey"
        }
        Label {
            Layout.fillWidth: true
            text: card.displayName
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Rectangle {
            objectName: card.providerId + "Badge"
            visible: card.configured
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: badgeText.implicitHeight + 6
            radius: 6
            color: Qt.rgba(Theme.gold.r, Theme.gold.g, Theme.gold.b, 0.12)
            border.color: Theme.gold

            Label {
                id: badgeText

                anchors.centerIn: parent
                text: "Configured"
                font.pixelSize: 11
                font.bold: true
                color: Theme.gold
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        TextField {
            id: keyField

            objectName: card.providerId + "KeyField"
            Layout.fillWidth: true
            placeholderText: "Enter API Key"
            echoMode: card.hidden ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            rightPadding: 44
            selectByMouse: true

            ToolButton {
                objectName: card.providerId + "VisibilityToggle"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon {
                    name: card.hidden ? "visibility" : "visibility_off"
                    size: 20
                }
                onClicked: card.hidden = !card.hidden
            }
        }
        Button {
            id: saveButton

            objectName: card.providerId + "SaveButton"
            text: "Save"
            leftPadding: 20
            rightPadding: 20
            background: Rectangle {
                implicitWidth: 72
                implicitHeight: 36
                radius: 8
                color: saveButton.down ? "#d0d0d0" : "white"
            }
            contentItem: Label {
                text: saveButton.text
                color: "black"
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: card.settings.saveKey(card.providerId, keyField.text)
        }
        RoundButton {
            objectName: card.providerId + "RemoveButton"
            visible: card.configured
            flat: true
            contentItem: Icon {
                name: "delete_outline"
                color: Theme.red
                size: 22
            }
            ToolTip.visible: hovered
            ToolTip.text: "Remove Key"
            onClicked: {
                card.settings.removeKey(card.providerId);
                keyField.text = "";
            }
        }
    }
}
