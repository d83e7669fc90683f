// The download batch queue of a node (WORKDIR/batch.N, one BATCHREC per file
// in the order queued; an entry with an empty PATH is blank) and the download
// list a transfer reads (WORKDIR/download.N, one path per line). The queue
// belongs to one node and outlasts the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

std::string batch_path();
std::string batch_compaction_path();
std::string download_list_path();

bool batch_exists();
std::vector<BATCHREC> batch_entries();
// Adds an entry after the last, making the queue when there is none.
void batch_append(const BATCHREC& e);
// Removes the blank entries.
void batch_compact();
// Erases the queue.
void batch_clear();
// Blanks entry n (from 1) and compacts; a number outside the queue changes
// nothing.
void batch_remove(int n);

// Writes the download list from the queue: the path of every non-blank entry
// that `allowed` lets through, as the host names it. Returns how many paths
// were written (none, and no list written, without a queue).
int write_download_list(bool (*allowed)(const BATCHREC&));

// The size text of a size in kilobytes: "700k", "1.5m".
std::string size_text(long long kilobytes);
// The same made in place, for a listing that shows one on every line.
class SizeText {
public:
    explicit SizeText(long long kilobytes);
    std::string_view view() const { return {text_, len_}; }

private:
    char text_[24];  // the longest: 19 digits of megabytes, ".9m"
    std::size_t len_;
};

void list_batch();        // LSBAT
void remove_from_batch(); // RMBAT
