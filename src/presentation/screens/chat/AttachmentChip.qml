import QtQuick
import QtQuick.Controls
import Vantor

// One attached file: a thumbnail (an image, loaded off the GUI thread at the chip's size) or a
// file icon, its name and what it is. Waiting to go it has a remove button; in a sent message a
// click views the image, or opens the file. Enter and Space do what a click does.
Rectangle {
    id: root

    required property var entry
    /// Waiting to go with the next prompt: it can be removed.
    property bool removable: false
    /// The widest the name and details are drawn; a longer name is cut in its middle.
    readonly property real textRoom: 280 - 6 - 40 - 8 - 10 - (root.removable ? 36 : 0)

    signal activated()
    signal removeClicked()
    signal saveClicked()

    objectName: "attachmentChip"
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 52
    radius: 8
    color: Theme.chipFill
    border.color: activeFocus ? Theme.primary : Theme.chipBorder
    activeFocusOnTab: !root.removable
    Accessible.role: Accessible.Button
    Accessible.name: root.entry.name
    Accessible.description: root.entry.details
    Accessible.onPressAction: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    MouseArea {
        anchors.fill: parent
        enabled: !root.removable
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                menu.popup();
            else
                root.activated();
        }
    }

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        x: 6
        spacing: 8

        Item {
            width: 40
            height: 40

            Image {
                objectName: "attachmentThumbnail"
                visible: root.entry.isImage
                anchors.fill: parent
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                sourceSize: Qt.size(80, 80)
                source: root.entry.isImage ? VantorApp.attachments.imageUrl(root.entry.file) : ""
            }
            Icon {
                visible: !root.entry.isImage
                anchors.centerIn: parent
                name: "description"
                size: 28
                color: Theme.textSecondary
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter

            Label {
                objectName: "attachmentName"
                width: Math.min(implicitWidth, root.textRoom)
                text: root.entry.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 13
            }
            Label {
                width: Math.min(implicitWidth, root.textRoom)
                text: root.entry.details
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
        IconButton {
            id: removeButton

            objectName: "removeAttachment"
            visible: root.removable
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 28
            implicitHeight: 28
            iconName: "close"
            tip: AttachmentText.remove
            accessibleName: AttachmentText.remove + " " + root.entry.name
            onClicked: root.removeClicked()
        }
    }

    Menu {
        id: menu

        MenuItem {
            text: root.entry.isImage ? AttachmentText.viewImage : AttachmentText.open
            onTriggered: root.activated()
        }
        MenuItem {
            objectName: "saveAttachment"
            text: AttachmentText.saveAs
            onTriggered: root.saveClicked()
        }
    }
}
