#pragma once

#include "core/attachments/attachment_record.h"

#include <QList>
#include <QString>

#include <cstdint>

/// Base of the events the chat state machine handles.
struct ChatEvent {
    virtual ~ChatEvent() = default;
};

struct LoadSessions : ChatEvent {
    static constexpr const char *name = "LoadSessions";
};

struct NewSession : ChatEvent {
    static constexpr const char *name = "NewSession";
    NewSession(QString providerId, QString model, RequestOptions options = {})
        : providerId(std::move(providerId))
        , model(std::move(model))
        , options(std::move(options))
    {
    }
    const QString providerId;
    const QString model;
    /// Its standing instructions and parameters (a preset's), or none.
    const RequestOptions options;
};

/// Gives a chat new standing instructions and parameters, for its next requests.
struct SetChatOptions : ChatEvent {
    static constexpr const char *name = "SetChatOptions";
    SetChatOptions(std::uint64_t sessionId, RequestOptions options)
        : sessionId(sessionId)
        , options(std::move(options))
    {
    }
    const std::uint64_t sessionId;
    const RequestOptions options;
};

/// Keeps what the user says of a model: whether it reads images.
struct SetImageInput : ChatEvent {
    static constexpr const char *name = "SetImageInput";
    SetImageInput(QString providerId, QString model, bool reads)
        : providerId(std::move(providerId))
        , model(std::move(model))
        , reads(reads)
    {
    }
    const QString providerId;
    const QString model;
    const bool reads;
};

/// Stores a preset (a new one when its id is 0).
struct SavePreset : ChatEvent {
    static constexpr const char *name = "SavePreset";
    explicit SavePreset(PresetRecord preset)
        : preset(std::move(preset))
    {
    }
    const PresetRecord preset;
};

struct RemovePreset : ChatEvent {
    static constexpr const char *name = "RemovePreset";
    explicit RemovePreset(std::uint64_t presetId)
        : presetId(presetId)
    {
    }
    const std::uint64_t presetId;
};

struct SelectSession : ChatEvent {
    static constexpr const char *name = "SelectSession";
    /// Opens @p sessionId at its end, its messages read back to @p reaching (a message id) when
    /// that one is not among the newest.
    explicit SelectSession(std::uint64_t sessionId, std::uint64_t reaching = 0)
        : sessionId(sessionId)
        , reaching(reaching)
    {
    }
    const std::uint64_t sessionId;
    const std::uint64_t reaching;
};

/// Reads the open chat's next page of earlier messages, or back to @p reaching (a message id).
struct LoadEarlier : ChatEvent {
    static constexpr const char *name = "LoadEarlier";
    explicit LoadEarlier(std::uint64_t sessionId, std::uint64_t reaching = 0)
        : sessionId(sessionId)
        , reaching(reaching)
    {
    }
    const std::uint64_t sessionId;
    const std::uint64_t reaching;
};

struct SendMessage : ChatEvent {
    static constexpr const char *name = "SendMessage";
    SendMessage(QString content, QString providerId, QString model, QList<AttachmentRecord> attachments = {})
        : content(std::move(content))
        , providerId(std::move(providerId))
        , model(std::move(model))
        , attachments(std::move(attachments))
    {
    }
    const QString content; ///< the prompt exactly as typed
    const QString providerId;
    const QString model;
    /// The files sent with it, already kept (AttachmentService).
    const QList<AttachmentRecord> attachments;
};

struct RenameSession : ChatEvent {
    static constexpr const char *name = "RenameSession";
    RenameSession(std::uint64_t sessionId, QString newTitle)
        : sessionId(sessionId)
        , newTitle(std::move(newTitle))
    {
    }
    const std::uint64_t sessionId;
    const QString newTitle; ///< already trimmed by the screen
};

/// Stores again the answers of a session that could not be stored (`ChatState::unsavedReplies`).
struct RetrySave : ChatEvent {
    static constexpr const char *name = "RetrySave";
    explicit RetrySave(std::uint64_t sessionId)
        : sessionId(sessionId)
    {
    }
    const std::uint64_t sessionId;
};

/// Stores a price the user set for a model; answers stored from then on are costed at it.
struct SetModelPrice : ChatEvent {
    static constexpr const char *name = "SetModelPrice";
    SetModelPrice(QString providerId, QString model, double inputPerMillion, double cachedInputPerMillion,
                  double outputPerMillion)
        : providerId(std::move(providerId))
        , model(std::move(model))
        , inputPerMillion(inputPerMillion)
        , cachedInputPerMillion(cachedInputPerMillion)
        , outputPerMillion(outputPerMillion)
    {
    }
    const QString providerId;
    const QString model;
    /// US dollars per million tokens.
    const double inputPerMillion;
    const double cachedInputPerMillion;
    const double outputPerMillion;
};

/// Updates the price data from @p source: an https address, or a file on this machine. A file
/// that would change a price more than ten times waits for a second event with @p confirmed.
struct UpdatePrices : ChatEvent {
    static constexpr const char *name = "UpdatePrices";
    UpdatePrices(QString source, bool confirmed = false)
        : source(std::move(source))
        , confirmed(confirmed)
    {
    }
    const QString source;
    const bool confirmed;
};

/// Sets where prices are updated from and whether that happens by itself once a week.
struct SetPriceCheck : ChatEvent {
    static constexpr const char *name = "SetPriceCheck";
    SetPriceCheck(QString address, bool weekly)
        : address(std::move(address))
        , weekly(weekly)
    {
    }
    const QString address;
    const bool weekly;
};

/// Updates the prices from the address set when the weekly update is on and due.
struct CheckPricesIfDue : ChatEvent {
    static constexpr const char *name = "CheckPricesIfDue";
};

/// Deletes a chat for good: its title and texts go, its costs stay (ChatArchive::deleteSession).
struct DeleteSession : ChatEvent {
    static constexpr const char *name = "DeleteSession";
    explicit DeleteSession(std::uint64_t sessionId)
        : sessionId(sessionId)
    {
    }
    const std::uint64_t sessionId;
};

/// Stops the answer in progress in a session: its connection closes and what arrived is stored.
struct StopAnswer : ChatEvent {
    static constexpr const char *name = "StopAnswer";
    explicit StopAnswer(std::uint64_t sessionId)
        : sessionId(sessionId)
    {
    }
    const std::uint64_t sessionId;
};

/// Asks again for a session's last answer (also the way to retry a failed one). The answer it
/// replaces is kept as an earlier version.
struct Regenerate : ChatEvent {
    static constexpr const char *name = "Regenerate";
    explicit Regenerate(std::uint64_t sessionId)
        : sessionId(sessionId)
    {
    }
    const std::uint64_t sessionId;
};

/// Replaces a session's last prompt by @p content and asks again; the prompt and answer it
/// replaces are kept as earlier versions.
struct EditPrompt : ChatEvent {
    static constexpr const char *name = "EditPrompt";
    EditPrompt(std::uint64_t sessionId, QString content)
        : sessionId(sessionId)
        , content(std::move(content))
    {
    }
    const std::uint64_t sessionId;
    const QString content; ///< exactly as typed
};
