# The Debian package, made by CPack from what `cmake --install` puts in place:
#   cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build/package && (cd build/package && cpack -G DEB)
# (scripts/package.sh does the three). Its Depends come from the binaries (dpkg-shlibdeps); the
# copyright and changelog are installed with the program, and cpack compresses the manual pages
# and the changelog as Debian wants them (packaging/compress-docs.cmake).

set(_debian "${CMAKE_CURRENT_LIST_DIR}/debian")

# The changelog's newest entry names the version being packaged: a new version needs its entry.
file(STRINGS "${_debian}/changelog" _newest LIMIT_COUNT 1)
if(NOT _newest MATCHES "^tabvance \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog begins with \"${_newest}\", not with an entry "
                        "for version ${PROJECT_VERSION}: add one")
endif()
set(_docdir "${CMAKE_INSTALL_DATADIR}/doc/tabvance")
install(FILES "${_debian}/copyright" "${_debian}/changelog" DESTINATION "${_docdir}")

set(CPACK_PACKAGE_NAME "tabvance")
set(CPACK_PACKAGE_VENDOR "Orlwyn")
set(CPACK_PACKAGE_CONTACT "Orlwyn <${TABVANCE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move the tables or text of many documents into one workbook")
# Lines of at most 80 characters, as Debian shows them; no semicolon (a CMake list separator).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tabvance collects Word, OpenDocument, RTF and text documents in a list and\n"
    "moves their tables (with merged cells and cell formats), their whole text\n"
    "split into columns, or the fields of filled-in forms into one spreadsheet\n"
    "workbook in a single run, saved as .xlsx or .csv. The command-line tool\n"
    "tabvance-cli runs the same export without a window, for scripts.\n"
    "\n"
    "It reads .docx, .odt, .rtf, .txt and Word 97-2003 .doc itself. Older formats\n"
    "(Word 6/95, Word 2003 XML, WordPerfect, Works) are read through LibreOffice\n"
    "Writer when it is installed.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TABVANCE_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the umask of the machine that packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/compress-docs.cmake")

set(CPACK_DEBIAN_PACKAGE_NAME "tabvance")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The formats Tabvance does not read itself go through LibreOffice Writer; the window-less
# build is all it needs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui | libreoffice-writer")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TABVANCE_HOMEPAGE_URL}")

include(CPack)
