#pragma once

#include <QSaveFile>

/// Opens @p out for writing with owner-only permissions (0600) whatever the umask and whatever
/// the file it replaces allowed: an export holds the same chats as the database, which is 0600.
inline bool openPrivate(QSaveFile &out)
{
    return out.open(QIODevice::WriteOnly) && out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
