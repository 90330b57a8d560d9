// A results folder is updated all or nothing, as any later command sees it. The whole
// write holds a lock on the folder, so two runs into one folder take turns. The files are
// written into a staging folder ".quorvel-XXXX" inside it, which records when it is
// complete; only then are they moved in. A run killed before that leaves an incomplete
// staging folder, one killed between two moves a complete one: the next write into the
// folder removes the first and finishes the second before it starts its own.
//
// While a staging folder exists, a journal in the data home's tmp folder names the results
// folder that holds it, so that delete-all-data can find what a killed run left there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::exporter::staging {

// Every staging folder's name begins with this.
inline constexpr const char* PREFIX = ".quorvel-";
// The record in a staging folder that it is complete: what to move in, what to remove.
inline constexpr const char* COMPLETE = ".complete";
// Journals in <home>/tmp: this followed by random characters.
inline constexpr const char* JOURNAL_PREFIX = ".results-";

// Holds the folder (flock on the folder itself) until destroyed; waits for another
// holder, checking the time limit while it waits.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

  private:
    int fd_ = -1;
};

// The journal of one write into `results_folder`, removed when destroyed. A journal that
// cannot be written is no reason to fail the write.
class Journal {
  public:
    explicit Journal(const std::filesystem::path& results_folder);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

  private:
    std::filesystem::path path_;
};

// Whether `folder` inside `parent` is a staging folder: a real folder named with PREFIX
// that holds the system's own marker as a regular file.
bool is_staging(const std::filesystem::path& folder);

// Finishes every complete staging folder left in `results_folder` and removes every
// incomplete one. Call it holding the folder's lock.
void settle_unfinished(const std::filesystem::path& results_folder);

// Marks `staging` complete: `moves` are its files in the order they go in, `removals` the
// results folder's files that the finished write no longer holds.
void record_complete(const std::filesystem::path& staging, const std::vector<std::string>& moves,
                     const std::vector<std::string>& removals);

// Moves the files of a complete staging folder in, in order (a file already moved is
// skipped), removes `removals` (a file that cannot be removed stays), then the staging
// folder itself.
void finish(const std::filesystem::path& staging, const std::filesystem::path& results_folder,
            const std::vector<std::string>& moves, const std::vector<std::string>& removals);

}  // namespace quorvel::exporter::staging
