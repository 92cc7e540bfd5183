#include "platform/http/Request.h"

namespace http {

const char* methodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Delete:
            return "DELETE";
    }
    return "GET";
}

FormPart FormPart::field(std::string name, std::string value) {
    FormPart p;
    p.name = std::move(name);
    p.value = std::move(value);
    return p;
}

FormPart FormPart::fromFile(std::string name, std::filesystem::path file, std::string filename,
                            std::string contentType) {
    FormPart p;
    p.name = std::move(name);
    p.file = std::move(file);
    p.filename = std::move(filename);
    p.contentType = std::move(contentType);
    return p;
}

Request Request::get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::post(std::string url, Body body, std::string contentType) {
    Request r;
    r.method = Method::Post;
    r.url = std::move(url);
    r.body = std::move(body);
    if (!contentType.empty())
        r.headers.set("Content-Type", std::move(contentType));
    return r;
}

}  // namespace http
