import QtQuick
import QtQuick.Layouts
import Vantor

// A rounded panel of the usage page; what it holds goes into its column.
Rectangle {
    default property alias content: inner.data
    property alias spacing: inner.spacing

    implicitHeight: inner.implicitHeight + 40
    radius: 12
    color: Theme.surfaceContainerLow
    border.color: Qt.rgba(1, 1, 1, 0.08)

    ColumnLayout {
        id: inner

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
    }
}
