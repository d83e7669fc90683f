/*
 * Defines the session's global variables and ties the heap records behind the pointers to a
 * SessionRecords object's lifetime.
 */
#include "core/vars.h"

STRINGREC* MYSTR = nullptr;
USERREC* UREC = nullptr;
std::int16_t UNUM = -1;
CStr<80> CNFGFILE;
CStr<80> CURUFILE;
std::uint8_t NODE = 0;
std::uint16_t BAUDRATE = 0;
bool LOCALLOGIN = false;
std::uint8_t CURCONF = 1;
std::int16_t TIMELEFT = 60;

void init_vars()
{
    CNFGFILE = "config.dat";
    CURUFILE = "users";
}

// A reference to UREC's own record dangles once the session records are reopened or released.
const USERREC& user_record()
{
    static const USERREC nobody{};
    return UREC ? *UREC : nobody;
}

void open_session_records()
{
    // A repeated call frees the earlier record here; on a null pointer, delete does nothing.
    delete UREC;
    UREC = new USERREC{};
    delete MYSTR;
    MYSTR = new STRINGREC{};
}

void release_session_records()
{
    delete CNF;
    CNF = nullptr;
    delete UREC;
    UREC = nullptr;
    delete MYSTR;
    MYSTR = nullptr;
}

SessionRecords::SessionRecords() { open_session_records(); }
SessionRecords::~SessionRecords() { release_session_records(); }
