#include "store/contacts/DirectoryImport.h"

#include "store/contacts/DBAction.h"

namespace contacts {
namespace {

// "0".."5" as a number, -1 for anything else.
int recordType(const Record& record) {
    const std::string* type = record.find("type");
    if (!type || type->size() != 1 || (*type)[0] < '0' || (*type)[0] > '5')
        return -1;
    return (*type)[0] - '0';
}

}  // namespace

std::size_t FullImportSelection::size() const {
    std::size_t total = 0;
    for (const auto& records : byType)
        total += records.size();
    return total;
}

FullImportSelection selectForFullImport(Records records, int typeLimit) {
    FullImportSelection selection;
    for (Record& record : records) {
        const int type = recordType(record);
        if (type < 0 || type >= typeLimit)
            continue;
        const std::string* op = record.find("op");
        if (!op || *op != "a")
            continue;
        selection.byType[static_cast<std::size_t>(type)].push_back(std::move(record));
    }
    return selection;
}

int writeFullImport(DBAction& store, const FullImportSelection& selection) {
    auto guard = store.lock();
    const bool old = store.isOldLayout();
    const auto& rows = selection.byType;
    int rc =
        old ? store.insertEnterInfoForArray(rows[0]) : store.insertEnterInfoForArrayV1(rows[0]);
    if (rc == 0)
        rc = store.insertOrganStruInfoForArray(rows[1]);
    if (rc == 0)
        rc = store.insertContactInfoForArrayV1(rows[2]);
    if (rc == 0)
        rc = store.insertVirtualProfessionalForArray(rows[3]);
    if (rc == 0)
        rc = store.insertPersonOrganizationForArray(rows[4]);
    if (rc == 0)
        rc = store.insertPersonVirtualForArray(rows[5]);
    return rc;
}

int writeFirstImport(DBAction& store, const FullImportSelection& selection) {
    auto guard = store.lock();
    const bool old = store.isOldLayout();
    const auto& rows = selection.byType;
    int failed = 0;
    failed |=
        old ? store.insertEnterInfoForArray(rows[0]) : store.insertEnterInfoForArrayV1(rows[0]);
    failed |= store.insertOrganStruInfoForArray(rows[1]);
    failed |=
        old ? store.insertContactInfoForArray(rows[2]) : store.insertContactInfoForArrayV1(rows[2]);
    failed |= old ? store.insertVeskoUserManageForArray(rows[2], "1")
                  : store.insertVeskoUserManageForArrayV1(rows[2], "1");
    return failed;
}

int applyRecordsIncrementally(DBAction& store, const Records& records) {
    auto guard = store.lock();
    const bool old = store.isOldLayout();
    for (const Record& record : records) {
        const int type = recordType(record);
        if (type < 0)
            return 1;
        const std::string* op = record.find("op");
        if (!op)
            return 1;
        const char kind = op->size() == 1 ? (*op)[0] : '?';
        if (kind != 'a' && kind != 'm' && kind != 'd')
            continue;
        int rc = 0;
        switch (type) {
            case 0:
                if (kind == 'a') {
                    rc = old ? store.insertEnterInfoForDic(record)
                             : store.insertEnterInfoForDicV1(record);
                } else if (kind == 'm') {
                    rc = old ? store.updateEnterInfoForDic(record)
                             : store.updateEnterInfoForDicV1(record);
                } else {
                    rc = store.delEnterInfoForDic(record);
                    // The enterprise takes its people, departments, recent
                    // contacts and favourites with it.
                    if (rc == 0 && record.has("enter_code")) {
                        const auto code = record.get("enter_code");
                        rc = store.delAllOrganSturuInfoForEnterCode(code);
                        if (rc == 0)
                            rc = store.delAllContactInfoForEnterCode(code);
                        if (rc == 0)
                            rc = store.delAllRecentContactEnterCode(code);
                        if (rc == 0)
                            rc = store.delAllAttentionTableEnterCode(code);
                    }
                }
                break;
            case 1:
                rc = kind == 'a'   ? store.insertOrganStruInfoForDic(record)
                     : kind == 'm' ? store.updateOrganStruInfoForDic(record)
                                   : store.delOrganStruInfoForDic(record);
                break;
            case 2:
                rc = kind == 'a'   ? store.insertContactInfoForDicV1(record)
                     : kind == 'm' ? store.updateContactInfoForDicV1(record)
                                   : store.delContactInfoForDic(record);
                break;
            case 3:
                rc = kind == 'a'   ? store.insertVirtualProfessionalForDic(record)
                     : kind == 'm' ? store.updateVirtualProfessionalForDic(record)
                                   : store.delVirtualProfessionalForDic(record);
                break;
            case 4:
                rc = kind == 'a'   ? store.insertPersonOrganizationForDic(record)
                     : kind == 'm' ? store.updatePersonOrganizationForDic(record)
                                   : store.delPersonOrganizationForDic(record);
                break;
            case 5:
                rc = kind == 'a'   ? store.insertPersonVirtualForDic(record)
                     : kind == 'm' ? store.updatePersonVirtualForDic(record)
                                   : store.delPersonVirtualnForDic(record);
                break;
        }
        if (rc != 0)
            return 1;
    }
    return 0;
}

IncrementalFileResult applyIncrementalFile(DBAction& store, const std::filesystem::path& file) {
    RecordFile read = readRecordFile(file);
    switch (read.status) {
        case RecordFileStatus::kMissing:
        case RecordFileStatus::kNoText:
            return IncrementalFileResult::kFailed;
        case RecordFileStatus::kUnreadable:
            return IncrementalFileResult::kUnreadable;
        case RecordFileStatus::kOk:
            break;
    }
    const bool applied =
        store.runInTransaction([&] { return applyRecordsIncrementally(store, read.records) == 0; });
    return applied ? IncrementalFileResult::kApplied : IncrementalFileResult::kFailed;
}

namespace {

// Reads one listed file; the outcome's result is kImported when it gave records.
ImportOutcome readListedFile(const std::filesystem::path& folder, const std::string& userName,
                             const std::string& url, bool unzip, Records& records) {
    auto local = unzip ? prepareDirectoryFile(folder, userName, url)
                       : localFileForUrl(folder, userName, url);
    if (!local.isOk())
        return {ImportResult::kReadError, {}, local.status().message()};
    RecordFile read = readRecordFile(*local);
    switch (read.status) {
        case RecordFileStatus::kMissing:
        case RecordFileStatus::kUnreadable:
            return {ImportResult::kReadError, *local, read.error};
        case RecordFileStatus::kNoText:
            return {ImportResult::kNotRecords, *local, {}};
        case RecordFileStatus::kOk:
            break;
    }
    records = std::move(read.records);
    return {ImportResult::kImported, *local, {}};
}

}  // namespace

ImportOutcome importFirstDirectory(DBAction& store, const std::filesystem::path& folder,
                                   const std::string& userName,
                                   const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        Records records;
        auto outcome = readListedFile(folder, userName, url, false, records);
        if (outcome.result != ImportResult::kImported)
            return outcome;
        const auto selection = selectForFullImport(std::move(records), 3);
        if (writeFirstImport(store, selection) != 0)
            return {ImportResult::kWriteFailed, outcome.file, {}};
    }
    if (!urls.empty())
        store.loadOrgTree();
    return {};
}

ImportOutcome importFullDirectory(DBAction& store, const std::filesystem::path& folder,
                                  const std::string& userName,
                                  const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        Records records;
        auto outcome = readListedFile(folder, userName, url, true, records);
        if (outcome.result != ImportResult::kImported)
            return outcome;
        if (writeFullImport(store, selectForFullImport(std::move(records))) != 0)
            return {ImportResult::kWriteFailed, outcome.file, {}};
    }
    return {};
}

}  // namespace contacts
