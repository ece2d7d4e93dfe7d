/*
 * Turns a folder into a table from request path to file, and answers requests from that table
 * alone. load resolves the folder and hands it to walk, which goes down through it and stores the
 * regular files it accepts under their URLs, with a type and, where that pays, a gzipped copy.
 * find then trims the request and looks it up, so a file added to the folder later is unknown
 * until load runs again. Before the first load the table is empty and a lookup gives null.
 */
#include "lobby/web_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

struct TypeOfExtension {
    const char* extension;
    const char* type;
    bool compress;
};
// No extension here is the tail of another, so the order of the rows does not matter: "a.mjs" does
// not end in ".js", as the byte before "js" is an "m".
const TypeOfExtension types[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "application/javascript", true},
    {".mjs", "application/javascript", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".css", "text/css", true},
    {".json", "application/json", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".png", "image/png", false},
    {".ico", "image/x-icon", true},
    {".webmanifest", "application/manifest+json", true},
};
constexpr const char* otherType = "application/octet-stream";
// Folders deeper than this, and files beyond the count, are not served: a
// mistaken --web (a whole disk) cannot eat the lobby's memory or time.
constexpr int maxDepth = 16;
constexpr size_t maxFiles = 10000;
constexpr size_t maxGzippedBytes = size_t{512} << 20;

// The comparison is case-sensitive, and a name that is nothing but an extension has no type. Null
// means unknown: such a file is served as otherType and never compressed.
const TypeOfExtension* typeOf(const std::string& name) {
    for (const TypeOfExtension& t : types) {
        const std::string ext = t.extension;
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return &t;
    }
    return nullptr;
}

std::optional<std::string> gzip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH can end
    // the stream without a loop. The 16 added to the window bits above asks zlib for a gzip header
    // instead of its own.
    std::string out(deflateBound(&z, raw.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Of 1000 raw bytes at most 900 may remain, or the copy is dropped. An empty file never
    // passes, since the gzip header alone is longer than nothing.
    if (result != Z_STREAM_END || out.size() > raw.size() - raw.size() / 10) return std::nullopt;
    return out;
}

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

}  // namespace

const char* contentType(const std::string& name) {
    const TypeOfExtension* t = typeOf(name);
    return t == nullptr ? otherType : t->type;
}

bool acceptsGzip(const std::string& acceptEncoding) {
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', start);
        if (end == std::string::npos) end = acceptEncoding.size();
        std::string item = acceptEncoding.substr(start, end - start);
        std::erase(item, ' ');
        const size_t semicolon = item.find(';');
        const std::string coding = item.substr(0, semicolon);
        const std::string params = semicolon == std::string::npos ? "" : item.substr(semicolon + 1);
        const bool refused = params == "q=0" || params == "q=0.0" || params == "q=0.00" || params == "q=0.000";
        if ((coding == "gzip" || coding == "x-gzip") && !refused) return true;
        start = end + 1;
    }
    return false;
}

bool WebFiles::load(const std::string& folder, std::string& error) {
    const std::optional<std::string> root = realPath(folder);
    struct stat s {};
    if (!root || stat(root->c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) {
        error = "--web: '" + folder + "' is no folder";
        return false;
    }
    // Cleared only once the folder has proved good, so a failed load leaves the earlier table in
    // place.
    files_.clear();
    gzippedBytes_ = 0;
    walk(*root, *root, "", 0);
    return true;
}

void WebFiles::walk(const std::string& root, const std::string& dir, const std::string& url, int depth) {
    struct Close {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, Close> d(opendir(dir.c_str()));
    if (!d || depth > maxDepth) return;
    while (const dirent* entry = readdir(d.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || files_.size() >= maxFiles) continue;  // hidden ones stay hidden
        // Links are followed only to what stays inside the folder.
        const std::optional<std::string> real = realPath(dir + "/" + name);
        // The slash belongs to the comparison: with the root /srv/web, a link to /srv/web2/a would
        // otherwise pass. A link back to the root itself fails too, having no slash after it;
        // other loops end at maxDepth.
        if (!real || real->compare(0, root.size() + 1, root + "/") != 0) continue;
        struct stat s {};
        if (stat(real->c_str(), &s) != 0) continue;
        if (S_ISDIR(s.st_mode)) {
            walk(root, *real, url + "/" + name, depth + 1);
            continue;
        }
        if (!S_ISREG(s.st_mode)) continue;
        File f{*real, contentType(name), static_cast<size_t>(s.st_size), std::nullopt};
        const TypeOfExtension* t = typeOf(name);
        // The raw size is tested because the gzipped one is not known yet. A kept copy is smaller
        // than its file, so the sum stays within the limit.
        if (t != nullptr && t->compress && gzippedBytes_ + f.size <= maxGzippedBytes) f.gzipped = gzip(*real);
        if (f.gzipped) gzippedBytes_ += f.gzipped->size();
        files_[url + "/" + name] = std::move(f);
    }
}

// "/game/?v=3" becomes "/game/index.html", while "/game" without the slash finds nothing. The
// pointer leads into files_ and is good until the next load.
const WebFiles::File* WebFiles::find(std::string path) const {
    const size_t query = path.find_first_of("?#");
    if (query != std::string::npos) path.resize(query);
    if (path.empty() || path.back() == '/') path += "index.html";
    const auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    return &it->second;
}
