#pragma once
// Makes an enterprise directory of any size in the form the contact-directory
// service hands it out: the answer of the directory query, the record files
// it lists (one JSON object per line, "type" and "op" in each) and the same
// files zipped, each zip holding the text file of its own name. The same
// options always give the same directory, so the benchmarks and the devserver
// can work on one directory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace dirgen {

// The enterprise the app indexes by mobile (the contacts store's default).
inline constexpr std::string_view kDefaultEnterCode = "1000000000000001";

struct Options {
    std::size_t enterprises = 1;  // the default enterprise first
    std::size_t departments = 10000;
    std::size_t employees = 100000;
    std::size_t subjectGroups = 50;
    std::size_t departmentFanOut = 10;
    std::size_t expertEvery = 20;  // every n-th employee is an expert
    std::size_t recordsPerFile = 50000;
    std::string enterCode = std::string(kDefaultEnterCode);
    std::string province = "P0";
    std::string baseUrl = "http://127.0.0.1:8080/addressbook/files";
    std::string nowtime = "20260105093000";
    std::uint64_t seed = 1;
};

// Record lines in the order the files list them: enterprises, departments
// (parents first), subject groups, employees, then their links.
std::vector<std::string> directoryLines(const Options& options);

// The mobile number of employee `index`, as the directory lists it.
std::string mobileOfEmployee(std::size_t index);

struct GeneratedDirectory {
    foundation::Json answer;             // the directory query's answer
    std::vector<std::string> textFiles;  // "c_1.txt", ...
    std::vector<std::string> zipFiles;   // "c_1.zip", ...
    std::size_t records = 0;
};

// Writes "answer.json", the text files and the zips into `folder`.
foundation::Result<GeneratedDirectory> writeDirectory(const Options& options,
                                                      const std::filesystem::path& folder);

// One zip holding one entry.
foundation::Status writeZip(const std::filesystem::path& zip, const std::string& entryName,
                            std::string_view content);

}  // namespace dirgen
