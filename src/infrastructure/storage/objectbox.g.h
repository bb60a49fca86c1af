#pragma once

// The data model of the application's database, with fixed ids and uids, and the bindings that
// move the entities in and out of it. The ids and uids never change: every stored database is
// read through them.

#include "infrastructure/storage/box.h"
#include "infrastructure/storage/model.h"

#include <QSet>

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

/// The sum of `estimatedCost` (absent counts 0) over the stored messages whose session is one of
/// @p sessionIds, in one read transaction. Reads that field alone: no message or text is built,
/// so a large history costs no memory. Throws StoreError when a record is damaged.
[[nodiscard]] double estimatedCostOfSessions(const Store &store, const QSet<std::uint64_t> &sessionIds);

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
