# What the Windows build ships: build-windows/kestrine-0.9-windows-x64.zip with the program, the
# catalogues the Linux build makes (z80s.db, and msx\z80s.db and next\z80s.db in folders of
# their own), a README and the licence, in one folder. Made on request (make windows builds the
# target windows_zip), as it needs the Linux build's catalogues.
# And a test that the shipped program needs only DLLs that every Windows has.

set(zip_folder kestrine-${PROJECT_VERSION})
set(zip_file ${CMAKE_BINARY_DIR}/kestrine-${PROJECT_VERSION}-windows-x64.zip)
set(zip_work ${CMAKE_BINARY_DIR}/zip)

# Notepad before Windows 10 shows a text with bare line feeds as one line.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${zip_work}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
set(zip_files ${zip_work}/README.txt)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    list(APPEND zip_files ${PROJECT_SOURCE_DIR}/LICENSE)
endif()

# A target that cannot be made in this tree: building it says why and fails.
function(kestrine_unavailable_target target what reason)
    add_custom_target(${target}
        COMMAND ${CMAKE_COMMAND} -E echo "No ${what}: ${reason}"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endfunction()

find_program(ZIP zip)
if(NOT TARGET kestrine)
    set(zip_missing "the program kestrine.exe is not part of this build")
elseif(NOT EXISTS ${KESTRINE_CATALOGUE_DB} OR NOT EXISTS ${KESTRINE_MSX_CATALOGUE_DB}
       OR NOT EXISTS ${KESTRINE_NEXT_CATALOGUE_DB})
    set(zip_missing "the catalogues in ${PROJECT_SOURCE_DIR}/build/data do not exist: build the "
                    "Linux tree first (make windows does)")
elseif(NOT ZIP)
    set(zip_missing "the program zip is missing: apt-get install zip")
endif()

if(DEFINED zip_missing)
    kestrine_unavailable_target(windows_zip "Windows zip" "${zip_missing}")
else()
    add_custom_command(
        OUTPUT ${zip_file}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_work}/${zip_folder} ${zip_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_work}/${zip_folder}/msx
                ${zip_work}/${zip_folder}/next
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrine> ${KESTRINE_CATALOGUE_DB}
                ${zip_files} ${zip_work}/${zip_folder}/
        COMMAND ${CMAKE_COMMAND} -E copy ${KESTRINE_MSX_CATALOGUE_DB} ${zip_work}/${zip_folder}/msx/
        COMMAND ${CMAKE_COMMAND} -E copy ${KESTRINE_NEXT_CATALOGUE_DB}
                ${zip_work}/${zip_folder}/next/
        COMMAND ${ZIP} -q -X -r ${zip_file} ${zip_folder}
        WORKING_DIRECTORY ${zip_work}
        DEPENDS kestrine ${KESTRINE_CATALOGUE_DB} ${KESTRINE_MSX_CATALOGUE_DB}
                ${KESTRINE_NEXT_CATALOGUE_DB} ${zip_files}
        COMMENT "Packing ${zip_file}"
        VERBATIM)
    add_custom_target(windows_zip DEPENDS ${zip_file})
endif()

include(${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)

if(BUILD_TESTING AND TARGET kestrine)
    add_test(NAME kestrine_imports
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:kestrine>
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake)
endif()
