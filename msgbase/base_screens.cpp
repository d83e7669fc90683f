/*
 * Turns storage's callbacks and READMSG results into screen output. index_building has to run
 * before index_entry, because it records the column where each user number is then written.
 */
#include "msgbase/base_screens.h"

#include <string>
#include <string_view>

#include "platform/console.h"
#include "term/output.h"

namespace {

// The column the user numbers are written at while an index is built: each
// number over the one before.
int progress_col = 1;

void index_building(const std::string& index_file)
{
    OUTLN("");
    OUTSTR("Creating area index: " + index_file + " ");
    progress_col = CONCOL();
}

void index_entry(long user_number) { OUTAT(progress_col, CONROW(), std::to_string(user_number)); }

void index_built() { OUTLN(""); }

void index_user_added() { OUTLN("New user added to area index..."); }

void show_not_found(std::string_view what)
{
    SETCOLOR(12);
    OUTLN(what.substr(0, 80));
    CONDELAY(2000);
    // Back to 7, or whatever prints next would still be in colour 12.
    SETCOLOR(7);
}

}  // namespace

void init_base_screens()
{
    set_index_report({index_building, index_entry, index_built, index_user_added});
}

bool read_message(const MsgBase& base, MSGHDR& hdr, MSGTXT& txt, long k)
{
    const MsgRead r = READMSG(base, hdr, txt, k);
    if (r == MsgRead::Ok)
        return true;
    const MsgBaseFiles f = base.files();
    const std::string files = f.txt + " or " + f.hdr + " not found.";
    // NoBase names the two files alone; any other failure puts the message first, so k = 12 gives
    // "Message 12 of " and then both files.
    show_not_found(r == MsgRead::NoBase ? files : "Message " + std::to_string(k) + " of " + files);
    return false;
}
