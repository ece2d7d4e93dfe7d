// The files the lobby serves to browsers: the folder as it stands when the
// lobby starts, walked once. A request names one of these or gets a 404, so
// no spelling of a path ("..", %2e%2e, a symbolic link out of the folder)
// reaches anything else. Files worth it are kept gzipped in memory, made at
// start: Debian's libwebsockets has no stream compression.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class WebFiles {
public:
    struct File {
        std::string path;  // on disk, symbolic links resolved
        std::string type;  // Content-Type
        size_t size = 0;
        std::optional<std::string> gzipped;  // when it saves at least a tenth
    };

    // False with `error` when `folder` is no readable folder.
    bool load(const std::string& folder, std::string& error);
    // The file a request's path names ("/" and folders: their index.html).
    const File* find(std::string path) const;
    size_t count() const { return files_.size(); }
    size_t gzippedBytes() const { return gzippedBytes_; }

private:
    void walk(const std::string& root, const std::string& dir, const std::string& url, int depth);

    std::map<std::string, File> files_;  // by the path of a request
    size_t gzippedBytes_ = 0;
};

// The Content-Type of a file by its name.
const char* contentType(const std::string& name);
// Whether an Accept-Encoding header's value accepts gzip.
bool acceptsGzip(const std::string& acceptEncoding);
