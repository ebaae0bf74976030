# The pseudo-terminal session and the terminal emulator it reads through, shared by the
# end-to-end tests and the pty benchmarks (which are built also without the tests).
include_guard(GLOBAL)
if(NOT TARGET mimeon_vterm_screen)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  add_library(mimeon_vterm_screen STATIC ${PROJECT_SOURCE_DIR}/tests/support/vterm_screen.cc)
  target_include_directories(mimeon_vterm_screen PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(mimeon_vterm_screen PUBLIC PkgConfig::VTERM)
endif()
add_library(mimeon_pty_session STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_session.cc)
target_include_directories(mimeon_pty_session PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mimeon_pty_session PUBLIC mimeon_vterm_screen)
