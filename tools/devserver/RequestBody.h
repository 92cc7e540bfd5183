#pragma once
// Reading a request's body as a route's own handler, with a bound.

#include <httplib.h>

#include <cstddef>
#include <string>

namespace devserver {

// Reads the whole body into `body`, up to `limit` bytes; false (and the
// reading stopped) when it is longer.
inline bool readWholeBody(const httplib::ContentReader& reader, std::size_t limit,
                          std::string& body) {
    body.clear();
    bool tooLarge = false;
    reader([&](const char* data, std::size_t length) {
        if (body.size() + length > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    return !tooLarge;
}

}  // namespace devserver
