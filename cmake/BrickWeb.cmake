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

# Tools that run at build time (the sound synthesiser, the icon painter) run under node, on the real
# file system.
find_program(BRICK_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRICK_NODE})
set(BRICK_NODE_LINK_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
