# What `cmake --install` puts in place, and the .deb packages made from it (cpack -G DEB).
#
# Install components:
#   tool     the mimeon executable, its manual page, the bash and zsh completions, the README, the
#            page's folder for `mimeon serve` (when built with MIMEON_WEB_DIST) and its systemd unit
#   licence  the LICENSE file beside the README (a plain install; the packages carry it as their
#            copyright file instead)
#   dev      the generator library: archives, headers, CMake package and pkg-config file
#   deb-tool, deb-dev  the copyright file and changelog each Debian package needs; only packages
#            install them
include(GNUInstallDirs)

set(MIMEON_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/mimeon)

# The manual page: scdoc source, the version filled in, turned into roff and compressed.
find_program(MIMEON_SCDOC scdoc)
find_program(MIMEON_GZIP gzip)
if(NOT MIMEON_SCDOC OR NOT MIMEON_GZIP)
  message(FATAL_ERROR "The manual page needs scdoc and gzip: run scripts/install-deps")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(MIMEON_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE MIMEON_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE git_status)
  if(NOT git_status EQUAL 0)
    set(MIMEON_DATE_EPOCH "")
  endif()
endif()
set(man_source ${PROJECT_BINARY_DIR}/doc/mimeon.1.scd)
set(MIMEON_MAN_PAGE ${PROJECT_BINARY_DIR}/doc/mimeon.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/mimeon.1.scd.in ${man_source} @ONLY)
add_custom_command(
  OUTPUT ${MIMEON_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DSCDOC=${MIMEON_SCDOC} -DINPUT=${man_source} -DOUTPUT=${MIMEON_MAN_PAGE}
          -DDATE_EPOCH=${MIMEON_DATE_EPOCH} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS ${man_source} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  COMMENT "Manual page mimeon(1)")
add_custom_command(
  OUTPUT ${MIMEON_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${MIMEON_GZIP} -DINPUT=${MIMEON_MAN_PAGE}
          -DOUTPUT=${MIMEON_MAN_PAGE}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${MIMEON_MAN_PAGE})
add_custom_target(mimeon_man_page ALL DEPENDS ${MIMEON_MAN_PAGE}.gz)

install(TARGETS mimeon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# A stripped install (cmake --install --strip, and the packages) drops the compiler's notes too,
# as Debian strips its programs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mimeon\")
  endif()
" COMPONENT tool)
install(FILES ${MIMEON_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

# bash-completion looks in share/bash-completion/completions under /usr/local and /usr alike;
# Debian's zsh looks in share/zsh/vendor-completions under /usr, and in site-functions under
# /usr/local.
install(FILES ${PROJECT_SOURCE_DIR}/completions/mimeon.bash RENAME mimeon
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_completion_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_completion_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(MIMEON_ZSH_COMPLETION_DIR ${zsh_completion_dir} CACHE STRING
    "Where the zsh completion goes, under the install prefix")
install(FILES ${PROJECT_SOURCE_DIR}/completions/_mimeon
        DESTINATION ${MIMEON_ZSH_COMPLETION_DIR} COMPONENT tool)

# The page, built apart with Emscripten (scripts/web --build-only): `mimeon serve` serves it from
# PREFIX/share/mimeon/page, found beside the program.
set(MIMEON_WEB_DIST "" CACHE PATH "The built page (build-web/web/dist): installed, and used by the browser tests")
if(MIMEON_WEB_DIST)
  install(DIRECTORY ${MIMEON_WEB_DIST}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mimeon/page COMPONENT tool)
endif()
# The systemd unit of `mimeon serve`: installed, never enabled by the install or the package.
set(MIMEON_INSTALLED_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/mimeon)
configure_file(${PROJECT_SOURCE_DIR}/cmake/systemd/mimeon.service.in ${PROJECT_BINARY_DIR}/mimeon.service @ONLY)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(systemd_unit_dir /lib/systemd/system)  # where Debian's packages put their units
else()
  set(systemd_unit_dir lib/systemd/system)
endif()
set(MIMEON_SYSTEMD_UNIT_DIR ${systemd_unit_dir} CACHE PATH "Where the systemd unit of mimeon serve goes")
install(FILES ${PROJECT_BINARY_DIR}/mimeon.service DESTINATION ${MIMEON_SYSTEMD_UNIT_DIR} COMPONENT tool)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${MIMEON_DOC_DIR} COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${MIMEON_DOC_DIR} COMPONENT licence)

include(${CMAKE_CURRENT_LIST_DIR}/library.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
