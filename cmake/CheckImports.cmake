# Fails unless PROGRAM (a Windows exe) imports only DLLs that come with every Windows: a DLL of
# the C++ or GCC runtime, or of winpthread, would be missing on the user's machine.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=kestrine.exe -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls
    kernel32 user32 gdi32 comctl32 comdlg32 advapi32 shell32 shlwapi ole32 oleaut32 uxtheme
    version msvcrt ucrtbase)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${errors}")
endif()
if(NOT dump MATCHES "file format pei-x86-64")
    message(FATAL_ERROR "${PROGRAM} is not a 64-bit Windows program")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
    message(FATAL_ERROR "${PROGRAM} imports nothing that objdump shows: is it a program?")
endif()
set(foreign)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    # The universal C runtime's API sets (api-ms-win-crt-*) are part of Windows 10 and later.
    if(name IN_LIST system_dlls OR name MATCHES "^api-ms-win-crt-")
        message(STATUS "imports ${dll}")
    else()
        list(APPEND foreign ${dll})
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows does not have: ${foreign}")
endif()
