# The layer check itself: a small tree per case, one include each, and whether it is refused.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
# Each case: file in the tree | the include it holds | 1 when the check must refuse it. Every
# tree also holds platform/seam.h, which says it is private to platform/ on its second line, and
# platform/open.h, which says nothing of the kind.
cmake_minimum_required(VERSION 3.25)
set(cases
    "util/a.h|#include \"door/terminal.h\"|1"
    "util/a.cpp|#include \"game/records/player.h\"|1"
    "platform/a.cpp|#include \"game/state.h\"|1"
    "platform/a.h|#include <door/bbs.h>|1"
    "platform/a.cpp|#include \"util/util.h\"|1"
    "door/a.cpp|#include \"game/game.h\"|1"
    "door/sub/a.h|  #  include \"game/state.h\"|1"
    "game/a.cpp|#include \"door/terminal.h\"|0"
    "door/a.cpp|#include \"util/util.h\"|0"
    "util/a.cpp|#include \"platform/dos.h\"|0"
    "util/a.cpp|// not #include \"door/terminal.h\"|0"
    "door/a.cpp|#include \"platform/seam.h\"|1"
    "game/sub/a.h|#include <platform/seam.h>|1"
    "util/a.cpp|  # include \"platform/seam.h\"|1"
    "platform/a.cpp|#include \"platform/seam.h\"|0"
    "door/a.cpp|#include \"platform/open.h\"|0"
    "door/a.cpp|#include \"platform/seam.hpp\"|0"
)
set(failed "")
set(n 0)
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 text)
    list(GET fields 2 refused)
    math(EXPR n "${n} + 1")
    set(tree ${WORK}/case${n})
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/platform/seam.h "// The lines behind the ports, which\n// no layer above sees. Private to platform/.\n#pragma once\n")
    file(WRITE ${tree}/platform/open.h "// What every layer may call.\n#pragma once\n")
    file(WRITE ${tree}/${file} "${text}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0)
        set(got 0)
    else()
        set(got 1)
        if(NOT err MATCHES "${file}")
            string(APPEND failed "  ${file} with '${text}': refused without naming the file\n")
        endif()
    endif()
    if(NOT got EQUAL refused)
        string(APPEND failed "  ${file} with '${text}': refused=${got}, want ${refused}\n")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "The layer check misjudged:\n${failed}")
endif()
