import QtQuick
import QtQuick.Layouts
import Vantor

// The rounded frame of a settings card; what it holds goes into its column. A tappable card
// lights up under the pointer and reports a click as `tapped`.
Rectangle {
    id: frame

    default property alias content: inner.data
    property bool tappable: false

    signal tapped

    implicitHeight: inner.implicitHeight + 40
    radius: 12
    color: tapArea.containsMouse ? Theme.surfaceContainer : Theme.surfaceContainerLow
    border.color: Qt.rgba(1, 1, 1, 0.08)

    MouseArea {
        id: tapArea

        anchors.fill: parent
        enabled: frame.tappable
        hoverEnabled: frame.tappable
        cursorShape: frame.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: frame.tapped()
    }

    ColumnLayout {
        id: inner

        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
    }
}
