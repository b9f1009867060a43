#pragma once

// Where a station's board configuration file goes, and the guards around writing it. The folder
// is the user's own: "config" inside $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp/qorzelt-<uid>.
// The folders the SDK makes for it get mode 0700; a folder or file on the way that is a symbolic
// link or belongs to another user is refused, so nobody can have the SDK write through a planted
// link or into another user's folder.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qorzelt {

// The folder (not made here). Reads the environment at every call.
std::filesystem::path boardConfigFolder();

// Why a path may not be written through by the user `owner`: "is a symbolic link" or "is not
// owned by the user"; empty when it may, or when nothing stands at the path.
std::string refusedPathReason(const std::filesystem::path& path, uid_t owner);

// Makes the folder (the parents of $XDG_RUNTIME_DIR or $TMPDIR as needed, the SDK's own folders
// with mode 0700) and gives the path of the station's file "Default<station>.vlcf" in it. A
// folder that cannot be made is reported on standard error ("Error creating directory: ...") and
// the path is still given (the save then fails on its own). A refused folder or file is logged
// with one error line and gives no path: the save is skipped.
std::optional<std::filesystem::path> prepareBoardConfigFile(std::int32_t station);

}  // namespace qorzelt
