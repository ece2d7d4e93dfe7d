// Numbered slots for what the game holds by handle (images, fonts, sounds).
// A new entry takes the lowest free slot; -1, a handle never given and a
// released one find nothing. Entries are shared so that a composed frame can
// keep drawing an image that was released after it was drawn.
#pragma once

#include <memory>
#include <vector>

namespace platform::detail {

template <typename T>
class HandleTable {
public:
    int add(std::shared_ptr<T> entry) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slots_[i] = std::move(entry);
                return static_cast<int>(i);
            }
        }
        slots_.push_back(std::move(entry));
        return static_cast<int>(slots_.size() - 1);
    }

    T* find(int handle) const { return valid(handle) ? slots_[static_cast<size_t>(handle)].get() : nullptr; }

    const std::shared_ptr<T>& share(int handle) const {
        static const std::shared_ptr<T> none;
        return valid(handle) ? slots_[static_cast<size_t>(handle)] : none;
    }

    void release(int handle) {
        if (valid(handle)) slots_[static_cast<size_t>(handle)].reset();
    }

    // Calls visit(entry, handle) for every entry held.
    template <typename Visit>
    void forEach(Visit visit) {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i]) visit(*slots_[i], static_cast<int>(i));
    }

    void clear() { slots_.clear(); }

private:
    bool valid(int handle) const { return handle >= 0 && static_cast<size_t>(handle) < slots_.size(); }

    std::vector<std::shared_ptr<T>> slots_;
};

}  // namespace platform::detail
