#pragma once
// Reading a request's body as a route's own handler, with a bound.

#include <httplib.h>

#include <cstddef>
#include <string>

namespace devserver {

// Reads the whole body into `body`, up to `limit` bytes; false (and `body`
// empty) when it is longer.
inline bool readWholeBody(const httplib::ContentReader& reader, std::size_t limit,
                          std::string& body) {
    body.clear();
    bool tooLarge = false;
    // Over the bound, the rest is taken and dropped (the server's payload
    // bound still ends it): a connection closed amid the body would reach
    // the sender as a reset before it could read why it was refused.
    reader([&](const char* data, std::size_t length) {
        if (tooLarge)
            return true;
        if (body.size() + length > limit) {
            tooLarge = true;
            body.clear();
            body.shrink_to_fit();
            return true;
        }
        body.append(data, length);
        return true;
    });
    return !tooLarge;
}

}  // namespace devserver
