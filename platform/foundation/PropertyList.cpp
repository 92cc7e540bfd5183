#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"

namespace foundation {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr std::string_view kBinaryMagic = "bplist00";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t kPlistEpoch = 978307200;

Status located(const Status& inner, const std::string& segment) {
    return Status::error(inner.message() + " at " + segment, inner.code());
}

std::string keySegment(std::string_view key) {
    return "key '" + std::string(key) + "'";
}
std::string indexSegment(std::size_t index) {
    return "index " + std::to_string(index);
}

// ---- Guards run before libplist sees the bytes. Its parsers and plist_free
// recurse once per nesting level, its binary parser copies a shared object
// once per reference, and it aborts on a string holding a NUL, so a crafted
// file could otherwise exhaust the stack or memory, or stop the process.

// Counts the nesting of container elements of an XML list. Comments, CDATA
// and declarations are skipped so they can neither add nor hide levels.
Status checkXml(std::string_view xml) {
    // XML has no NUL character, and libplist aborts on a string holding one.
    if (xml.find('\0') != std::string_view::npos) {
        return Status::error("malformed XML property list: holds a NUL byte");
    }
    int depth = 0;
    std::size_t i = 0;
    const auto skipPast = [&](std::string_view terminator) {
        const std::size_t end = xml.find(terminator, i);
        i = end == std::string_view::npos ? xml.size() : end + terminator.size();
    };
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
            continue;
        }
        const bool closing = rest.starts_with("</");
        std::size_t nameStart = i + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < xml.size() && std::strchr(" \t\r\n/>", xml[nameEnd]) == nullptr) {
            ++nameEnd;
        }
        const std::string_view name = xml.substr(nameStart, nameEnd - nameStart);
        const std::size_t close = xml.find('>', nameEnd);
        if (close == std::string_view::npos) {
            break;  // truncated; the parser reports it
        }
        const bool container = name == "dict" || name == "array" || name == "plist";
        if (container && closing) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (container && xml[close - 1] != '/') {
            if (++depth > PropertyList::kMaxDepth + 1) {  // +1 for <plist>
                return Status::error("property list is nested deeper than " +
                                     std::to_string(PropertyList::kMaxDepth) + " levels");
            }
        }
        i = close + 1;
    }
    return Status::ok();
}

std::uint64_t readBigEndian(const unsigned char* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < size; ++k) {
        value = (value << 8) | p[k];
    }
    return value;
}

// libplist copies an object once for every reference to it; this bounds the
// bytes such copies may add up to.
constexpr std::uint64_t kMaxExpandedBytes = 4ull * PropertyList::kMaxBytes;

Status tooDeep() {
    return Status::error("property list is nested deeper than " +
                         std::to_string(PropertyList::kMaxDepth) + " levels");
}

