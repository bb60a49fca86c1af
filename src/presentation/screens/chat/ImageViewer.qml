import QtQuick
import QtQuick.Controls
import Vantor

// An attached image at full size, as large as the window allows; Esc, a click or the close
// button closes it.
Popup {
    id: root

    property string file
    property string name

    function show(file, name) {
        root.file = file;
        root.name = name;
        root.open();
    }

    objectName: "imageViewer"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width - 48 : 800
    height: parent ? parent.height - 48 : 600
    modal: true
    focus: true
    padding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.pageBackground
        radius: 8
    }

    Image {
        objectName: "viewerImage"
        anchors.fill: parent
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        source: root.opened && root.file ? VantorApp.attachments.imageUrl(root.file) : ""
        Accessible.role: Accessible.Graphic
        Accessible.name: root.name

        MouseArea {
            anchors.fill: parent
            onClicked: root.close()
        }
    }
    IconButton {
        objectName: "closeViewer"
        anchors.top: parent.top
        anchors.right: parent.right
        iconName: "close"
        tip: AttachmentText.closeViewer
        onClicked: root.close()
    }
}
