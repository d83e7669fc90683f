// The file listing of the current area, page by page, with tagging into the
// batch queue.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// The tag letters: the alphabet without J, line k of a page has letter k.
inline constexpr std::string_view tag_letters = "ABCDEFGHIKLMNOPQRSTUVWXYZ";
// Files on one page of the listing.
inline constexpr int files_per_page = 22;

// One file's line as the caller's FILELIST columns show it, without the tag
// letter and the line end.
std::string listing_columns(const FFILEREC& f, const USERREC& u);

void FLIST();
