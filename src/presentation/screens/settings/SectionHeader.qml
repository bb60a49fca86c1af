import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The small capitalised title above a group of settings cards.
Label {
    required property string title

    Layout.topMargin: 12
    text: title.toUpperCase()
    font.pixelSize: 12
    font.bold: true
    font.letterSpacing: 1.2
    color: Qt.rgba(1, 1, 1, 0.5)
}
