# The web build (emcmake cmake): the game for the browser (WebGL 2, OpenAL, IndexedDB) and the headless
# game for node, from the same objects. Emscripten's ports (SDL and the rest) would be downloaded, which
# an offline build cannot do, so the web back ends use only what emscripten has built in.
#
# The header-only libraries come from the system's include folder, seen through a folder of links to
# just those libraries, so the system's C library headers never mix with emscripten's.
set(BRICK_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${BRICK_WEB_INCLUDE})
foreach(lib glm nlohmann fmt CLI stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: scripts/deps.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${BRICK_WEB_INCLUDE}/${lib} SYMBOLIC)
endforeach()

function(brick_header_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${ARGN})
endfunction()
brick_header_library(glm::glm ${BRICK_WEB_INCLUDE})
brick_header_library(nlohmann_json::nlohmann_json ${BRICK_WEB_INCLUDE})
brick_header_library(CLI11::CLI11 ${BRICK_WEB_INCLUDE})
brick_header_library(PkgConfig::STB ${BRICK_WEB_INCLUDE}/stb)
add_library(brick_web_stb STATIC ${PROJECT_SOURCE_DIR}/web/stb.cpp)
target_include_directories(brick_web_stb SYSTEM PRIVATE ${BRICK_WEB_INCLUDE}/stb)
target_compile_options(brick_web_stb PRIVATE -w)
target_link_libraries(PkgConfig::STB INTERFACE brick_web_stb)
brick_header_library(fmt::fmt ${BRICK_WEB_INCLUDE})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# clang 14 warns that its Coroutines TS support (engine/core/toolchain.h) will go in LLVM 15; it is what
# this toolchain has. It also warns of typeid on a dereferenced pointer, which is evaluated on purpose.
add_compile_options(-Wno-deprecated-experimental-coroutine -Wno-potentially-evaluated-expression)

# Every executable but the page is a program for node on the real file system: the tools that run at
# build time (sound synthesiser, navigation mesh baker, icon painter) and the headless game. Node is
# their emulator, so CMake runs them through it. (Synchronous compilation: node's fetch cannot read
# the .wasm from a file path.)
find_program(BRICK_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRICK_NODE})
set(BRICK_NODE_LINK_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# Gives every executable target below `dir` except `page` the node link options.
function(brick_web_node_programs dir page)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t STREQUAL page)
      target_link_options(${t} PRIVATE ${BRICK_NODE_LINK_OPTIONS})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    brick_web_node_programs(${d} ${page})
  endforeach()
endfunction()