// Walks the object graph of a binary list without building it. Objects must
// lie inside the object area without overlapping, every reference must point
// at an object, strings may hold no NUL, there must be no cycle, and the tree
// libplist would build must stay within kMaxDepth levels, kMaxNodes values
// and kMaxExpandedBytes bytes. Every check is linear in the input.
Status checkBinaryGraph(std::string_view bytes) {
    const auto malformed = [](const std::string& why) {
        return Status::error("malformed binary property list: " + why);
    };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    constexpr std::size_t kTrailer = 32;
    if (size < kBinaryMagic.size() + kTrailer) {
        return malformed("too short");
    }
    const unsigned char* trailer = data + size - kTrailer;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::size_t objectsEnd = size - kTrailer;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) {
        return malformed("bad integer sizes");
    }
    if (objectCount == 0 || top >= objectCount || tableOffset < kBinaryMagic.size() ||
        tableOffset > objectsEnd || objectCount > (objectsEnd - tableOffset) / offsetSize) {
        return malformed("bad offset table");
    }
    if (objectCount > PropertyList::kMaxNodes) {
        return Status::error("property list holds more than " +
                             std::to_string(PropertyList::kMaxNodes) + " values");
    }

    struct Object {
        std::uint64_t offset = 0;
        std::uint64_t end = 0;       // one past its last byte
        std::uint64_t payload = 0;   // bytes libplist copies for it
        std::uint64_t bodyAt = 0;    // first byte after the marker and length
        std::uint64_t refCount = 0;  // children of a container
        bool text = false;
        unsigned unit = 1;  // bytes per character of a string
    };
    std::vector<Object> objects(objectCount);
    for (std::uint64_t index = 0; index < objectCount; ++index) {
        Object& object = objects[index];
        object.offset = readBigEndian(data + tableOffset + index * offsetSize, offsetSize);
        if (object.offset < kBinaryMagic.size() || object.offset >= tableOffset) {
            return malformed("object offset out of range");
        }
        const unsigned char marker = data[object.offset];
        const unsigned type = marker >> 4;
        const unsigned nibble = marker & 0x0F;
        std::uint64_t at = object.offset + 1;
        // Length in the marker, or in an integer object right after it.
        std::uint64_t count = nibble;
        if ((type >= 0x4 && type <= 0x7) || type == 0xA || type == 0xC || type == 0xD) {
            if (nibble == 0x0F) {
                if (at >= tableOffset || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3) {
                    return malformed("bad length");
                }
                const std::uint64_t width = std::uint64_t{1} << (data[at] & 0x0F);
                if (width > tableOffset - at - 1) {
                    return malformed("bad length");
                }
                count = readBigEndian(data + at + 1, width);
                at += 1 + width;
            }
        }
        const std::uint64_t room = tableOffset - at;
        std::uint64_t length = 0;  // bytes after `at`
        switch (type) {
            case 0x0:  // null, booleans, fill
                break;
            case 0x1:  // integer
            case 0x2:  // real
                if (nibble > 4) {
                    return malformed("bad number width");
                }
                length = std::uint64_t{1} << nibble;
                break;
            case 0x3:  // date
                length = 8;
                break;
            case 0x4:  // data
            case 0x5:  // ASCII string
            case 0x7:  // UTF-8 string
                length = count;
                object.text = type != 0x4;
                break;
            case 0x6:  // UTF-16 string
                if (count > room / 2) {
                    return malformed("object runs past its data");
                }
                length = count * 2;
                object.text = true;
                object.unit = 2;
                break;
            case 0x8:  // keyed-archive uid
                length = nibble + 1;
                break;
            case 0xA:    // array
            case 0xC:    // set
            case 0xD: {  // dictionary: keys then values
                const std::uint64_t refs = type == 0xD ? count * 2 : count;
                if (count > room / refSize || (type == 0xD && count > room / refSize / 2)) {
                    return malformed("object runs past its data");
                }
                object.refCount = refs;
                length = refs * refSize;
                break;
            }
            default:
                return malformed("unknown object type");
        }
        if (length > room) {
            return malformed("object runs past its data");
        }
        object.bodyAt = at;
        object.end = at + length;
        object.payload = object.end - object.offset;
    }

    // Objects may not share bytes; this keeps the scans below linear.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    extents.reserve(objectCount);
    for (const Object& object : objects) {
        extents.emplace_back(object.offset, object.end);
    }
    std::sort(extents.begin(), extents.end());
    for (std::size_t k = 1; k < extents.size(); ++k) {
        if (extents[k].first < extents[k - 1].second) {
            return malformed("objects overlap");
        }
    }

    const auto refAt = [&](const Object& object, std::uint64_t k) {
        return readBigEndian(data + object.bodyAt + k * refSize, refSize);
    };
    for (const Object& object : objects) {
        if (object.text) {
            // libplist aborts on a string with a NUL inside; XML could not carry one.
            for (std::uint64_t at = object.bodyAt; at < object.end; at += object.unit) {
                if (data[at] == 0 && (object.unit == 1 || data[at + 1] == 0)) {
                    return malformed("string holds a NUL character");
                }
            }
        }
        for (std::uint64_t k = 0; k < object.refCount; ++k) {
            if (refAt(object, k) >= objectCount) {
                return malformed("reference to a missing object");
            }
        }
    }

    enum : std::uint8_t { kNew, kOpen, kDone };
    std::vector<std::uint8_t> state(objectCount, kNew);
    std::vector<int> depth(objectCount, 0);
    std::vector<std::uint64_t> nodes(objectCount, 0);
    std::vector<std::uint64_t> expanded(objectCount, 0);
    struct Frame {
        std::uint64_t object;
        std::uint64_t next;
    };
    std::vector<Frame> stack{{top, 0}};
    state[top] = kOpen;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Object& object = objects[frame.object];
        if (frame.next < object.refCount) {
            const std::uint64_t child = refAt(object, frame.next++);
            if (state[child] == kOpen) {
                return malformed("reference cycle");
            }
            if (state[child] == kNew) {
                if (stack.size() >= static_cast<std::size_t>(PropertyList::kMaxDepth)) {
                    return tooDeep();
                }
                state[child] = kOpen;
                stack.push_back({child, 0});
            }
            continue;
        }
        int deepest = 0;
        std::uint64_t totalNodes = 1;
        std::uint64_t totalBytes = object.payload;
        for (std::uint64_t k = 0; k < object.refCount; ++k) {
            const std::uint64_t child = refAt(object, k);
            deepest = std::max(deepest, depth[child]);
            totalNodes += nodes[child];
            totalBytes += expanded[child];
            if (totalNodes > PropertyList::kMaxNodes) {
                return Status::error("property list expands to more than " +
                                     std::to_string(PropertyList::kMaxNodes) + " values");
            }
            if (totalBytes > kMaxExpandedBytes) {
                return Status::error("property list expands to more than " +
                                     std::to_string(kMaxExpandedBytes) + " bytes");
            }
        }
        depth[frame.object] = deepest + 1;
        if (depth[frame.object] > PropertyList::kMaxDepth) {
            return tooDeep();
        }
        nodes[frame.object] = totalNodes;
        expanded[frame.object] = totalBytes;
        state[frame.object] = kDone;
        stack.pop_back();
    }
    return Status::ok();
}

