// The multitasker's detection and idle call (util/desqview.cpp).
#include <gtest/gtest.h>
#include "platform/testcon.h"
#include "util/util.h"

TEST(Multitasker, DetectFindsNoDesqviewOnTheHost)
{
    testcon_install();
    dv_present = 1;
    utl_dvdetect();
    EXPECT_EQ(dv_present, 0);
    EXPECT_NO_THROW(utl_dvpause()) << "a pause without DESQview neither waits nor idles";
}
