#pragma once

#include "presentation/formatting/display_text.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// The chat screen's fixed words, for QML as the singleton `ChatText`.
class ChatText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The sidebar toggle's tooltip while expanded.
    Q_PROPERTY(QString collapseSidebar MEMBER collapseSidebar CONSTANT)
    Q_PROPERTY(QString sortByActivity MEMBER sortByActivity CONSTANT)
    Q_PROPERTY(QString changeLimit MEMBER changeLimit CONSTANT)
    Q_PROPERTY(QString sortByCreation MEMBER sortByCreation CONSTANT)
    /// The sidebar toggle's tooltip while collapsed.
    Q_PROPERTY(QString expandSidebar MEMBER expandSidebar CONSTANT)
    /// The new-chat button and its tooltip.
    Q_PROPERTY(QString newChat MEMBER newChat CONSTANT)
    /// The settings entry and its tooltip.
    Q_PROPERTY(QString settings MEMBER settings CONSTANT)
    /// The empty message field.
    Q_PROPERTY(QString messageHint MEMBER messageHint CONSTANT)
    /// The answer in progress before its first text.
    Q_PROPERTY(QString thinking MEMBER thinking CONSTANT)
    Q_PROPERTY(QString chatSettings MEMBER chatSettings CONSTANT)
    Q_PROPERTY(QString standingInstructions MEMBER standingInstructions CONSTANT)
    Q_PROPERTY(QString standingInstructionsHint MEMBER standingInstructionsHint CONSTANT)
    Q_PROPERTY(QString temperature MEMBER temperature CONSTANT)
    Q_PROPERTY(QString longestAnswer MEMBER longestAnswer CONSTANT)
    Q_PROPERTY(QString reasoningEffort MEMBER reasoningEffort CONSTANT)
    Q_PROPERTY(QString modelsDefault MEMBER modelsDefault CONSTANT)
    Q_PROPERTY(QString effortLow MEMBER effortLow CONSTANT)
    Q_PROPERTY(QString effortMedium MEMBER effortMedium CONSTANT)
    Q_PROPERTY(QString effortHigh MEMBER effortHigh CONSTANT)
    Q_PROPERTY(QString presetName MEMBER presetName CONSTANT)
    Q_PROPERTY(QString readsImages MEMBER readsImages CONSTANT)
    Q_PROPERTY(QString readsImagesHint MEMBER readsImagesHint CONSTANT)
    Q_PROPERTY(QString defaultPreset MEMBER defaultPreset CONSTANT)
    Q_PROPERTY(QString saveAsPreset MEMBER saveAsPreset CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString preset MEMBER preset CONSTANT)
    Q_PROPERTY(QString noPreset MEMBER noPreset CONSTANT)
    Q_PROPERTY(QString editPreset MEMBER editPreset CONSTANT)
    Q_PROPERTY(QString thinkingSection MEMBER thinkingSection CONSTANT)
    Q_PROPERTY(QString showThinking MEMBER showThinking CONSTANT)
    Q_PROPERTY(QString hideThinking MEMBER hideThinking CONSTANT)
    /// The action of an answer that could not be stored.
    Q_PROPERTY(QString retrySaving MEMBER retrySaving CONSTANT)
    /// The new-chat dialog without a stored key.
    Q_PROPERTY(QString noProvidersTitle MEMBER noProvidersTitle CONSTANT)
    Q_PROPERTY(QString noProvidersText MEMBER noProvidersText CONSTANT)
    /// The new-chat dialog's title when no credential store runs.
    Q_PROPERTY(QString noCredentialStoreTitle MEMBER noCredentialStoreTitle CONSTANT)
    Q_PROPERTY(QString ok MEMBER ok CONSTANT)
    /// The new-chat dialog's title.
    Q_PROPERTY(QString startNewChat MEMBER startNewChat CONSTANT)
    Q_PROPERTY(QString provider MEMBER provider CONSTANT)
    Q_PROPERTY(QString model MEMBER model CONSTANT)
    /// The model picker's search field, and what its list says when nothing matches.
    Q_PROPERTY(QString searchModels MEMBER searchModels CONSTANT)
    Q_PROPERTY(QString noModelMatches MEMBER noModelMatches CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString start MEMBER start CONSTANT)
    /// The rename dialog's title.
    Q_PROPERTY(QString renameChat MEMBER renameChat CONSTANT)
    /// The rename field's label.
    Q_PROPERTY(QString newTitle MEMBER newTitle CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    /// Names a screen reader gives the controls that show only an icon, and the selected row.
    Q_PROPERTY(QString sendMessage MEMBER sendMessage CONSTANT)
    Q_PROPERTY(QString messageField MEMBER messageField CONSTANT)
    Q_PROPERTY(QString currentChat MEMBER currentChat CONSTANT)
    /// The cost panel's action for answers without a known price.
    Q_PROPERTY(QString setPrice MEMBER setPrice CONSTANT)
    /// A code block's copy button, and what it reads for a moment after a copy.
    Q_PROPERTY(QString copy MEMBER copy CONSTANT)
    Q_PROPERTY(QString copied MEMBER copied CONSTANT)
    /// The menu of a link in a message.
    Q_PROPERTY(QString copyLink MEMBER copyLink CONSTANT)
    /// The action that copies a whole message's Markdown, and a code block's copy button, as
    /// screen readers name them.
    Q_PROPERTY(QString copyMessage MEMBER copyMessage CONSTANT)
    Q_PROPERTY(QString copyCode MEMBER copyCode CONSTANT)
    /// The send button's tooltip, and its tooltip while it stops the answer in progress.
    Q_PROPERTY(QString send MEMBER send CONSTANT)
    Q_PROPERTY(QString stop MEMBER stop CONSTANT)
    /// A message's actions.
    Q_PROPERTY(QString regenerate MEMBER regenerate CONSTANT)
    Q_PROPERTY(QString edit MEMBER edit CONSTANT)
    Q_PROPERTY(QString retry MEMBER retry CONSTANT)
    /// The mark of an answer the user stopped.
    Q_PROPERTY(QString stopped MEMBER stopped CONSTANT)
    /// The version switcher's tooltips.
    Q_PROPERTY(QString previousVersion MEMBER previousVersion CONSTANT)
    Q_PROPERTY(QString nextVersion MEMBER nextVersion CONSTANT)
    /// The control that brings the list back to its end.
    Q_PROPERTY(QString jumpToLatest MEMBER jumpToLatest CONSTANT)
    /// The action of a notice about a missing key, and of the new-chat dialog without keys.
    Q_PROPERTY(QString openSettings MEMBER openSettings CONSTANT)
    /// The editor of "Edit".
    Q_PROPERTY(QString editMessage MEMBER editMessage CONSTANT)
    /// The greeting of the first start, before any provider can be used.
    Q_PROPERTY(QString welcomeTitle MEMBER welcomeTitle CONSTANT)
    Q_PROPERTY(QString welcomeText MEMBER welcomeText CONSTANT)
    Q_PROPERTY(QString addProvider MEMBER addProvider CONSTANT)

public:
    using QObject::QObject;

    const QString collapseSidebar = tr("Collapse Sidebar");
    const QString sortByActivity = tr("Sort by last activity");
    const QString changeLimit = tr("Change limit");
    const QString sortByCreation = tr("Sort by creation");
    const QString expandSidebar = tr("Expand Sidebar");
    const QString newChat = tr("New Chat");
    const QString settings = tr("Settings");
    const QString messageHint = tr("Type a message...");
    const QString thinking = tr("Thinking...");
    const QString chatSettings = tr("Chat settings");
    const QString standingInstructions = tr("Standing instructions");
    const QString standingInstructionsHint = tr("Sent ahead of every message of this chat, e.g. \"Answer in German.\"");
    const QString temperature = tr("Temperature");
    const QString longestAnswer = tr("Longest answer (tokens)");
    const QString reasoningEffort = tr("Reasoning effort");
    const QString modelsDefault = tr("Model's default");
    const QString effortLow = tr("Low");
    const QString effortMedium = tr("Medium");
    const QString effortHigh = tr("High");
    const QString presetName = tr("Preset name");
    const QString readsImages = tr("This model reads images");
    const QString readsImagesHint = tr("For every chat with this model: an image is never sent to a model that reads none");
    const QString defaultPreset = tr("Start new chats with this preset");
    const QString saveAsPreset = tr("Save as preset");
    const QString save = tr("Save");
    const QString preset = tr("Preset");
    const QString noPreset = tr("None");
    const QString editPreset = tr("Edit preset");
    const QString thinkingSection = tr("Thinking");
    const QString showThinking = tr("Shows what the model thought before it answered");
    const QString hideThinking = tr("Hides what the model thought");
    const QString retrySaving = tr("Retry saving");
    const QString noProvidersTitle = tr("No Providers Configured");
    const QString noProvidersText = tr("Please add an API key in Settings first.");
    const QString noCredentialStoreTitle = tr("No Credential Store");
    const QString ok = tr("OK");
    const QString startNewChat = tr("Start New Chat");
    const QString provider = tr("Provider");
    const QString model = tr("Model");
    const QString searchModels = tr("Search models");
    const QString noModelMatches = tr("No model matches");
    const QString cancel = tr("Cancel");
    const QString start = tr("Start");
    const QString renameChat = tr("Rename Chat");
    const QString newTitle = tr("New Title");
    const QString rename = tr("Rename");
    const QString sendMessage = tr("Send message");
    const QString messageField = tr("Message");
    const QString currentChat = tr("Current chat");

    /// A message's words for screen readers: its Markdown without the marks.
    /// The words of @p markdown for a screen reader: its first spokenLimit characters as plain text.
    Q_INVOKABLE [[nodiscard]] static QString plainText(const QString &markdown)
    {
        return DisplayText::plainText(markdown.size() > spokenLimit ? markdown.first(spokenLimit) : markdown);
    }
    /// More than anyone has read out in one go: a 16 MiB answer is not read whole again for it.
    static constexpr qsizetype spokenLimit = 100'000;
    const QString setPrice = tr("Set price");
    const QString copy = tr("Copy");
    const QString copied = tr("Copied");
    const QString copyLink = tr("Copy link");
    const QString copyMessage = tr("Copy message");
    const QString copyCode = tr("Copy code");
    const QString send = tr("Send");
    const QString stop = tr("Stop");
    const QString regenerate = tr("Regenerate");
    const QString edit = tr("Edit");
    const QString retry = tr("Retry");
    const QString stopped = tr("Stopped");
    const QString previousVersion = tr("Previous version");
    const QString nextVersion = tr("Next version");
    const QString jumpToLatest = tr("Jump to latest");
    const QString openSettings = tr("Open Settings");
    const QString editMessage = tr("Edit Message");
    const QString welcomeTitle = tr("Welcome to Vantor");
    const QString welcomeText = tr(
        "To start chatting, add a provider in Settings: the API key of an online service, or the "
        "address of a model server running on your own computer, such as Ollama or LM Studio.");
    const QString addProvider = tr("Add a provider");

    /// Why a chat's or a preset's settings were refused, and a preset's summary parts.
    static QString temperatureRefused() { return tr("Temperature: a number from 0 to 2, or empty for the model's default"); }
    static QString longestAnswerRefused()
    {
        return tr("Longest answer: a whole number of tokens from 1 to 1,000,000, or empty for the model's default");
    }
    static QString presetNeedsName() { return tr("Name: give the preset a name"); }
    static QString effortPart(const QString &effort)
    {
        return effort == QLatin1String("low")      ? tr("low effort")
            : effort == QLatin1String("medium") ? tr("medium effort")
                                                 : tr("high effort");
    }
    static QString temperaturePart(const QString &temperature) { return tr("temperature %1").arg(temperature); }
    static QString longestPart(const QString &tokens) { return tr("at most %1 tokens").arg(tokens); }
    static QString instructionsPart() { return tr("instructions"); }
};
