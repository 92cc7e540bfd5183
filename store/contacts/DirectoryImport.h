#pragma once
// Applying directory records to the store: the selection and bulk writing of
// a full import (the first import after sign-in writes enterprises,
// departments and employees; the sync's full import all six kinds), and the
// record-by-record incremental import of one file in one transaction.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/Record.h"

class DBAction;

namespace contacts {

// Record types of the directory files.
inline constexpr int kRecordTypeCount = 6;  // "0" enterprise ... "5" employee-group link

// The "a" records of a full import, by type, in file order.
struct FullImportSelection {
    std::array<Records, kRecordTypeCount> byType;
    std::size_t size() const;
};

// Keeps the records whose "op" is "a" and whose "type" is "0" up to (not
// including) `typeLimit`; others are dropped without error.
FullImportSelection selectForFullImport(Records records, int typeLimit = kRecordTypeCount);

// The sync's full import of one file: the six bulk writers in type order,
// stopping at the first failure. 0 or the failing writer's answer.
int writeFullImport(DBAction& store, const FullImportSelection& selection);
// The first import of one file: enterprises, departments, employees and the
// employees' registered-user rows (flag "1"), all four written whatever each
// answers. 0, or nonzero when any of them failed.
int writeFirstImport(DBAction& store, const FullImportSelection& selection);

// Applies the records one after another with the one-row writers, inside
// the caller's transaction. 0, or 1 at the first record that fails the file
// (a type outside "0"-"5", no "op", a writer's refusal); other "op" values
// are skipped.
int applyRecordsIncrementally(DBAction& store, const Records& records);

enum class IncrementalFileResult : int { kApplied = 0, kFailed = 1, kUnreadable = 2 };
// One incremental file in one exclusive transaction, rolled back when any of
// its records fails: kFailed also for a missing file or a file without text.
IncrementalFileResult applyIncrementalFile(DBAction& store, const std::filesystem::path& file);

enum class ImportResult {
    kImported,
    kReadError,    // a listed file could not be read (or unpacked)
    kNotRecords,   // a listed file held no text
    kWriteFailed,  // the store refused the records of a file
};
struct ImportOutcome {
    ImportResult result = ImportResult::kImported;
    std::filesystem::path file;  // the file that failed
    std::string error;
};
// The first import after sign-in over the listed plain files, already
// downloaded into `folder`; rebuilds the organisation tree when a file was
// listed.
ImportOutcome importFirstDirectory(DBAction& store, const std::filesystem::path& folder,
                                   const std::string& userName,
                                   const std::vector<std::string>& urls);
// The writing part of the sync's full import over the listed files (zipped
// ones unpacked first), already downloaded into `folder`, onto a store whose
// directory was emptied; stops at the first file that fails. Backing up and
// restoring the store around it is the sync's work.
ImportOutcome importFullDirectory(DBAction& store, const std::filesystem::path& folder,
                                  const std::string& userName,
                                  const std::vector<std::string>& urls);

}  // namespace contacts
