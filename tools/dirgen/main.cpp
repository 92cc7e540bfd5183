// dirgen: writes a generated enterprise directory in the download format.
//
//   dirgen --out DIR [--employees N] [--departments N] [--enterprises N]
//          [--subject-groups N] [--records-per-file N] [--enter-code CODE]
//          [--province CODE] [--base-url URL] [--nowtime yyyyMMddHHmmss] [--seed N]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/dirgen/DirectoryGenerator.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: dirgen --out DIR [--employees N] [--departments N] [--enterprises N]\n"
                 "              [--subject-groups N] [--records-per-file N] [--enter-code CODE]\n"
                 "              [--province CODE] [--base-url URL] [--nowtime TIME] [--seed N]\n");
    return 2;
}

bool number(const char* text, std::size_t& out) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    out = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dirgen::Options options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        std::size_t n = 0;
        if (arg == "--out") {
            out = value;
        } else if (arg == "--enter-code") {
            options.enterCode = value;
        } else if (arg == "--province") {
            options.province = value;
        } else if (arg == "--base-url") {
            options.baseUrl = value;
        } else if (arg == "--nowtime") {
            options.nowtime = value;
        } else if (!number(value, n)) {
            return usage();
        } else if (arg == "--employees") {
            options.employees = n;
        } else if (arg == "--departments") {
            options.departments = n;
        } else if (arg == "--enterprises") {
            options.enterprises = std::max<std::size_t>(1, n);
        } else if (arg == "--subject-groups") {
            options.subjectGroups = n;
        } else if (arg == "--records-per-file") {
            options.recordsPerFile = n;
        } else if (arg == "--seed") {
            options.seed = n;
        } else {
            return usage();
        }
    }
    if (out.empty())
        return usage();
    auto directory = dirgen::writeDirectory(options, out);
    if (!directory.isOk()) {
        std::fprintf(stderr, "dirgen: %s\n", directory.status().message().c_str());
        return 1;
    }
    std::printf("%zu records in %zu files (and as many zips) in %s\n", directory->records,
                directory->textFiles.size(), out.c_str());
    return 0;
}
