import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantor

// The full-width warning over the messages: orange while the budget is approached, red once
// it is reached. Its words come from the screen's model.
Rectangle {
    id: root

    property bool exceeded: false
    property string text

    /// The user wants to change the limit.
    signal changeLimit()

    objectName: "budgetBanner"
    implicitHeight: 44
    color: exceeded ? Theme.bannerExceeded : Theme.bannerApproaching
    // Read out when it appears or its words change, as an alert.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.text

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Icon {
            objectName: "bannerIcon"
            name: root.exceeded ? "error" : "warning"
            size: 18
            color: Theme.onBanner
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "bannerText"
            text: root.text
            textFormat: Text.PlainText
            color: Theme.onBanner
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // The way out of a block is in the banner that announces it.
    Button {
        objectName: "changeLimitButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: ChatText.changeLimit
        flat: true
        font.capitalization: Font.MixedCase
        Material.foreground: Theme.onBanner
        onClicked: root.changeLimit()

        FocusRing {}
    }
}
