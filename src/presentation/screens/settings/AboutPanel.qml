import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The About panel at the foot of the settings page: the logo, the tagline, the links and the
// footer line.
Rectangle {
    id: panel

    property SettingsScreenModel settings

    implicitHeight: about.implicitHeight + 56
    radius: 16
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop {
            position: 0
            color: "#1d1d24"
        }
        GradientStop {
            position: 1
            color: "#101014"
        }
    }
    border.color: Qt.rgba(1, 1, 1, 0.06)

    ColumnLayout {
        id: about

        anchors.centerIn: parent
        spacing: 14

        Logo {
            objectName: "aboutLogo"
            Layout.alignment: Qt.AlignHCenter
            width: implicitHeight > 0 ? 32 * implicitWidth / implicitHeight : 0
            Layout.preferredWidth: width
            Layout.preferredHeight: 32
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: panel.settings.tagline
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            LinkButton {
                objectName: "githubButton"
                text: "GitHub"
                iconName: "code"
                address: panel.settings.repositoryUrl
                onClicked: panel.settings.openLink(address)
            }
            LinkButton {
                objectName: "websiteButton"
                text: "Website"
                iconName: "language"
                address: panel.settings.websiteUrl
                onClicked: panel.settings.openLink(address)
            }
        }
        Label {
            objectName: "aboutFooter"
            Layout.alignment: Qt.AlignHCenter
            text: panel.settings.footer
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.3)
        }
    }
}
