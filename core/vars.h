// The session state every part of the node shares. Plain process-wide
// variables; each node process has its own copy.
#pragma once

#include <cstdint>

#include "core/cnfgrec.h"
#include "core/cstr.h"
#include "core/records.h"

// CNF (the configuration) is declared with its record in cnfgrec.h.
extern STRINGREC* MYSTR;     // language strings, read at start-up
extern USERREC* UREC;        // current user; empty HANDLE = nobody logged in
extern std::int16_t UNUM;    // user number of UREC, -1 = none
extern CStr<80> CNFGFILE;
extern CStr<80> CURUFILE;    // base name of the current users list
extern std::uint8_t NODE;
extern std::uint16_t BAUDRATE;
extern std::uint8_t EMULATION;  // 0 None, 1 Ansi, 2 Mono, 3 RIP, 4 Tess, 9 Control-U
extern bool EIGHTBIT;
extern bool LOCALLOGIN;
extern std::uint8_t OUTTARGET;  // 0 Local, 1 Remote, 2 Both
extern CStr<25> RETURNTO;       // menu named with -M
extern CStr<25> CURMENUFILE;
extern CStr<25> PREVMENUFILE;
extern MENUREC CURMENU;
extern std::uint8_t CURCONF;
extern std::uint8_t CURMSGAREA;
extern CStr<25> CURMSGAREANAME;
extern std::uint8_t CURFILEAREA;
extern CStr<25> CURFILEAREANAME;
extern STATUSREC SYSSTATS;
extern CStr<255> INPUT;         // the last line typed
extern bool DOTS;               // mask typed characters
extern bool USEHOTKEY;
extern std::int16_t TIMELEFT;
extern std::uint8_t ANSIMETHOD;
extern std::int16_t MLEVEL;
extern CStr<80> TMPSTR;
extern std::uint8_t CNTB;
extern std::int16_t CNTI;
extern bool REMOTEINPUT;
extern bool NEWMENULOADED;
extern bool DEBUGMODE;
extern std::uint8_t CURSTAT;

// The current user's record, or a blank one when the session has none yet
// (tools that show screens outside a session).
const USERREC& user_record();

// VARS initialisation: CNFGFILE := "config.dat".
void init_vars();
