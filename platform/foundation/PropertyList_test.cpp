#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

using testing::TemporaryDirectory;

constexpr const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>User_Name</key>
	<string>张三</string>
	<key>count</key>
	<integer>-42</integer>
	<key>ratio</key>
	<real>0.25</real>
	<key>on</key>
	<true/>
	<key>off</key>
	<false/>
	<key>when</key>
	<date>2014-03-05T10:20:30Z</date>
	<key>blob</key>
	<data>aGVsbG8=</data>
	<key>list</key>
	<array>
		<string>a &amp; b</string>
		<dict/>
	</array>
</dict>
</plist>
)";

const Json kXmlAsJson = {
    {"User_Name", "张三"}, {"count", -42},
    {"ratio", 0.25},       {"on", true},
    {"off", false},        {"when", "2014-03-05 10:20:30 +0000"},
    {"blob", "aGVsbG8="},  {"list", Json::array({"a & b", Json::object()})},
};

TEST(PropertyList, ReadsXml) {
    const auto parsed = PropertyList::parse(kXml);
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    EXPECT_EQ(*parsed, kXmlAsJson);
}

TEST(PropertyList, ReadsBinaryMadeByLibplist) {
    plist_t xmlTree = nullptr;
    plist_from_xml(kXml, static_cast<uint32_t>(std::string_view(kXml).size()), &xmlTree);
    ASSERT_NE(xmlTree, nullptr);
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(xmlTree, &raw, &length);
    const std::vector<char> binary(raw, raw + length);  // exact size: reads past it would show
    plist_to_bin_free(raw);
    plist_free(xmlTree);

    const auto parsed = PropertyList::parse(std::string_view(binary.data(), binary.size()));
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    EXPECT_EQ(*parsed, kXmlAsJson);
}

class RoundTrip : public ::testing::TestWithParam<Json> {};

