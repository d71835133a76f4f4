# brick_test(<name> [DRIVERS] SOURCES <files...> LIBS <targets...>): one GoogleTest executable registered
# with CTest. DRIVERS marks tests that load the system's display or audio drivers: their leaks are not
# ours, so the leak checker is off for them (AddressSanitizer still checks every access).
# SHOWS_WINDOW marks tests that put a visible game window on the display: they take turns, one window at a
# time. The virtual display has no window manager, so a window mapped over a running game takes its focus
# for good, and a game without focus pauses as it should; two of them at once would stall each other.
function(brick_test name)
  cmake_parse_arguments(T "DRIVERS;SHOWS_WINDOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Undefined behaviour already stops the test (-fno-sanitize-recover); only the leak checker needs a word.
  set(env "UBSAN_OPTIONS=print_stacktrace=1")
  if(T_DRIVERS)
    set(env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(lock "")
  if(T_SHOWS_WINDOW)
    set(lock RESOURCE_LOCK shown_window)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ENVIRONMENT "${env}" ${lock})
endfunction()

# Adds every listed subdirectory that has a CMakeLists.txt, so layers can grow module by module.
function(brick_add_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
