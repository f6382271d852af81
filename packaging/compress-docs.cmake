# Run by cpack on the staged tree before it packs it: Debian wants the manual pages and the
# changelog compressed, with gzip -9n (no name, no time: the same bytes from the same files).
# `cmake --install` leaves them as they are, where man reads them just as well.
find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[1-9]")
list(FILTER _pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$")
file(GLOB_RECURSE _changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/changelog")
list(FILTER _changelogs INCLUDE REGEX "/share/doc/tabvance/changelog$")
if(NOT _pages OR NOT _changelogs)
    message(FATAL_ERROR "compress-docs.cmake: no manual page or changelog staged under "
                        "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(file IN LISTS _pages _changelogs)
    execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${file}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "compress-docs.cmake: gzip failed on ${file}")
    endif()
endforeach()
