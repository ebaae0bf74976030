# The pseudo-terminal session and the terminal emulator it reads through, shared by the tests
# and the pty benchmarks (which are built also without the tests).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
add_library(mimeon_vterm_screen STATIC ${CMAKE_CURRENT_LIST_DIR}/vterm_screen.cc)
target_include_directories(mimeon_vterm_screen PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mimeon_vterm_screen PUBLIC PkgConfig::VTERM)
add_library(mimeon_pty_session STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_session.cc)
target_link_libraries(mimeon_pty_session PUBLIC mimeon_vterm_screen)
