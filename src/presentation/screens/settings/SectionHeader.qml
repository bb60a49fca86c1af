import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The small title in capitals above a group of settings cards; read out as a heading.
Label {
    id: root

    required property string title

    Layout.topMargin: 12
    text: SettingsText.sectionHeader(root.title)
    Accessible.role: Accessible.Heading
    Accessible.name: root.title
    font.pixelSize: 12
    font.bold: true
    font.letterSpacing: 1.2
    color: Theme.textHint
}