// ---- plist -> Json

std::string formatDate(std::int32_t secondsSince2001) {
    const std::time_t since1970 = static_cast<std::time_t>(kPlistEpoch + secondsSince2001);
    std::tm utc{};
    gmtime_r(&since1970, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

Result<std::string> takeString(plist_t node) {
    std::uint64_t length = 0;
    const char* raw = plist_get_string_ptr(node, &length);
    std::string text = raw != nullptr ? std::string(raw, static_cast<std::size_t>(length)) : "";
    if (!isValidUtf8(text)) {
        return Status::error("string is not valid UTF-8");
    }
    return text;
}

Result<Json> toJson(plist_t node, int depth) {
    if (depth > PropertyList::kMaxDepth) {
        return Status::error("property list is nested deeper than " +
                             std::to_string(PropertyList::kMaxDepth) + " levels");
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return Json(value != 0);
        }
        case PLIST_UINT: {
            // libplist keeps every integer in 64 bits; ours are signed.
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return Json(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return Json(value);
        }
        case PLIST_STRING: {
            auto text = takeString(node);
            if (!text) {
                return text.status();
            }
            return Json(std::move(text).value());
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            return Json(formatDate(seconds));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* data = plist_get_data_ptr(node, &length);
            return Json(base64Encode(std::string_view(data, static_cast<std::size_t>(length))));
        }
        case PLIST_UID: {
            std::uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return Json(static_cast<std::int64_t>(value));
        }
        case PLIST_ARRAY: {
            Json array = Json::array();
            // Walked with an iterator: lookup by index is linear in libplist
            // for lists read from binary.
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
            for (std::size_t index = 0;; ++index) {
                plist_t element = nullptr;
                plist_array_next_item(node, it, &element);
                if (element == nullptr) {
                    break;
                }
                auto item = toJson(element, depth + 1);
                if (!item) {
                    return located(item.status(), indexSegment(index));
                }
                array.push_back(std::move(item).value());
            }
            return array;
        }
        case PLIST_DICT: {
            Json object = Json::object();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
            while (true) {
                char* rawKey = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &rawKey, &value);
                if (value == nullptr) {
                    std::free(rawKey);
                    break;
                }
                std::string key = rawKey != nullptr ? rawKey : "";
                std::free(rawKey);
                if (!isValidUtf8(key)) {
                    return Status::error("key is not valid UTF-8");
                }
                auto item = toJson(value, depth + 1);
                if (!item) {
                    return located(item.status(), keySegment(key));
                }
                object[key] = std::move(item).value();
            }
            return object;
        }
        default:
            return Status::error("property list holds a value of unknown type");
    }
}

// ---- Json -> plist. With `out` null it only checks.

bool xmlCarries(std::string_view text) {
    if (!isValidUtf8(text)) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return false;
        }
    }
    return true;
}

