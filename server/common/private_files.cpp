#include "server/common/private_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/common/terminal_text.h"

namespace wickspin::server {

namespace fs = std::filesystem;

namespace {

using fs::perms;

std::string octal(perms mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & perms::mask));
    return text;
}

// Rights for others come from a default umask (0755, 0644), never from a choice: such a folder or file
// becomes the owner's alone. A group's read without rights for others was given on purpose (a backup
// group) and stays; only a group's write goes.
void tighten(const fs::path& path, const char* what) {
    std::error_code error;
    const auto mode = fs::status(path, error).permissions();
    if (error) return;
    const bool open_to_others = (mode & perms::others_all) != perms::none;
    if (!open_to_others && (mode & perms::group_write) == perms::none) return;
    const auto kept = open_to_others ? mode & perms::owner_all : mode & ~perms::group_write & perms::mask;
    fs::permissions(path, kept, fs::perm_options::replace, error);
    if (error) {
        spdlog::warn("storage event=not_private {}={} mode={} reason={}", what, log_value(path.string()), octal(mode),
                     log_value(error.message()));
        return;
    }
    spdlog::warn("storage event=made_private {}={} was={} now={}", what, log_value(path.string()), octal(mode), octal(kept));
}

} // namespace

void make_private_folder(const fs::path& folder) {
    if (fs::exists(folder)) return tighten(folder, "folder");
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
    // mkdir applies the umask, which can only take rights away: 0700 stays 0700 or less.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "cannot make the folder " + folder.string());
    }
    tighten(folder, "folder"); // a folder made by someone else at the same moment
}

void make_private_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "cannot make the file " + file.string());
    tighten(file, "file");
}

void keep_private_if_present(const fs::path& file) { tighten(file, "file"); }

} // namespace wickspin::server
