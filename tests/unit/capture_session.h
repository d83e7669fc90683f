// The capture console set up as an ANSI caller with line drawing sees it:
// what most screen tests start from.
#pragma once

#include "core/vars.h"
#include "platform/console.h"
#include "term/output.h"

inline void start_capture_session()
{
    console_open_capture();
    EMULATION = Emulation::Ansi;
    EIGHTBIT = true;
    OUTTARGET = OutputTarget::Both;
    init_output();
}
