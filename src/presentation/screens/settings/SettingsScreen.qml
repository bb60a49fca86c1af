import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantor

// The settings page, opened over the chat screen: the provider keys, the budget, the way to the
// usage history and the About panel. Everything shown comes from the screen model.
Page {
    id: root

    /// Asks the window to open the usage history above this page.
    signal openUsageHistory

    objectName: "settingsScreen"
    title: qsTr("Settings")
    background: Rectangle {
        color: Theme.pageBackground
    }

    SettingsScreenModel {
        id: screen

        onNotice: (text, isError) => messageBar.show(text, isError)
    }

    header: ToolBar {
        Material.background: "transparent"
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "backButton"
                visible: root.StackView.view !== null && root.StackView.index > 0
                contentItem: Icon {
                    name: "arrow_back"
                }
                onClicked: root.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                text: root.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
        }
    }

    ProgressRing {
        objectName: "settingsLoading"
        anchors.centerIn: parent
        width: 40
        height: 40
        visible: screen.isLoading
    }

    // The column is made afresh after every load, so each card starts from the stored key.
    Loader {
        id: body

        anchors.fill: parent
        active: !screen.isLoading
        sourceComponent: ScrollView {
            id: scroller

            objectName: "settingsBody"
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(scroller.availableWidth - 48, 720)
                x: (scroller.availableWidth - width) / 2
                spacing: 12

                Item {
                    Layout.preferredHeight: 8
                }
                SectionHeader {
                    title: "API Configuration"
                }
                Repeater {
                    model: screen.providerCards

                    ProviderCard {
                        Layout.fillWidth: true
                        settings: screen
                    }
                }
                SectionHeader {
                    title: "Usage & Limits"
                }
                BudgetCard {
                    Layout.fillWidth: true
                    settings: screen
                }
                SectionHeader {
                    title: "Data Management"
                }
                UsageHistoryCard {
                    Layout.fillWidth: true
                    onTapped: root.openUsageHistory()
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    implicitHeight: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                AboutPanel {
                    Layout.fillWidth: true
                    settings: screen
                }
                Item {
                    Layout.preferredHeight: 24
                }
            }
        }
    }

    // The message bar: a confirmation, or a failure on red.
    Rectangle {
        id: messageBar

        function show(text, isError) {
            messageText.text = text;
            color = isError ? Theme.red : Theme.surfaceContainerHighest;
            visible = true;
            hideTimer.interval = isError ? 4000 : 2000;
            hideTimer.restart();
        }

        objectName: "messageBar"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 48, 560)
        height: messageText.implicitHeight + 28
        radius: 8
        visible: false

        Label {
            id: messageText

            objectName: "messageText"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: "white"
        }
        Timer {
            id: hideTimer

            onTriggered: messageBar.visible = false
        }
    }

    component SectionHeader: Label {
        required property string title

        Layout.topMargin: 12
        text: title.toUpperCase()
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1.2
        color: Qt.rgba(1, 1, 1, 0.5)
    }

    component CardFrame: Rectangle {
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

    // One provider's key: the field starts with the stored key, hidden; a new stored key replaces
    // the text, while text being typed survives redraws that leave the stored key as it was.
    component ProviderCard: CardFrame {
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

    // The limit field is rebuilt from the state on every state; nothing typed survives it.
    component BudgetCard: CardFrame {
        id: budget

        property SettingsScreenModel settings

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Icon {
                name: "account_balance_wallet"
                color: Theme.blue
            }
            Label {
                text: "Monthly Budget"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
        Label {
            Layout.bottomMargin: -12
            text: "Limit (USD)"
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            TextField {
                id: limitField

                objectName: "limitField"
                Layout.fillWidth: true
                placeholderText: "Limit (USD)"
                leftPadding: 16 + prefix.implicitWidth
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                selectByMouse: true
                Component.onCompleted: text = budget.settings.budgetText

                Label {
                    id: prefix

                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: parent.topPadding / 2 - parent.bottomPadding / 2
                    text: "$ "
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                Connections {
                    target: budget.settings

                    function onStateApplied() {
                        limitField.text = budget.settings.budgetText;
                    }
                }
            }
            Button {
                objectName: "updateBudgetButton"
                text: "Update"
                onClicked: budget.settings.updateBudget(limitField.text)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: "Hard Limit Enforcement"
                    font.pixelSize: 15
                }
                Label {
                    Layout.fillWidth: true
                    text: "Block new messages when budget is exceeded"
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.5)
                }
            }
            Switch {
                id: blockSwitch

                objectName: "blockSwitch"
                indicator: Rectangle {
                    x: blockSwitch.width - width - blockSwitch.rightPadding
                    y: (blockSwitch.height - height) / 2
                    implicitWidth: 44
                    implicitHeight: 24
                    radius: height / 2
                    color: blockSwitch.checked ? Theme.blue : Theme.surfaceContainerHighest
                    border.color: blockSwitch.checked ? Theme.blue : Theme.outline

                    Rectangle {
                        x: blockSwitch.checked ? parent.width - width - 4 : 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        radius: 8
                        color: blockSwitch.checked ? "white" : Theme.outline

                        Behavior on x {
                            NumberAnimation {
                                duration: 120
                            }
                        }
                    }
                }
                checked: budget.settings.blockOnLimit
                onToggled: {
                    // The switch asks; the state decides what it shows.
                    const wanted = checked;
                    checked = Qt.binding(() => budget.settings.blockOnLimit);
                    budget.settings.setBlockOnLimit(wanted);
                }
            }
        }
    }

    component UsageHistoryCard: CardFrame {
        objectName: "usageHistoryCard"
        tappable: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.2)

                Icon {
                    anchors.centerIn: parent
                    name: "insights"
                    color: Theme.purple
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: "Usage History"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: "View detailed cost and token analytics"
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.5)
                }
            }
            Icon {
                name: "chevron_right"
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
    }

    component AboutPanel: Rectangle {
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

    component LinkButton: Button {
        id: link

        required property string address
        required property string iconName

        flat: true
        leftPadding: 16
        rightPadding: 16
        background: Rectangle {
            implicitHeight: 36
            radius: 18
            color: link.hovered ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.06)
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: RowLayout {
            spacing: 8

            Icon {
                name: link.iconName
                size: 18
            }
            Label {
                text: link.text
                font.pixelSize: 13
            }
        }
    }
}
