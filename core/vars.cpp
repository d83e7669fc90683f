#include "core/vars.h"

STRINGREC* MYSTR = nullptr;
USERREC* UREC = nullptr;
std::int16_t UNUM = -1;
CStr<80> CNFGFILE;
CStr<80> CURUFILE;
std::uint8_t NODE = 0;
std::uint16_t BAUDRATE = 0;
std::uint8_t EMULATION = 0;
bool EIGHTBIT = false;
bool LOCALLOGIN = false;
std::uint8_t OUTTARGET = 2;
CStr<25> RETURNTO;
CStr<25> CURMENUFILE;
CStr<25> PREVMENUFILE;
MENUREC CURMENU;
std::uint8_t CURCONF = 1;
std::uint8_t CURMSGAREA = 0;
CStr<25> CURMSGAREANAME;
std::uint8_t CURFILEAREA = 1;
CStr<25> CURFILEAREANAME;
STATUSREC SYSSTATS;
CStr<255> INPUT;
bool DOTS = false;
bool USEHOTKEY = false;
std::int16_t TIMELEFT = 60;
std::uint8_t ANSIMETHOD = 1;
std::int16_t MLEVEL = 0;
CStr<80> TMPSTR;
std::uint8_t CNTB = 0;
std::int16_t CNTI = 0;
bool REMOTEINPUT = true;
bool NEWMENULOADED = true;
bool DEBUGMODE = false;
std::uint8_t CURSTAT = 0;

void init_vars()
{
    CNFGFILE = "config.dat";
    CURUFILE = "users";
}

const USERREC& user_record()
{
    static const USERREC nobody{};
    return UREC ? *UREC : nobody;
}
