# The SQLite amalgamation that the Windows build compiles in, made by
# scripts/sqlite-amalgamation.sh from Debian's source package of sqlite3 and kept in the user's
# cache folder, outside the clone and the build tree, one folder for each Debian version of
# libsqlite3-dev: a fresh clone or a removed build-windows/ does not fetch the source again, and a
# Debian update of sqlite3 fetches its own.
#
# Included by cmake/WindowsBuild.cmake; also run alone, `cmake -P cmake/SqliteAmalgamation.cmake`
# (`make sqlite-amalgamation`), so that make test fetches and makes it while the Linux tree
# builds rather than in the Windows tree's configure step.

# The default folder for the installed libsqlite3-dev, in `result`.
function(kestrine_sqlite_amalgamation_folder result)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(user_cache $ENV{XDG_CACHE_HOME})
    else()
        set(user_cache $ENV{HOME}/.cache)
    endif()
    execute_process(COMMAND dpkg-query -W [=[-f=${Version}]=] libsqlite3-dev
                    OUTPUT_VARIABLE version ERROR_QUIET)
    string(REPLACE ":" "_" version "${version}")
    set(${result} ${user_cache}/kestrine/sqlite-${version} PARENT_SCOPE)
endfunction()

# Makes the amalgamation in `folder` unless it is there. The script runs every time: it takes the
# folder's lock before it looks, so a clone never reads a folder that another is still making.
function(kestrine_make_sqlite_amalgamation folder)
    execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/sqlite-amalgamation.sh
                            ${folder}
                    RESULT_VARIABLE amalgamation_result)
    if(NOT amalgamation_result EQUAL 0)
        message(FATAL_ERROR "No SQLite amalgamation in ${folder}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    kestrine_sqlite_amalgamation_folder(folder)
    kestrine_make_sqlite_amalgamation(${folder})
endif()
