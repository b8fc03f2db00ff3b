# What the Windows build ships: build-windows/kestrine-0.9-windows-x64.zip with the program,
# every catalogue of the list as the Linux build makes it (z80s.db, and each other one in its
# folder), a README and the licence, in one folder. Made on request (make windows builds the
# target windows_zip), as it needs the Linux build's catalogues.

set(zip_folder kestrine-${PROJECT_VERSION})
set(zip_file ${CMAKE_BINARY_DIR}/kestrine-${PROJECT_VERSION}-windows-x64.zip)
set(zip_work ${CMAKE_BINARY_DIR}/zip)

# A Start-menu entry is a file, named "Kestrine (label)": the label as a Windows file name can
# hold it, a colon given way to " -" and the other characters that no file name holds
# (\ / * ? " < > |) to "_".
function(kestrine_start_menu_label label result)
    string(REPLACE ":" " -" label "${label}")
    string(REGEX REPLACE "[\\/*?\"<>|]" "_" label "${label}")
    set(${result} "${label}" PARENT_SCOPE)
endfunction()

# Each catalogue besides the plain one, for the README: its folder and its Start-menu entry.
set(KESTRINE_ZIP_CATALOGUES "")
foreach(folder IN LISTS KESTRINE_CATALOGUES)
    if(NOT folder STREQUAL ".")
        kestrine_start_menu_label("${KESTRINE_CATALOGUE_${folder}_LABEL}" label)
        string(APPEND KESTRINE_ZIP_CATALOGUES "  ${folder}\t\"Kestrine (${label})\"\n")
    endif()
endforeach()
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

# Each catalogue's copy into the zip's folder, and whether the Linux build has made them all.
set(catalogue_files "")
set(copy_catalogues "")
set(catalogues_built TRUE)
foreach(folder IN LISTS KESTRINE_CATALOGUES)
    set(database ${KESTRINE_CATALOGUE_${folder}_DB})
    if(NOT EXISTS ${database})
        set(catalogues_built FALSE)
    endif()
    list(APPEND catalogue_files ${database})
    list(APPEND copy_catalogues
         COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_work}/${zip_folder}/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy ${database} ${zip_work}/${zip_folder}/${folder}/)
endforeach()

find_program(ZIP zip)
if(NOT TARGET kestrine)
    set(zip_missing "the program kestrine.exe is not part of this build")
elseif(NOT catalogues_built)
    string(CONCAT zip_missing "the catalogues in ${KESTRINE_LINUX_CATALOGUES} do not exist: "
                              "build the Linux tree first (make windows does)")
elseif(NOT ZIP)
    set(zip_missing "the program zip is missing: apt-get install zip")
endif()

if(DEFINED zip_missing)
    kestrine_unavailable_target(windows_zip "Windows zip" "${zip_missing}")
else()
    add_custom_command(
        OUTPUT ${zip_file}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_work}/${zip_folder} ${zip_file}
        ${copy_catalogues}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrine> ${zip_files}
                ${zip_work}/${zip_folder}/
        COMMAND ${ZIP} -q -X -r ${zip_file} ${zip_folder}
        WORKING_DIRECTORY ${zip_work}
        DEPENDS kestrine ${catalogue_files} ${zip_files}
        COMMENT "Packing ${zip_file}"
        VERBATIM)
    add_custom_target(windows_zip DEPENDS ${zip_file})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
