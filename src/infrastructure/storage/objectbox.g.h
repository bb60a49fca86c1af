#pragma once

// The data model of the application's database, with fixed ids and uids, and the bindings that
// move the entities in and out of it. The ids and uids never change: every stored database is
// read through them.

#include "infrastructure/storage/box.h"
#include "infrastructure/storage/model.h"

#include <cstdint>
#include <memory>

namespace flatbuffers {
class FlatBufferBuilder;
}

class ChatMessageEntity;
class ChatSessionEntity;
class AppSettingsEntity;

/// The model: ChatMessageEntity (1), ChatSessionEntity (2), AppSettingsEntity (3), with their
/// properties, the index on ChatMessageEntity.sessionId and the backlink ChatSessionEntity.messages.
[[nodiscard]] const Model &getObjectBoxModel();

/// What the stored messages of one session add up to.
struct SessionTally {
    /// How many messages are stored for the session.
    std::size_t messages = 0;
    /// The sum of their `estimatedCost` (absent counts 0).
    double cost = 0.0;
};

/// Counts and prices the stored messages of @p session in one read transaction, reading the cost
/// field alone: no message or text is built and the session's list is not loaded, so a large
/// history costs no memory. Throws StoreError when a record is damaged.
[[nodiscard]] SessionTally tallyStoredMessages(const ChatSessionEntity &session);

template<>
struct EntityBinding<ChatMessageEntity> : EntityBindingBase<ChatMessageEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ChatMessageEntity &message);
    /// Also binds `session` to @p store, so that reading it loads the session.
    [[nodiscard]] static std::shared_ptr<ChatMessageEntity> fromFlatBuffer(const Store &store, const RecordView &record);
    static void afterPut(const Store &store, ChatMessageEntity &message);
};

template<>
struct EntityBinding<ChatSessionEntity> : EntityBindingBase<ChatSessionEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ChatSessionEntity &session);
    /// Also binds `messages` to @p store through the backlink on ChatMessageEntity.sessionId.
    [[nodiscard]] static std::shared_ptr<ChatSessionEntity> fromFlatBuffer(const Store &store, const RecordView &record);
    /// Stores the messages added to `messages` since the last put, pointing at @p session.
    static void putRelated(const Store &store, StoreTransaction &txn, ChatSessionEntity &session);
    static void afterPut(const Store &store, ChatSessionEntity &session);
};

template<>
struct EntityBinding<AppSettingsEntity> : EntityBindingBase<AppSettingsEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const AppSettingsEntity &settings);
    [[nodiscard]] static std::shared_ptr<AppSettingsEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};
