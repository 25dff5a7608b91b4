/*
 * Serves the browser build from memory. The constructor reads the web root once and keeps each
 * file's bytes, type, tag and, where one helps, packed form; answer() then looks the request path
 * up among them, so a file changed on disk is not seen by an existing WebFiles. The exception is
 * settings.json, which is built from the server's settings on every request. The tags let a
 * browser that already holds a file get a 304 without the body.
 */
#include "server/api/web_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace wickspin::api {

namespace {

constexpr std::string_view page_name = "wickspin.html";

// Opened as binary, so the bytes served and the tag made from them are those on disk. A file that
// cannot be opened throws, which also stops the constructor.
std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("[api] web_root: cannot read " + path.string());
    return bytes.str();
}

// A strong entity tag: a digest of the bytes.
std::string tag_of(const std::string& bytes) {
    // 16 bytes become 32 hex digits, and the array has one more place for the terminator that
    // sodium_bin2hex writes. The quotes added at the end belong to the tag.
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return "\"" + std::string(hex) + "\"";
}

// Whether an If-None-Match header names `tag` (or is "*").
bool matches(const std::string& header, const std::string& tag) {
    if (header.empty()) return false;
    if (header == "*") return true;
    // For the header W/"ab", "cd" the loop compares "ab" and then "cd", quotes included. The weak
    // mark is dropped because If-None-Match uses the weak comparison.
    std::stringstream list(header);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const auto first = entry.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
        if (entry.rfind("W/", 0) == 0) entry = entry.substr(2);
        if (entry == tag) return true;
    }
    return false;
}

} // namespace

// The ending is compared as written, so .PNG gets the fallback type, as does a name without an
// ending.
std::string web_file_type(const std::filesystem::path& name) {
    static const std::map<std::string, std::string> types{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".wav", "audio/wav"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const auto found = types.find(name.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

WebFiles::WebFiles(const ApiSettings& settings) : settings_(settings) {
    std::error_code error;
    // canonical reports an error for a folder that does not exist, so a wrong web_root and a
    // folder without the page end in the same message.
    const auto root = std::filesystem::canonical(settings.web_root, error);
    if (error || !std::filesystem::is_regular_file(root / page_name)) {
        throw std::runtime_error("[api] web_root " + settings.web_root.string() +
                                 " is not the browser build's folder (no wickspin.html in it); build it with cmake --preset web");
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Only the folder's own files: a link could lead anywhere on the machine.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const auto relative = std::filesystem::relative(entry.path(), root).generic_string();
        // A .gz file is not offered under its own name but picked up below as the packed form of
        // its neighbour. A settings.json on disk would never be reached, as answer() makes its
        // own.
        if (relative.ends_with(".gz") || relative == "settings.json") continue;
        File file;
        file.type = web_file_type(entry.path());
        file.bytes = read_whole(entry.path());
        file.tag = tag_of(file.bytes);
        const auto ending = entry.path().extension();
        // Files with these endings may be reused for a day without asking; the others are checked
        // against their tag on each use, so a new build shows at once.
        file.revalidate = ending != ".ttf" && ending != ".wav" && ending != ".woff2" && ending != ".png";
        if (const auto gzip = std::filesystem::path(entry.path().string() + ".gz"); std::filesystem::is_regular_file(gzip)) {
            file.gzip = read_whole(gzip);
            // A packed form that saves nothing is dropped. From here on, an empty gzip means that
            // only the plain bytes are sent.
            if (file.gzip.size() >= file.bytes.size()) file.gzip.clear();
        }
        files_.emplace(relative, std::move(file));
    }
}

std::string WebFiles::settings_json() const {
    auto relays = settings_.web_relay_urls;
    // Configured addresses win. The relay beside the server is asked only when there are none,
    // anew on each call, and an empty address from it leaves the list empty.
    if (relays.empty() && settings_.relay_beside) {
        if (auto beside = settings_.relay_beside->get(); !beside.empty()) relays.push_back(std::move(beside));
    }
    const bool social = !settings_.social_app_id.empty();
    return nlohmann::json{{"api_base_url", "/api/"},
                          {"social_signup_url", "/spinwicket/api/signup_api.php"},
                          {"relay_urls", relays},
                          {"starting_wallet", settings_.starting_wallet},
                          {"social_app_id", social ? settings_.social_app_id : ""},
                          {"social_dialog_url", settings_.web_social_dialog_url},
                          {"social_token_url", settings_.web_social_token_url},
                          {"social_graph_url", settings_.social_graph_url}}
        .dump();
}

ApiResponse WebFiles::answer(const ApiRequest& request) const {
    std::string_view path(request.path);
    // Expects a path that begins with the prefix, as it is cut off by length alone.
    path.remove_prefix(prefix.size());
    if (path.empty()) path = page_name;
    if (path == "settings.json") return ApiResponse{200, "application/json", settings_json(), std::nullopt};
    const auto found = files_.find(path);
    if (found == files_.end()) return refusal(404, "No such file");
    const File& file = found->second;
    ApiResponse response{200, file.type, "", std::nullopt};
    response.cache_control = file.revalidate ? "no-cache" : "public, max-age=86400";
    response.headers.emplace_back("ETag", file.tag);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // A login's code comes back to the return page in its address: no other site is told of it.
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    // Sent with the plain form too, so that a shared cache keeps the two forms apart.
    if (!file.gzip.empty()) response.headers.emplace_back("Vary", "Accept-Encoding");
    // Checked after the headers are set, so that the 304 carries them as well; the body stays
    // empty.
    if (matches(request.if_none_match, file.tag)) {
        response.status = 304;
        return response;
    }
    const bool gzip = request.accepts_gzip && !file.gzip.empty();
    if (gzip) response.headers.emplace_back("Content-Encoding", "gzip");
    response.body = gzip ? file.gzip : file.bytes;
    return response;
}

} // namespace wickspin::api
