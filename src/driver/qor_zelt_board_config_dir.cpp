// The board configuration folder: chosen per user, made with mode 0700, and refused when a link
// or another user's folder stands in its place.
#include "driver/qor_zelt_board_config_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

#include "base/qor_zelt_log.h"

namespace qorzelt {

namespace {

namespace fs = std::filesystem;

constexpr char kFolderName[] = "config";

const char* setVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The folder the user chose (runtime or temporary directory), or empty when the SDK falls back
// to a folder of its own in /tmp.
std::optional<fs::path> chosenBase() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        if (const char* value = setVariable(name)) return fs::path(value);
    }
    return std::nullopt;
}

fs::path fallbackBase() {
    return fs::path("/tmp") / ("qorzelt-" + std::to_string(::geteuid()));
}

void reportNotMade(const std::string& reason) {
    std::cerr << "Error creating directory: " << reason << '\n';
}

// Makes one folder of the SDK's own with mode 0700 unless something already stands there.
void makeOwnFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        reportNotMade(std::strerror(errno));
    }
}

}  // namespace

fs::path boardConfigFolder() {
    return chosenBase().value_or(fallbackBase()) / kFolderName;
}

std::string refusedPathReason(const fs::path& path, uid_t owner) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};  // nothing there (yet)
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (info.st_uid != owner) return "is not owned by the user";
    return {};
}

std::optional<fs::path> prepareBoardConfigFile(std::int32_t station) {
    const std::optional<fs::path> chosen = chosenBase();
    const fs::path folder = boardConfigFolder();
    // The SDK's own folders: "config", and below /tmp the per-user folder that holds it.
    std::vector<fs::path> own;
    if (chosen) {
        std::error_code error;
        fs::create_directories(*chosen, error);
        if (error) reportNotMade(error.message());
    } else {
        own.push_back(fallbackBase());
    }
    own.push_back(folder);

    const fs::path file = folder / ("Default" + std::to_string(station) + ".vlcf");
    for (const fs::path& f : own) makeOwnFolder(f);
    own.push_back(file);
    for (const fs::path& path : own) {
        if (const std::string reason = refusedPathReason(path, ::geteuid()); !reason.empty()) {
            QOR_OP_ERROR("station:{}, board configuration not saved: {} {}", station,
                         path.string(), reason);
            return std::nullopt;
        }
    }
    return file;
}

}  // namespace qorzelt
