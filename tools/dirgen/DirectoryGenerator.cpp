#include "tools/dirgen/DirectoryGenerator.h"

#include <zip.h>

#include <fstream>
#include <random>

#include "platform/foundation/FileManager.h"

namespace dirgen {
namespace {

using foundation::Json;

constexpr const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                     "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
constexpr const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",   "军", "洋",
                                  "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平"};
constexpr const char* kUnits[] = {"研发", "市场", "销售", "财务", "人力", "客服", "运维",
                                  "法务", "采购", "质量", "网络", "无线", "政企", "集客"};

std::string line(const Json& record) {
    return record.dump();
}

std::string enterpriseCode(const Options& options, std::size_t index) {
    if (index == 0)
        return options.enterCode;
    return "9" + std::string(14 - std::min<std::size_t>(14, std::to_string(index).size()), '0') +
           std::to_string(index);
}

}  // namespace

std::string mobileOfEmployee(std::size_t index) {
    const std::string digits = std::to_string(index);
    return "139" + std::string(8 - std::min<std::size_t>(8, digits.size()), '0') + digits;
}

std::vector<std::string> directoryLines(const Options& options) {
    std::mt19937_64 random(options.seed);
    std::vector<std::string> lines;
    lines.reserve(options.enterprises + options.departments + options.subjectGroups +
                  options.employees * 2 +
                  options.employees / std::max<std::size_t>(1, options.expertEvery));
    for (std::size_t e = 0; e < options.enterprises; ++e) {
        lines.push_back(line({{"type", "0"},
                              {"op", "a"},
                              {"enter_code", enterpriseCode(options, e)},
                              {"enter_name", e == 0 ? "总公司" : "分公司" + std::to_string(e)},
                              {"real_name", ""},
                              {"additional", "0"}}));
    }
    // Departments of the default enterprise as a tree: the first few hang
    // below the province, every other one below an earlier department.
    const std::size_t fanOut = std::max<std::size_t>(1, options.departmentFanOut);
    std::vector<std::string> paths(options.departments);
    for (std::size_t d = 0; d < options.departments; ++d) {
        const std::string id = "D" + std::to_string(d);
        std::string parent;
        if (d < fanOut) {
            parent = options.province;
            paths[d] = "," + options.province + "," + id + ",";
        } else {
            const std::size_t p = d / fanOut - 1;
            parent = "D" + std::to_string(p);
            paths[d] = paths[p] + id + ",";
        }
        lines.push_back(line({{"type", "1"},
                              {"op", "a"},
                              {"enter_code", options.enterCode},
                              {"deptid", id},
                              {"parentid", parent},
                              {"deptname", std::string(kUnits[random() % std::size(kUnits)]) +
                                               std::to_string(d) + "部"},
                              {"deptseq", std::to_string(d % 100)},
                              {"group_path", paths[d]}}));
    }
    for (std::size_t g = 0; g < options.subjectGroups; ++g) {
        lines.push_back(line({{"type", "3"},
                              {"op", "a"},
                              {"sub_type", "1001"},
                              {"enter_code", options.enterCode},
                              {"vgroudid", "V" + std::to_string(g)},
                              {"name", std::string(kUnits[g % std::size(kUnits)]) + "专业"},
                              {"vgroudseq", std::to_string(g)}}));
    }
    const std::size_t expertEvery = std::max<std::size_t>(1, options.expertEvery);
    for (std::size_t i = 0; i < options.employees; ++i) {
        // The given name is drawn first, so that a seed names the same people
        // whichever compiler built the generator (the operands of + are
        // unsequenced, and directories generated before relied on this order).
        const char* given = kGiven[random() % std::size(kGiven)];
        const std::string name = std::string(kSurnames[random() % std::size(kSurnames)]) + given;
        lines.push_back(line({{"type", "2"},
                              {"op", "a"},
                              {"enter_code", options.enterCode},
                              {"empid", std::to_string(i)},
                              {"name", name},
                              {"sex", std::to_string(random() % 2)},
                              {"mobile", mobileOfEmployee(i)},
                              {"empseq", std::to_string(i % 1000)},
                              {"is_expert", i % expertEvery == 0 ? "Y" : "N"}}));
    }
    for (std::size_t i = 0; i < options.employees && options.departments > 0; ++i) {
        lines.push_back(line({{"type", "4"},
                              {"op", "a"},
                              {"enter_code", options.enterCode},
                              {"empid", std::to_string(i)},
                              {"deptid", "D" + std::to_string(random() % options.departments)}}));
    }
    for (std::size_t i = 0; i < options.employees && options.subjectGroups > 0; i += expertEvery) {
        lines.push_back(
            line({{"type", "5"},
                  {"op", "a"},
                  {"sub_type", "1001"},
                  {"enter_code", options.enterCode},
                  {"empid", std::to_string(i)},
                  {"vgrouid", "V" + std::to_string(random() % options.subjectGroups)}}));
    }
    return lines;
}

