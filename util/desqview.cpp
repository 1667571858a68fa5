// Cooperation with the DESQview multitasker: detected once, asked for idle time in key waits.
#include "platform/dos.h"
#include "util/util.h"

int dv_present = 0;

void utl_dvdetect()
{
    // An impossible date (year 0x4445, month 0x53, day 0x51: "DESQ"): DOS refuses it with
    // 0xFF; DESQview takes the call as its presence test and answers otherwise.
    dv_present = dos_setdate(0x4445, 0x53, 0x51) != 0xFF;
}

void utl_dvpause()
{
    // Give up the rest of the time slice; a zero delay is the platform's yield.
    if (dv_present) dos_delay(0);
}
