// The session state the node core owns. Plain process-wide variables; each
// node process has its own copy. State that belongs to one module lives in
// that module's header instead: the terminal's emulation and input in term/,
// the current menu in menus/, the current message area in msgbase/, the
// statistics in core/stats.h.
#pragma once

#include <cstdint>

#include "core/cnfgrec.h"
#include "core/cstr.h"
#include "core/records.h"

// CNF (the configuration) is declared with its record in cnfgrec.h.
extern STRINGREC* MYSTR;   // language strings, read at start-up
extern USERREC* UREC;      // current user; empty HANDLE = nobody logged in
extern std::int16_t UNUM;  // user number of UREC, -1 = none
extern CStr<80> CNFGFILE;
extern CStr<80> CURUFILE;  // base name of the current users list
extern std::uint8_t NODE;
extern std::uint16_t BAUDRATE;
extern bool LOCALLOGIN;
extern std::uint8_t CURCONF;    // current conference 1..5
extern std::int16_t TIMELEFT;   // session minutes; nothing lowers it

// The current user's record, or a blank one when the session has none yet
// (tools that show screens outside a session).
const USERREC& user_record();

// VARS initialisation: CNFGFILE := "config.dat".
void init_vars();

// The session's three large records: the configuration (CNF), the current
// user (UREC) and the language strings (MYSTR). One owner holds them: the
// node for its whole life (the halt path releases them before the process
// ends), the board tool while it shows a screen, a test for its duration.
// UREC and MYSTR start blank. CNF stays null until a configuration is read
// or set up (SETUPCONFIG, READCONFIG replace it, releasing the old one):
// routines take a null CNF to mean "no board", so a blank one would send
// them to the current directory.
class SessionRecords {
public:
    SessionRecords();
    ~SessionRecords();
    SessionRecords(const SessionRecords&) = delete;
    SessionRecords& operator=(const SessionRecords&) = delete;
};

// Allocates UREC and MYSTR blank; CNF is left as it is, to the configuration
// reader.
void open_session_records();
// Releases all three and leaves the pointers null. Safe to call twice.
void release_session_records();
