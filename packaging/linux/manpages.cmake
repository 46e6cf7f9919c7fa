# Manual pages: the program's own, and for the command-line programs what their --help says, in
# UTF-8 (help2man would run them in the C locale), the tables inside their options as tables.
include(GNUInstallDirs)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
find_program(PERL perl REQUIRED)
set(man_dir ${CMAKE_BINARY_DIR}/packaging/linux)
file(MAKE_DIRECTORY ${man_dir})
set(pages "")
if(TARGET varnik)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/varnik.1.in ${man_dir}/varnik.1 @ONLY)
    add_custom_command(OUTPUT ${man_dir}/varnik.1.gz
        COMMAND ${GZIP} -9 -n -c varnik.1 > varnik.1.gz
        DEPENDS ${man_dir}/varnik.1
        WORKING_DIRECTORY ${man_dir}
        VERBATIM)
    list(APPEND pages ${man_dir}/varnik.1.gz)
endif()
set(summary_varnik-sim "simulator of the Varnik recording instrument on a pseudo-terminal")
set(summary_varnik-cli "the Varnik recording instrument from the command line")
foreach(program IN ITEMS varnik-sim varnik-cli)
    if(NOT TARGET ${program})
        continue()
    endif()
    add_custom_command(OUTPUT ${man_dir}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                ${HELP2MAN} --no-info --section=1 --locale=C.UTF-8
                --version-string=${PROJECT_VERSION} "--name=${summary_${program}}"
                --output=${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                ${PERL} ${CMAKE_CURRENT_LIST_DIR}/man-tables.pl $<TARGET_FILE:${program}> ${program}.1
        COMMAND ${GZIP} -9 -n -f ${program}.1
        DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/man-tables.pl
        WORKING_DIRECTORY ${man_dir}
        VERBATIM)
    list(APPEND pages ${man_dir}/${program}.1.gz)
endforeach()
add_custom_target(varnik_manpages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