foundation::Status writeZip(const std::filesystem::path& zip, const std::string& entryName,
                            std::string_view content) {
    zipFile writer = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
    if (writer == nullptr)
        return foundation::Status::error("cannot create " + zip.string());
    zip_fileinfo info{};
    int rc = zipOpenNewFileInZip64(writer, entryName.c_str(), &info, nullptr, 0, nullptr, 0,
                                   nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
    if (rc == ZIP_OK)
        rc = zipWriteInFileInZip(writer, content.data(), static_cast<unsigned>(content.size()));
    if (rc == ZIP_OK)
        rc = zipCloseFileInZip(writer);
    const int closed = zipClose(writer, nullptr);
    if (rc != ZIP_OK || closed != ZIP_OK)
        return foundation::Status::error("cannot write " + zip.string());
    return foundation::Status::ok();
}

foundation::Result<GeneratedDirectory> writeDirectory(const Options& options,
                                                      const std::filesystem::path& folder) {
    if (auto status = foundation::files::createDirectories(folder); !status.isOk())
        return status;
    const auto lines = directoryLines(options);
    const std::size_t perFile = std::max<std::size_t>(1, options.recordsPerFile);
    GeneratedDirectory directory;
    directory.records = lines.size();
    std::string fileList, zipList;
    std::uintmax_t bytes = 0;
    for (std::size_t start = 0, n = 1; start < lines.size(); start += perFile, ++n) {
        std::string text;
        for (std::size_t i = start; i < std::min(lines.size(), start + perFile); ++i) {
            text += lines[i];
            text += '\n';
        }
        const std::string base = "c_" + std::to_string(n);
        if (auto status = foundation::files::writeAtomically(folder / (base + ".txt"), text);
            !status.isOk())
            return status;
        std::filesystem::remove(folder / (base + ".zip"));
        if (auto status = writeZip(folder / (base + ".zip"), base + ".txt", text); !status.isOk())
            return status;
        bytes += text.size();
        directory.textFiles.push_back(base + ".txt");
        directory.zipFiles.push_back(base + ".zip");
        fileList += (fileList.empty() ? "" : "|") + options.baseUrl + "/" + base + ".txt";
        zipList += (zipList.empty() ? "" : "|") + options.baseUrl + "/" + base + ".zip";
    }
    directory.answer = Json{{"id", "1"},
                            {"result",
                             {{"status", "0"},
                              {"sendnum", std::to_string(lines.size())},
                              {"filesize", std::to_string(bytes)},
                              {"filedir", fileList},
                              {"filezipdir", zipList},
                              {"nowtime", options.nowtime}}}};
    if (auto status = foundation::files::writeAtomically(folder / "answer.json",
                                                         directory.answer.dump(2) + "\n");
        !status.isOk())
        return status;
    return directory;
}

}  // namespace dirgen
