#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "server/api/api_message.h"
#include "server/api/api_settings.h"

namespace wickspin::api {

// The browser build served at /play/: every file of the web root, read once at start and kept in
// memory (a path from a request never reaches the file system), each with its MIME type, an
// entity tag of its bytes and, where the build made one (FILE.gz), its gzip copy for browsers that
// take gzip. The page itself and its code are checked again on each load (no-cache, answered 304
// when unchanged); fonts and sounds are kept a day. settings.json is made from the api's settings:
// where the backend, the relay and the social login are for the page.
class WebFiles {
public:
    static constexpr std::string_view prefix = "/play/";

    // Reads the web root; throws std::runtime_error when it is not a folder holding wickspin.html.
    explicit WebFiles(const ApiSettings& settings);

    // The answer to a GET of `request.path` (which starts with the prefix).
    [[nodiscard]] ApiResponse answer(const ApiRequest& request) const;
    [[nodiscard]] std::size_t file_count() const { return files_.size(); }

private:
    struct File {
        std::string type;
        std::string bytes;
        std::string gzip; // empty: none, or not smaller
        std::string tag;
        bool revalidate = true;
    };
    [[nodiscard]] std::string settings_json() const;

    std::map<std::string, File, std::less<>> files_; // by path under the root, "wickspin.html"
    ApiSettings settings_;
};

// The MIME type of a file by its name's ending.
std::string web_file_type(const std::filesystem::path& name);

} // namespace wickspin::api
