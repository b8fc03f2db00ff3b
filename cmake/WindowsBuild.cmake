# What the Windows build adds before any target of ours: the C and C++ runtimes linked in, the
# size options, SQLite from Debian's source package, GoogleTest from Debian's sources, and the
# wine session that runs the tests. Included from the top-level CMakeLists.txt when the target
# is Windows (preset "windows", toolchain cmake/mingw-w64-x86_64.cmake).

enable_language(C)  # SQLite

# Only DLLs that every Windows has: libstdc++, libgcc and winpthread are linked in, not shipped
# beside the exe.
add_link_options(-static)
# Small: each function and datum in a section of its own, the unused ones dropped at link time,
# and no symbol table in the files.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections $<$<NOT:$<CONFIG:Debug>>:-s>)
# Hardened: the strong stack protector (its runtime, libssp, linked in with the rest) and the
# checked forms of the C library's string and memory functions. The linker's defaults keep the
# exe relocatable at a random, high-entropy address, its data not executable (DEP);
# cmake/CheckProgramFile.cmake checks them in the built exe.
add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
add_link_options(-fstack-protector-strong)

# --- SQLite -------------------------------------------------------------------------------------

include(${CMAKE_CURRENT_LIST_DIR}/SqliteAmalgamation.cmake)
kestrine_sqlite_amalgamation_folder(default_amalgamation)
set(KESTRINE_SQLITE_AMALGAMATION ${default_amalgamation}
    CACHE PATH "Folder of sqlite3.c and sqlite3.h made by scripts/sqlite-amalgamation.sh")
kestrine_make_sqlite_amalgamation(${KESTRINE_SQLITE_AMALGAMATION})
file(READ ${KESTRINE_SQLITE_AMALGAMATION}/VERSION sqlite_version)
string(STRIP "${sqlite_version}" sqlite_version)
message(STATUS "SQLite ${sqlite_version}, amalgamation from Debian's source package")

add_library(sqlite3 STATIC ${KESTRINE_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${KESTRINE_SQLITE_AMALGAMATION})
target_compile_definitions(sqlite3 PRIVATE
    # Multi-thread mode: the program uses one thread, but the tests hold a lock from a second
    # connection in another thread, which single-thread mode leaves unguarded.
    SQLITE_THREADSAFE=2
    SQLITE_OMIT_LOAD_EXTENSION
    SQLITE_OMIT_DEPRECATED
    SQLITE_OMIT_SHARED_CACHE
    SQLITE_DEFAULT_MEMSTATUS=0)
# Not our code: its warnings are SQLite's to mend.
target_compile_options(sqlite3 PRIVATE -w)
# The same name as CMake's FindSQLite3 gives on Linux, so every folder links it alike.
add_library(SQLite::SQLite3 ALIAS sqlite3)

# --- GoogleTest ---------------------------------------------------------------------------------

if(BUILD_TESTING)
    set(KESTRINE_GOOGLETEST_SOURCE /usr/src/googletest
        CACHE PATH "GoogleTest's sources (Debian package googletest)")
    if(NOT EXISTS ${KESTRINE_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources in ${KESTRINE_GOOGLETEST_SOURCE}: "
                            "apt-get install googletest")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KESTRINE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest names its targets GTest::gtest, GTest::gtest_main, GTest::gmock and
    # GTest::gmock_main, as CMake's FindGTest does on Linux.
    foreach(library gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            message(FATAL_ERROR "GoogleTest from ${KESTRINE_GOOGLETEST_SOURCE} has no GTest::${library}")
        endif()
    endforeach()
    # Test code: gtest-all.cc alone took a third of the Windows tree's compile time at -Os.
    kestrine_compile_for_debugging(gtest gtest_main gmock gmock_main)
endif()

# --- Tests under wine ---------------------------------------------------------------------------

if(BUILD_TESTING)
    # One wine prefix and one Xvfb for the whole run, made by the fixture's set-up test and
    # ended by its clean-up test; use_wine_session (scripts/wine_env.sh) turns the folder into
    # wine's environment.
    set(KESTRINE_WINE_SESSION ${CMAKE_BINARY_DIR}/wine CACHE INTERNAL "The tests' wine session")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh ${KESTRINE_WINE_SESSION})

    add_test(NAME wine_session_start
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine_session.sh start ${KESTRINE_WINE_SESSION})
    add_test(NAME wine_session_stop
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine_session.sh stop ${KESTRINE_WINE_SESSION})
    set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 300)
    set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 60)
endif()

# Puts tests (GoogleTest programs run through wine_run.sh, or scripts) into the run's wine
# session. A script finds the session folder in KESTRINE_WINE_SESSION, and join_wine_session
# (scripts/wine_env.sh) gives it WINEPREFIX, DISPLAY and the rest.
function(kestrine_use_wine_session)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_session)
    set_property(TEST ${ARGN} APPEND PROPERTY
                 ENVIRONMENT "KESTRINE_WINE_SESSION=${KESTRINE_WINE_SESSION}")
endfunction()
