import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The limit field is rebuilt from the state on every state; nothing typed survives it.
CardFrame {
    id: root

    property SettingsScreenModel settings

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Icon {
            name: "account_balance_wallet"
            color: Theme.blue
        }
        Label {
            text: SettingsText.monthlyBudget
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
    Label {
        Layout.bottomMargin: -12
        text: SettingsText.limitUsd
        font.pixelSize: 12
        color: Theme.textCaption
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        TextField {
            id: limitField

            objectName: "limitField"
            Layout.fillWidth: true
            placeholderText: SettingsText.limitUsd
            placeholderTextColor: Theme.placeholderText
            Accessible.name: SettingsText.limitUsd
            leftPadding: 16 + prefix.implicitWidth
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            selectByMouse: true
            Component.onCompleted: text = root.settings.budgetText

            Label {
                id: prefix

                x: 12
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: parent.topPadding / 2 - parent.bottomPadding / 2
                text: SettingsText.dollarPrefix
                color: Theme.textSecondary
            }
            Connections {
                target: root.settings

                function onStateApplied() {
                    limitField.text = root.settings.budgetText;
                }
            }

            FocusRing {}
        }
        ActionButton {
            objectName: "updateBudgetButton"
            text: SettingsText.update
            onClicked: root.settings.updateBudget(limitField.text)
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
                text: SettingsText.hardLimit
                font.pixelSize: 15
            }
            Label {
                Layout.fillWidth: true
                text: SettingsText.hardLimitHint
                font.pixelSize: 12
                color: Theme.textHint
            }
        }
        Switch {
            id: blockSwitch

            objectName: "blockSwitch"
            Accessible.name: SettingsText.hardLimit
            Accessible.description: SettingsText.hardLimitHint

            FocusRing {}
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
                    color: blockSwitch.checked ? Theme.switchKnobOn : Theme.outline

                    Behavior on x {
                        NumberAnimation {
                            duration: 120
                        }
                    }
                }
            }
            checked: root.settings.blockOnLimit
            onToggled: {
                // The switch asks; the state decides what it shows.
                const wanted = checked;
                checked = Qt.binding(() => root.settings.blockOnLimit);
                root.settings.setBlockOnLimit(wanted);
            }
        }
    }
}
