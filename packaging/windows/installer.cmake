# The Windows installer: build-windows/kestrine-0.9-windows-x64.msi, made by Debian's wixl from
# packaging/windows/kestrine.wxs.in. A per-user install into %LOCALAPPDATA%\Programs\Kestrine
# with a Start-menu shortcut that starts the program in that folder, and one more for each extra
# catalogue of the list, "Kestrine (label)", starting in the catalogue's own folder. Made with
# every build of the tree when the Linux build's catalogues exist (make windows builds them
# first); otherwise the target windows_msi says what is missing.
# Included from packaging/windows/zip.cmake, which sets zip_missing when a part is not there.

# Never to change: Windows knows an earlier version of Kestrine by it.
set(KESTRINE_UPGRADE_CODE 5410A0F2-5142-487C-B133-DCA7EFBAFBC3)
# A component keeps its GUID for as long as it keeps its files; each catalogue's comes from its
# folder's name.
set(KESTRINE_PROGRAM_COMPONENT E941C912-3E5D-4715-B80B-80EF697A8E6E)
set(KESTRINE_PROGRAMS_COMPONENT B0309390-568E-495C-ACBB-A3ADEBD9702E)

set(msi_file ${CMAKE_BINARY_DIR}/kestrine-${PROJECT_VERSION}-windows-x64.msi)
set(msi_work ${CMAKE_BINARY_DIR}/msi)
# The version as Windows compares it: three parts.
set(KESTRINE_MSI_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
string(UUID KESTRINE_PRODUCT_CODE NAMESPACE ${KESTRINE_UPGRADE_CODE} NAME ${KESTRINE_MSI_VERSION}
       TYPE SHA1 UPPER)

# The folders, components and feature entries of the catalogues besides the plain one.
set(KESTRINE_MSI_CATALOGUE_FOLDERS "")
set(KESTRINE_MSI_CATALOGUE_COMPONENTS "")
set(KESTRINE_MSI_CATALOGUE_REFS "")
set(KESTRINE_MSI_CATALOGUES "")  # "folder|label" of each, for the test
foreach(folder IN LISTS KESTRINE_CATALOGUES)
    if(folder STREQUAL ".")
        continue()
    endif()
    kestrine_start_menu_label("${KESTRINE_CATALOGUE_${folder}_LABEL}" what)
    # An MSI identifier takes letters, digits, `_` and `.`: a folder's `-` becomes `_`.
    string(MAKE_C_IDENTIFIER "${folder}" id)
    list(APPEND KESTRINE_MSI_CATALOGUES "${folder}|${what}")
    string(UUID component NAMESPACE ${KESTRINE_UPGRADE_CODE} NAME ${folder} TYPE SHA1 UPPER)
    string(APPEND KESTRINE_MSI_CATALOGUE_FOLDERS
        "            <Directory Id=\"Catalogue_${id}\" Name=\"${folder}\"/>\n")
    string(APPEND KESTRINE_MSI_CATALOGUE_COMPONENTS
"    <DirectoryRef Id=\"Catalogue_${id}\">
      <Component Id=\"Catalogue_${id}\" Guid=\"${component}\">
        <RegistryValue Root=\"HKCU\" Key=\"Software\\Kestrine\" Name=\"Catalogue ${folder}\"
                       Type=\"string\" Value=\"[Catalogue_${id}]\" KeyPath=\"yes\"/>
        <File Id=\"z80s.db_${id}\" Name=\"z80s.db\" Source=\"files/${folder}/z80s.db\"/>
        <Shortcut Id=\"Shortcut_${id}\" Directory=\"ProgramMenuFolder\"
                  Name=\"Kestrine (${what})\" Description=\"Kestrine on the catalogue ${folder}\"
                  Target=\"[INSTALLDIR]kestrine.exe\" WorkingDirectory=\"Catalogue_${id}\"
                  Icon=\"kestrine.exe\"/>
        <RemoveFolder Id=\"Remove_${id}\" On=\"uninstall\"/>
      </Component>
    </DirectoryRef>
")
    string(APPEND KESTRINE_MSI_CATALOGUE_REFS "      <ComponentRef Id=\"Catalogue_${id}\"/>\n")
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kestrine.wxs.in ${msi_work}/kestrine.wxs
               @ONLY)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)

find_program(WIXL wixl)
# What the zip lacks, the installer lacks too.
if(DEFINED zip_missing)
    set(msi_missing "${zip_missing}")
elseif(NOT WIXL)
    set(msi_missing "the program wixl is missing: apt-get install wixl")
elseif(NOT EXISTS ${license})
    set(msi_missing "${license} does not exist")
endif()

if(DEFINED msi_missing)
    kestrine_unavailable_target(windows_msi "Windows installer" "${msi_missing}")
    return()
endif()

# wixl takes the files by paths relative to the folder it runs in: they are gathered under files/.
set(msi_catalogues "")
set(copy_catalogues "")
foreach(folder IN LISTS KESTRINE_CATALOGUES)
    if(folder STREQUAL ".")
        continue()
    endif()
    list(APPEND msi_catalogues ${KESTRINE_CATALOGUE_${folder}_DB})
    list(APPEND copy_catalogues
         COMMAND ${CMAKE_COMMAND} -E make_directory ${msi_work}/files/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy ${KESTRINE_CATALOGUE_${folder}_DB}
                 ${msi_work}/files/${folder}/z80s.db)
endforeach()
add_custom_command(
    OUTPUT ${msi_file}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_work}/files ${msi_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${msi_work}/files
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrine> ${KESTRINE_CATALOGUE_DB}
            ${zip_work}/README.txt ${msi_work}/files/
    COMMAND ${CMAKE_COMMAND} -E copy ${license} ${msi_work}/files/LICENSE.txt
    ${copy_catalogues}
    COMMAND ${WIXL} --arch x64 -D Version=${KESTRINE_MSI_VERSION}
            -D ProductCode=${KESTRINE_PRODUCT_CODE} -o ${msi_file} kestrine.wxs
    WORKING_DIRECTORY ${msi_work}
    DEPENDS kestrine ${msi_work}/kestrine.wxs ${KESTRINE_CATALOGUE_DB} ${msi_catalogues}
            ${zip_work}/README.txt ${license}
    COMMENT "Making ${msi_file}"
    VERBATIM)
# Part of every build once the catalogue is there: its test installs what the build made.
add_custom_target(windows_msi ALL DEPENDS ${msi_file})

if(BUILD_TESTING)
    add_test(NAME installer_windows
             COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/windows/tests/installer.sh ${msi_file}
                     ${msi_work}/kestrine.wxs ${KESTRINE_MSI_VERSION} ${KESTRINE_MSI_CATALOGUES})
    set_tests_properties(installer_windows PROPERTIES TIMEOUT 300)
    kestrine_use_wine_session(installer_windows)
    kestrine_window_tests(installer_windows)
endif()
