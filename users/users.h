// The users list and its index. A user's number is the number of his record
// in "<list>.lst" (DATADIR); "<list>.ndx" holds the handles alone, one per
// record, so a handle is found without reading the 1720-byte records.
// Record 0 is the signature record and never a user.
//
// The list is opened and closed around each use. Writers on several nodes
// serialise through an advisory lock on the .lst file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

// Module start: the pipe code |NU (users in the current list) is ours.
void init_users();

// Nobody is logged in: UNUM -1, UREC blank.
void RESETUSER();

// The caller is logged in (passed the password, applied, was let in as a
// guest or came back from a door) with UREC and UNUM from the named list.
// Only a logged-in caller's record is ever saved, and into that list: a
// caller who hangs up at the password prompt must not write back the record
// he was trying, and an account made in another list is not saved into the
// current one.
void set_logged_in(std::string_view listname);
bool caller_logged_in();
// The list the logged-in caller came from; empty while nobody is logged in.
std::string_view logged_in_list();

bool OPENUSERS(std::string_view listname);
void CLOSEUSERS();

// OPENUSERS for one scope: the list is closed on every way out of it.
class OpenUsers {
public:
    explicit OpenUsers(std::string_view listname) : open_(OPENUSERS(listname)) {}
    ~OpenUsers()
    {
        if (open_)
            CLOSEUSERS();
    }
    OpenUsers(const OpenUsers&) = delete;
    OpenUsers& operator=(const OpenUsers&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// What other modules may know of a users list without opening its files.
bool users_list_exists(std::string_view listname);
// Records of the list less the signature record (deleted users count too,
// as their slots do); -1 when the list cannot be read.
long users_in_list(std::string_view listname);
// Calls fn(number, handle) for every record of the list after the
// signature, in order (a free slot has an empty handle). The list is read
// in blocks under a shared lock.
void walk_handles(std::string_view listname, const std::function<void(long, std::string_view)>& fn);
void INITUSERLIST(std::string_view listname);
void REBUILDINDEX(std::string_view listname);
void SEEKUSER(int n);
// The record number read, or -1 when no whole record is at the position
// (u is then left as it was).
int READUSER(USERREC& u);
void WRITEUSERAT(const USERREC& u, int n);
// Writes u as the logged-in caller's record (UNUM of the list he logged in
// from); nothing when nobody is logged in.
void SAVEUSER(const USERREC& u);
int FINDUSER(std::string_view handle);
bool HANDLEEXISTS(std::string_view handle);
bool VALIDHANDLE(std::string_view handle);
int FREESLOT();
// Returns the number the user was given; -1 when the list is not open or has
// no signature record.
int ADDUSER(const USERREC& u);
// Only records of the list above 0; any other number changes nothing.
void DELETEUSER(int n);
void ERASEUSER(int n);
int LASTUSERNUMBER();
void APPLYPROFILE(USERREC& u, int n);
void FIXUSERPREFS();
bool ISSYSOP();

// A new user in one step, safe against another node doing the same at the
// same moment: under the list's lock, refuses a handle that exists (returns
// -1), otherwise takes the lowest free slot and returns its number.
int add_new_user(std::string_view listname, const USERREC& u);

// What became of a change to one user of the open list.
enum class UserWrite {
    Written,
    Unchanged,    // the change asked for nothing to be written
    NoSuchUser,   // n is not a record of the list after the signature
    HandleTaken,  // another record holds the handle (any case): nothing written
    NotOpen,
};

// Changes user n of the open list in one step under the list's lock: the
// record is read, fn changes it (returning false writes nothing), and it is
// written back with its index record, unless its handle is now another
// record's. A node saving meanwhile waits, so nothing it writes falls between
// our read and write, and no other node can take the handle between the check
// and the write. A free slot may be changed too; a record whose handle fn
// clears becomes a free slot.
UserWrite update_user_at(int n, const std::function<bool(USERREC&)>& fn);
// fn for every user (a record with a handle) from number `first` to the end of
// the open list, each written back, all under one hold of the lock. Returns
// how many were written.
int update_every_user(int first, const std::function<void(USERREC&)>& fn);
// The number of a record of the open list other than `except` (the signature
// record included) whose handle equals `handle` under MATCH; -1 when none.
int handle_owner(std::string_view handle, int except);

// The profiles of DATADIR/profiles.dat, record 0 first (none when the file is
// missing). APPLYPROFILE reads the same file.
std::vector<PROFILEREC> read_profiles();
std::string profiles_path();

// The colours every account starts with (the SysOp's and a new caller's).
void set_new_user_colours(USERREC& u);
// The file listing columns every account starts with: name, size, upload
// date and description. A record with none switched on would list nothing
// but the tag letters until the caller found the preferences.
void set_new_user_file_columns(USERREC& u);

// Start-up step 10: INITUSERLIST of "users". A node that cannot open the list
// afterwards halts with 255.
void prepare_users_list();
