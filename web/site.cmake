# Finishes the site folder SITE once the page is linked (cmake -P, from web/CMakeLists.txt):
#   0. the late files (LATE, paths in the assets folder ASSETS), copied to SITE/assets, where the page
#      fetches them when the game asks;
#   1. the loading screen's sizes: the bytes of each file the page downloads, written into index.html,
#      so its bar counts every file (a compressed download's headers give only the compressed size);
#   2. SITE/sw.js from TEMPLATE, with the list of the site's files and a version made of their hash, so
#      that the browser installs a new worker (and a new cache) exactly when the build changed;
#   3. every text and binary file of the site compressed beside it, FILE.br (BROTLI) and FILE.gz (GZIP),
#      for a server to send to a browser that takes them (scripts/serve_web.py does).
set(files index.html index.js index.wasm index.data manifest.webmanifest icon-192.png icon-512.png)
foreach(f ${files})
  if(NOT EXISTS ${SITE}/${f})
    message(FATAL_ERROR "${SITE}/${f} is missing")
  endif()
endforeach()

# 0. The late files.
set(late "")
foreach(f ${LATE})
  get_filename_component(dir ${SITE}/assets/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${ASSETS}/${f} ${SITE}/assets/${f} ONLY_IF_DIFFERENT)
  list(APPEND late assets/${f})
endforeach()

# 1. The sizes (the placeholder stays, so a second run writes the same).
set(sizes "")
foreach(f index.js index.wasm index.data)
  file(SIZE ${SITE}/${f} n)
  string(APPEND sizes "\"${f}\":${n},")
endforeach()
string(REGEX REPLACE ",$" "" sizes "${sizes}")
file(READ ${SITE}/index.html page)
string(REGEX REPLACE "/\\*BRICK_SIZES\\*/[^;]*;" "/*BRICK_SIZES*/{${sizes}};" filled "${page}")
if(NOT page MATCHES "/\\*BRICK_SIZES\\*/")
  message(FATAL_ERROR "index.html has no /*BRICK_SIZES*/ for the loading screen")
endif()
if(NOT filled STREQUAL page)
  file(WRITE ${SITE}/index.html "${filled}")
endif()

# 2. The service worker.
set(all "")
foreach(f ${files} ${late})
  file(SHA256 ${SITE}/${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 BRICK_VERSION)
set(BRICK_FILES "")
foreach(f ${files})
  string(APPEND BRICK_FILES "  './${f}',\n")
endforeach()
set(BRICK_LATE_FILES "")
foreach(f ${late})
  string(APPEND BRICK_LATE_FILES "  './${f}',\n")
endforeach()
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)

# 3. The compressed copies (the PNGs are compressed already), made again only when the file is newer.
foreach(f index.html index.js index.wasm index.data manifest.webmanifest sw.js ${late})
  set(src ${SITE}/${f})
  if(NOT EXISTS ${src}.br OR ${src} IS_NEWER_THAN ${src}.br)
    execute_process(COMMAND ${BROTLI} --force --best --output=${src}.br ${src} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "brotli failed on ${src}")
    endif()
  endif()
  if(NOT EXISTS ${src}.gz OR ${src} IS_NEWER_THAN ${src}.gz)
    execute_process(COMMAND ${GZIP} -9 --no-name --stdout ${src} OUTPUT_FILE ${src}.gz RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${src}")
    endif()
  endif()
endforeach()
