import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// A chat's standing instructions and parameters, or a preset's: each field empty (or the
// model's default) leaves the service's own. For a chat, "Save" gives them to it and "Save as
// preset" keeps them, with its provider and model, under a name; for a preset, "Save" stores it.
ModalDialog {
    id: root

    required property ChatOptionsModel chatOptions
    required property PresetListModel presets
    /// Editing a preset (its row) rather than the chat shown.
    property bool forPreset: false
    property int presetRow: -1
    property bool offersTemperature: true
    property bool offersEffort: true
    readonly property string error: forPreset ? presets.error : chatOptions.error

    readonly property var efforts: [
        {"value": "", "text": ChatText.modelsDefault},
        {"value": "low", "text": ChatText.effortLow},
        {"value": "medium", "text": ChatText.effortMedium},
        {"value": "high", "text": ChatText.effortHigh}
    ]

    function _fill(systemPrompt, temperature, maxOutputTokens, effort) {
        instructions.text = systemPrompt;
        temperatureField.text = temperature;
        longestField.text = maxOutputTokens;
        effortBox.currentIndex = Math.max(0, efforts.findIndex(e => e.value === effort));
    }

    /// Opens the settings of the chat shown.
    function openForChat() {
        forPreset = false;
        presetRow = -1;
        offersTemperature = chatOptions.offersTemperature;
        offersEffort = chatOptions.offersEffort;
        _fill(chatOptions.systemPrompt, chatOptions.temperature, chatOptions.maxOutputTokens, chatOptions.reasoningEffort);
        nameField.text = "";
        defaultBox.checked = false;
        readsImagesBox.checkState = chatOptions.readsImages;
        open();
    }

    /// Opens the preset in @p row with its fields.
    function openForPreset(row, name, systemPrompt, temperature, maxOutputTokens, effort, isDefault) {
        forPreset = true;
        presetRow = row;
        offersTemperature = true;
        offersEffort = true;
        _fill(systemPrompt, temperature, maxOutputTokens, effort);
        nameField.text = name;
        defaultBox.checked = isDefault;
        open();
    }

    objectName: "chatOptionsDialog"
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 480
    title: forPreset ? ChatText.editPreset : ChatText.chatSettings
    onOpened: instructions.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            text: ChatText.standingInstructions
            color: Theme.onSurfaceVariant
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 120

            TextArea {
                id: instructions

                objectName: "instructionsField"
                wrapMode: TextEdit.Wrap
                placeholderText: ChatText.standingInstructionsHint
                placeholderTextColor: Theme.placeholderText
                Accessible.name: ChatText.standingInstructions
                // Tab moves on, as in every other field of the dialog.
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: temperatureField.visible ? temperatureField : longestField

                FocusRing {}
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                visible: root.offersTemperature
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 4

                Label {
                    text: ChatText.temperature
                    color: Theme.onSurfaceVariant
                }
                TextField {
                    id: temperatureField

                    objectName: "temperatureField"
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    placeholderText: ChatText.modelsDefault
                    placeholderTextColor: Theme.placeholderText
                    Accessible.name: ChatText.temperature

                    FocusRing {}
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 4

                Label {
                    text: ChatText.longestAnswer
                    color: Theme.onSurfaceVariant
                }
                TextField {
                    id: longestField

                    objectName: "longestAnswerField"
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhDigitsOnly
                    placeholderText: ChatText.modelsDefault
                    placeholderTextColor: Theme.placeholderText
                    Accessible.name: ChatText.longestAnswer

                    FocusRing {}
                }
            }
        }
        Label {
            visible: root.offersEffort
            text: ChatText.reasoningEffort
            color: Theme.onSurfaceVariant
        }
        ComboBox {
            id: effortBox

            objectName: "effortBox"
            visible: root.offersEffort
            Layout.fillWidth: true
            model: root.efforts
            textRole: "text"
            valueRole: "value"
            Accessible.name: ChatText.reasoningEffort + ": " + displayText

            FocusRing {}
        }
        CheckBox {
            id: readsImagesBox

            objectName: "readsImagesBox"
            visible: !root.forPreset
            text: ChatText.readsImages
            tristate: checkState === Qt.PartiallyChecked
            Accessible.name: text
            Accessible.description: ChatText.readsImagesHint

            FocusRing {}
        }
        Label {
            text: ChatText.presetName
            color: Theme.onSurfaceVariant
        }
        TextField {
            id: nameField

            objectName: "presetNameField"
            Layout.fillWidth: true
            placeholderText: ChatText.presetName
            placeholderTextColor: Theme.placeholderText
            Accessible.name: ChatText.presetName

            FocusRing {}
        }
        CheckBox {
            id: defaultBox

            objectName: "defaultPresetBox"
            text: ChatText.defaultPreset
            Accessible.name: text

            FocusRing {}
        }
        Label {
            objectName: "chatOptionsError"
            visible: text.length > 0
            Layout.fillWidth: true
            text: root.error
            wrapMode: Text.Wrap
            color: Theme.error
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chatOptionsCancel"
            text: ChatText.cancel
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: root.close()
        }
        Button {
            objectName: "saveAsPresetButton"
            visible: !root.forPreset
            text: ChatText.saveAsPreset
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: {
                if (root.chatOptions.saveAsPreset(nameField.text, instructions.text, temperatureField.text,
                                                  longestField.text, effortBox.currentValue, defaultBox.checked))
                    root.close();
            }
        }
        Button {
            objectName: "chatOptionsSave"
            text: ChatText.save
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: {
                const saved = root.forPreset
                    ? root.presets.save(root.presetRow, nameField.text, instructions.text, temperatureField.text,
                                        longestField.text, effortBox.currentValue, defaultBox.checked)
                    : root.chatOptions.apply(instructions.text, temperatureField.text, longestField.text,
                                             effortBox.currentValue);
                if (saved && !root.forPreset && readsImagesBox.checkState !== Qt.PartiallyChecked)
                    root.chatOptions.setReadsImages(readsImagesBox.checkState === Qt.Checked);
                if (saved)
                    root.close();
            }
        }
    }
}
