// Finds a machine's IPv4 address by name without holding up the frame loop:
// a name server that does not answer would otherwise freeze the window. An
// address written out is read at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NameLookup {
public:
    struct Answer {
        bool found = false;
        uint32_t host = 0;  // network byte order
    };

    explicit NameLookup(const std::string& name);
    // The answer once there is one.
    std::optional<Answer> answer() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;  // the lookup's thread may outlive this
};
