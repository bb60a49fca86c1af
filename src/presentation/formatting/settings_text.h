#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// The settings screen's fixed words, for QML as the singleton `SettingsText`.
class SettingsText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The page's title.
    Q_PROPERTY(QString title READ title CONSTANT)
    /// The section headers, shown in capitals.
    Q_PROPERTY(QString apiConfiguration READ apiConfiguration CONSTANT)
    Q_PROPERTY(QString usageAndLimits READ usageAndLimits CONSTANT)
    Q_PROPERTY(QString dataManagement READ dataManagement CONSTANT)
    /// A provider card: its badge, the empty key field, the masking character, its buttons.
    Q_PROPERTY(QString configured READ configured CONSTANT)
    Q_PROPERTY(QString keyHint READ keyHint CONSTANT)
    Q_PROPERTY(QString passwordCharacter READ passwordCharacter CONSTANT)
    Q_PROPERTY(QString save READ save CONSTANT)
    Q_PROPERTY(QString removeKey READ removeKey CONSTANT)
    /// The question asked before a key is removed, and its two answers.
    Q_PROPERTY(QString removeKeyQuestion READ removeKeyQuestion CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString cancel READ cancel CONSTANT)
    /// The budget card: its title, the limit's caption and field hint, the field's prefix, the
    /// button, and the blocking switch's title and explanation.
    Q_PROPERTY(QString monthlyBudget READ monthlyBudget CONSTANT)
    Q_PROPERTY(QString limitUsd READ limitUsd CONSTANT)
    Q_PROPERTY(QString dollarPrefix READ dollarPrefix CONSTANT)
    Q_PROPERTY(QString update READ update CONSTANT)
    Q_PROPERTY(QString hardLimit READ hardLimit CONSTANT)
    Q_PROPERTY(QString hardLimitHint READ hardLimitHint CONSTANT)
    /// The card that leads to the usage history.
    Q_PROPERTY(QString usageHistory READ usageHistory CONSTANT)
    Q_PROPERTY(QString usageHistoryHint READ usageHistoryHint CONSTANT)
    /// The About panel's link buttons.
    Q_PROPERTY(QString github READ github CONSTANT)
    Q_PROPERTY(QString website READ website CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString title() { return QStringLiteral("Settings"); }
    [[nodiscard]] static QString apiConfiguration() { return QStringLiteral("API Configuration"); }
    [[nodiscard]] static QString usageAndLimits() { return QStringLiteral("Usage & Limits"); }
    [[nodiscard]] static QString dataManagement() { return QStringLiteral("Data Management"); }
    [[nodiscard]] static QString configured() { return QStringLiteral("Configured"); }
    [[nodiscard]] static QString keyHint() { return QStringLiteral("Enter API Key"); }
    [[nodiscard]] static QString passwordCharacter() { return QStringLiteral("\u2022"); }
    [[nodiscard]] static QString save() { return QStringLiteral("Save"); }
    [[nodiscard]] static QString removeKey() { return QStringLiteral("Remove Key"); }
    [[nodiscard]] static QString removeKeyQuestion()
    {
        return QStringLiteral("Remove this key? Chats with this provider cannot send until a key is saved again.");
    }
    [[nodiscard]] static QString remove() { return QStringLiteral("Remove"); }
    [[nodiscard]] static QString cancel() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString monthlyBudget() { return QStringLiteral("Monthly Budget"); }
    [[nodiscard]] static QString limitUsd() { return QStringLiteral("Limit (USD)"); }
    [[nodiscard]] static QString dollarPrefix() { return QStringLiteral("$ "); }
    [[nodiscard]] static QString update() { return QStringLiteral("Update"); }
    [[nodiscard]] static QString hardLimit() { return QStringLiteral("Hard Limit Enforcement"); }
    [[nodiscard]] static QString hardLimitHint() { return QStringLiteral("Block new messages when budget is exceeded"); }
    [[nodiscard]] static QString usageHistory() { return QStringLiteral("Usage History"); }
    [[nodiscard]] static QString usageHistoryHint() { return QStringLiteral("View detailed cost and token analytics"); }
    [[nodiscard]] static QString github() { return QStringLiteral("GitHub"); }
    [[nodiscard]] static QString website() { return QStringLiteral("Website"); }
};