TEST_P(RoundTrip, JsonSurvivesXml) {
    const auto xml = PropertyList::toXml(GetParam());
    ASSERT_TRUE(xml.isOk()) << xml.status().message();
    const auto back = PropertyList::parse(*xml);
    ASSERT_TRUE(back.isOk()) << back.status().message();
    EXPECT_EQ(*back, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundTrip,
    ::testing::Values(
        Json::object(), Json::array(), Json("text"), Json(""), Json(true), Json(false), Json(0),
        Json(std::numeric_limits<std::int64_t>::min()),
        Json(std::numeric_limits<std::int64_t>::max()), Json(0.1), Json(1e-10), Json(-1e300),
        Json(3.141592653589793), Json("图片 \"quoted\" <tag> & 'apos' ]]>"),
        Json("  leading and trailing  "), Json("tab\tline\nfeed"),
        Json{{"", "empty key"}, {"a&b<c>", 1}},
        Json{{"User_DB_Array",
              Json::array({Json{{"name", "u1"}, {"User_LastTime", "20140305102030"}},
                           Json{{"name", "u2"}}})},
             {"nested", Json{{"deeper", Json{{"deepest", Json::array({1, 2.5, "x", false})}}}}}}));

TEST(PropertyList, BinaryJsonValuesBecomeData) {
    const Json value = Json::binary({'h', 'e', 'l', 'l', 'o'});
    const auto xml = PropertyList::toXml(value);
    ASSERT_TRUE(xml.isOk());
    EXPECT_EQ(PropertyList::parse(*xml).valueOr(Json()), Json("aGVsbG8="));
}

struct Unwritable {
    const char* label;
    Json value;
    const char* where;  // part of the error message, telling where the value sits
};

void PrintTo(const Unwritable& value, std::ostream* out) {
    *out << value.label;
}

class RefusedValue : public ::testing::TestWithParam<Unwritable> {};

TEST_P(RefusedValue, IsRefusedWithItsPlace) {
    const Status checked = PropertyList::validate(GetParam().value);
    ASSERT_FALSE(checked.isOk());
    EXPECT_NE(checked.message().find(GetParam().where), std::string::npos) << checked.message();
    EXPECT_FALSE(PropertyList::toXml(GetParam().value).isOk());
}

Json nestedArrays(int depth) {
    Json value = Json::array();
    for (int i = 0; i < depth; ++i) {
        value = Json::array({std::move(value)});
    }
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValue,
    ::testing::Values(
        Unwritable{"nullRoot", Json(), "null"},
        Unwritable{"nullInDict", Json{{"a", Json{{"b", nullptr}}}}, "key 'b' at key 'a'"},
        Unwritable{"nullInArray", Json{{"list", Json::array({1, nullptr})}},
                   "index 1 at key 'list'"},
        Unwritable{"invalidUtf8", Json{{"s", "\xff"}}, "key 's'"},
        Unwritable{"controlChar",
                   Json{{"s",
                         "a\x01"
                         "b"}},
                   "control character"},
        Unwritable{"controlInKey", Json{{"a\x02", "x"}}, "key"},
        Unwritable{"hugeUnsigned", Json(std::numeric_limits<std::uint64_t>::max()), "out of range"},
        Unwritable{"tooDeep", nestedArrays(PropertyList::kMaxDepth + 5), "deeper"}),
    [](const auto& info) { return std::string(info.param.label); });

// Hand-made binary lists, for shapes libplist would never write: 4-byte
// offsets and references, object 0 at the top.
std::string bigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

std::string marker(unsigned type, uint64_t length) {
    if (length < 15) {
        return std::string(1, static_cast<char>(type << 4 | length));
    }
    return std::string(1, static_cast<char>(type << 4 | 0x0F)) + '\x12' + bigEndian(length, 4);
}

std::string arrayObject(const std::vector<uint32_t>& refs) {
    std::string out = marker(0xA, refs.size());
    for (uint32_t ref : refs) {
        out += bigEndian(ref, 4);
    }
    return out;
}

std::string asciiObject(std::string_view text) {
    return marker(0x5, text.size()) + std::string(text);
}

std::string utf16Object(std::u16string_view text) {
    std::string out = marker(0x6, text.size());
    for (char16_t unit : text) {
        out += bigEndian(unit, 2);
    }
    return out;
}

// `offsets` overrides where the objects are said to start.
std::string binaryPlist(const std::vector<std::string>& objects,
                        std::vector<uint32_t> offsets = {}) {
    std::string out = "bplist00";
    const bool given = !offsets.empty();
    for (const auto& object : objects) {
        if (!given) {
            offsets.push_back(static_cast<uint32_t>(out.size()));
        }
        out += object;
    }
    const auto tableOffset = out.size();
    for (uint32_t offset : offsets) {
        out += bigEndian(offset, 4);
    }
    out.append(6, '\0');
    out += '\x04';  // offset size
    out += '\x04';  // reference size
    out += bigEndian(offsets.size(), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
    return out;
}

// objects[i] lists the indexes of the elements of array i.
std::string binaryOfArrays(const std::vector<std::vector<uint32_t>>& arrays) {
    std::vector<std::string> objects;
    for (const auto& refs : arrays) {
        objects.push_back(arrayObject(refs));
    }
    return binaryPlist(objects);
}

TEST(PropertyList, HandMadeBinaryReads) {
    // [[], [[]]] with the empty array shared.
    const auto parsed = PropertyList::parse(binaryOfArrays({{1, 2}, {}, {1}}));
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    EXPECT_EQ(*parsed, Json::array({Json::array(), Json::array({Json::array()})}));
}

std::string deepXml(int depth) {
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

std::vector<std::vector<uint32_t>> chain(uint32_t length, uint32_t fanOut) {
    std::vector<std::vector<uint32_t>> objects(length);
    for (uint32_t i = 0; i + 1 < length; ++i)
        objects[i].assign(fanOut, i + 1);
    return objects;
}

TEST(PropertyList, HandMadeStringsRead) {
    const auto parsed = PropertyList::parse(
        binaryPlist({arrayObject({1, 2}), asciiObject("hi"), utf16Object(u"你好")}));
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    EXPECT_EQ(*parsed, Json::array({"hi", "你好"}));
}

struct Malformed {
    const char* label;
    // Made when the case runs: some inputs are large, and listing the tests
    // should not have to build them.
    std::function<std::string()> bytes;
    const char* reason;  // part of the error message
};

void PrintTo(const Malformed& value, std::ostream* out) {
    *out << value.label;
}

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, IsAnErrorNotACrash) {
    const auto parsed = PropertyList::parse(GetParam().bytes());
    ASSERT_FALSE(parsed.isOk());
    EXPECT_NE(parsed.status().message().find(GetParam().reason), std::string::npos)
        << parsed.status().message();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedInput,
    ::testing::Values(
        Malformed{"empty", [] { return std::string(); }, "empty"},
        Malformed{"garbage", [] { return std::string("\x01\x02garbage\xff"); }, "malformed XML"},
        Malformed{"truncatedXml",
                  [] { return std::string(kXml).substr(0, std::string(kXml).size() / 2); },
                  "malformed XML"},
        Malformed{"mismatchedTags", [] { return std::string("<plist><array></dict></plist>"); },
                  "malformed XML"},
        Malformed{"invalidUtf8String",
                  [] { return std::string("<plist><string>\xff\xfe</string></plist>"); },
                  "not valid UTF-8"},
        Malformed{"deepXml", [] { return deepXml(500000); }, "deeper"},
        Malformed{"deepXmlHiddenByComments",
                  [] {
                      // Closing tags inside comments must not count.
                      std::string xml = "<plist>";
                      for (int i = 0; i < 500000; ++i)
                          xml += "<array><!-- > </array> -->";
                      for (int i = 0; i < 500000; ++i)
                          xml += "</array>";
                      return xml + "</plist>";
                  },
                  "deeper"},
        Malformed{"binaryMagicOnly", [] { return std::string("bplist00"); }, "too short"},
        Malformed{"truncatedBinary",
                  [] {
                      return binaryOfArrays({{1, 2}, {}, {1}}).substr(0, 20);
                  },
                  "malformed binary"},
        Malformed{"binaryMissingObject", [] { return binaryOfArrays({{7}}); }, "missing object"},
        Malformed{"binaryCycle",
                  [] {
                      return binaryOfArrays({{1}, {0}});
                  },
                  "cycle"},
        Malformed{"binarySelfReference", [] { return binaryOfArrays({{0}}); }, "cycle"},
        Malformed{"binaryDeep", [] { return binaryOfArrays(chain(200000, 1)); }, "deeper"},
        Malformed{"binaryExpansionBomb", [] { return binaryOfArrays(chain(40, 2)); }, "expands"},
        Malformed{"nulInXmlString",
                  [] { return std::string("<plist><string>a\0b</string></plist>", 36); }, "NUL"},
        Malformed{"nulInAsciiString",
                  [] { return binaryPlist({asciiObject(std::string("a\0b", 3))}); }, "NUL"},
        Malformed{"nulInUtf16String",
                  [] { return binaryPlist({utf16Object(std::u16string(u"a\0b", 3))}); }, "NUL"},
        Malformed{"binaryOverlappingObjects",
                  [] {
                      return binaryPlist({arrayObject({1}), asciiObject("x")}, {8, 10});
                  },
                  "overlap"},
        Malformed{"binaryByteBomb",
                  [] {
                      // One 1 MiB data object referenced a thousand times.
                      const std::vector<uint32_t> refs(1000, 1);
                      return binaryPlist(
                          {arrayObject(refs), marker(0x4, 1 << 20) + std::string(1 << 20, 'x')});
                  },
                  "bytes"},
        Malformed{"binaryTooManyObjects",
                  [] {
                      std::vector<std::string> objects(PropertyList::kMaxNodes + 1, "\x00");
                      return binaryPlist(objects);
                  },
                  "more than"},
        Malformed{"tooLarge", [] { return std::string(PropertyList::kMaxBytes + 1, ' '); },
                  "larger than"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PropertyList, NestingUpToTheLimitIsRead) {
    EXPECT_TRUE(PropertyList::parse(deepXml(PropertyList::kMaxDepth)).isOk());
    EXPECT_FALSE(PropertyList::parse(deepXml(PropertyList::kMaxDepth + 1)).isOk());
    EXPECT_TRUE(PropertyList::parse(binaryOfArrays(chain(PropertyList::kMaxDepth, 1))).isOk());
    EXPECT_FALSE(PropertyList::parse(binaryOfArrays(chain(PropertyList::kMaxDepth + 1, 1))).isOk());
}

TEST(PropertyList, WritesAndReadsFiles) {
    TemporaryDirectory temp;
    const Json value{{"VeskoUserArray", Json::array({"13800000000", "13900000000"})}};
    ASSERT_TRUE(PropertyList::writeFile(temp / "users.plist", value).isOk());
    const auto back = PropertyList::readFile(temp / "users.plist");
    ASSERT_TRUE(back.isOk()) << back.status().message();
    EXPECT_EQ(*back, value);
    EXPECT_FALSE(PropertyList::writeFile(temp / "bad.plist", Json{{"x", nullptr}}).isOk());
    EXPECT_FALSE(files::exists(temp / "bad.plist"));
    EXPECT_FALSE(PropertyList::readFile(temp / "missing.plist").isOk());
}

}  // namespace
}  // namespace foundation