Status fromJson(const Json& value, PlistPtr* out, int depth) {
    if (depth > PropertyList::kMaxDepth) {
        return Status::error("value is nested deeper than " +
                             std::to_string(PropertyList::kMaxDepth) + " levels");
    }
    const auto emit = [&](plist_t node) {
        if (out != nullptr) {
            out->reset(node);
        }
    };
    switch (value.type()) {
        case Json::value_t::object: {
            PlistPtr dict(out != nullptr ? plist_new_dict() : nullptr);
            for (const auto& [key, item] : value.items()) {
                if (!xmlCarries(key)) {
                    return Status::error("key is not valid UTF-8 or holds a control character");
                }
                PlistPtr child;
                if (Status status = fromJson(item, out != nullptr ? &child : nullptr, depth + 1);
                    !status) {
                    return located(status, keySegment(key));
                }
                if (out != nullptr) {
                    plist_dict_set_item(dict.get(), key.c_str(), child.release());
                }
            }
            emit(dict.release());
            return Status::ok();
        }
        case Json::value_t::array: {
            PlistPtr array(out != nullptr ? plist_new_array() : nullptr);
            std::size_t index = 0;
            for (const Json& item : value) {
                PlistPtr child;
                if (Status status = fromJson(item, out != nullptr ? &child : nullptr, depth + 1);
                    !status) {
                    return located(status, indexSegment(index));
                }
                if (out != nullptr) {
                    plist_array_append_item(array.get(), child.release());
                }
                ++index;
            }
            emit(array.release());
            return Status::ok();
        }
        case Json::value_t::string: {
            const std::string& text = value.get_ref<const std::string&>();
            if (!xmlCarries(text)) {
                return Status::error(
                    "string is not valid UTF-8 or holds a control character XML cannot carry");
            }
            if (out != nullptr) {
                emit(plist_new_string(text.c_str()));
            }
            return Status::ok();
        }
        case Json::value_t::boolean:
            if (out != nullptr) {
                emit(plist_new_bool(value.get<bool>() ? 1 : 0));
            }
            return Status::ok();
        case Json::value_t::number_integer:
            if (out != nullptr) {
                emit(plist_new_uint(static_cast<std::uint64_t>(value.get<std::int64_t>())));
            }
            return Status::ok();
        case Json::value_t::number_unsigned: {
            const std::uint64_t number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Status::error("integer " + std::to_string(number) + " is out of range");
            }
            if (out != nullptr) {
                emit(plist_new_uint(number));
            }
            return Status::ok();
        }
        case Json::value_t::number_float:
            if (out != nullptr) {
                emit(plist_new_real(value.get<double>()));
            }
            return Status::ok();
        case Json::value_t::binary: {
            const auto& bytes = value.get_binary();
            if (out != nullptr) {
                emit(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            }
            return Status::ok();
        }
        case Json::value_t::null:
            return Status::error("null has no property-list form");
        default:
            return Status::error("value has no property-list form");
    }
}

}  // namespace

Result<Json> PropertyList::parse(std::string_view bytes) {
    if (bytes.empty()) {
        return Status::error("property list is empty");
    }
    if (bytes.size() > kMaxBytes) {
        return Status::error("property list is larger than " + std::to_string(kMaxBytes) +
                             " bytes");
    }
    const bool binary = bytes.starts_with(kBinaryMagic);
    if (Status guard = binary ? checkBinaryGraph(bytes) : checkXml(bytes); !guard) {
        return guard;
    }
    plist_t raw = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(bytes.data(), length, &raw);
    } else {
        plist_from_xml(bytes.data(), length, &raw);
    }
    PlistPtr root(raw);
    if (!root) {
        return Status::error(binary ? "malformed binary property list"
                                    : "malformed XML property list");
    }
    return toJson(root.get(), 0);
}

Result<Json> PropertyList::readFile(const std::filesystem::path& file) {
    auto bytes = files::readFile(file, kMaxBytes);
    if (!bytes) {
        return bytes.status();
    }
    auto parsed = parse(*bytes);
    if (!parsed) {
        return Status::error(file.string() + ": " + parsed.status().message());
    }
    return parsed;
}

Status PropertyList::validate(const Json& value) {
    return fromJson(value, nullptr, 0);
}

Result<std::string> PropertyList::toXml(const Json& value) {
    PlistPtr root;
    if (Status status = fromJson(value, &root, 0); !status) {
        return status;
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (xml == nullptr) {
        return Status::error("property list could not be written as XML");
    }
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

Status PropertyList::writeFile(const std::filesystem::path& file, const Json& value) {
    auto xml = toXml(value);
    if (!xml) {
        return xml.status();
    }
    return files::writeAtomically(file, *xml);
}

}  // namespace foundation
