# The program as a page: zorvak.js, zorvak.wasm and zorvak.worker.js beside index.html, the page's
# scripts, the music player (from web/node_modules, installed by scripts/web.sh) and the data. The
# build without threads puts zorvak-nothreads.js and .wasm into the same page (scripts/web.sh names
# its folder), which loads the one its page can run.
set(page_dir ${ZORVAK_PAGE_DIR})
set_target_properties(zorvak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${page_dir})
target_link_libraries(zorvak PRIVATE zorvak_web_compat)
target_link_options(zorvak PRIVATE
  # Names and numbers share a parameter in the window calls (a number is below 0x10000), which
  # holds only where no object lives in the lowest 64 KiB, as on the native systems.
  -sGLOBAL_BASE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=268435456
  -sMAXIMUM_MEMORY=2147483648
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1)
if(ZORVAK_WEB_THREADS)
  target_link_options(zorvak PRIVATE
    -sPROXY_TO_PTHREAD=1         # the program's own loop runs beside the page, not inside it
    -sPTHREAD_POOL_SIZE=8
    -sENVIRONMENT=web,worker
    -sEXPORTED_FUNCTIONS=_main,_ZorvakMusicMixed)
else()
  # The program's loop runs on the page's thread and blocks as natively: each of its waits sets
  # its stack aside while the page runs (docs/web-build.md).
  set_target_properties(zorvak PROPERTIES OUTPUT_NAME zorvak-nothreads)
  target_link_libraries(zorvak PRIVATE zorvak_web_waits)
  target_link_options(zorvak PRIVATE
    -sASYNCIFY=1
    "-sASYNCIFY_IMPORTS=['ZorvakWait','ZorvakYield','ZorvakWaitForPaint']"
    -sASYNCIFY_STACK_SIZE=65536  # the program's stack at a wait, set aside until it goes on
    --js-library=${CMAKE_CURRENT_SOURCE_DIR}/platform/web/waits/waits.js
    -sENVIRONMENT=web
    -sEXPORTED_FUNCTIONS=_main,_ZorvakMusicMixed,_ZorvakAfterWait)
  set_property(TARGET zorvak APPEND PROPERTY LINK_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/waits/waits.js)
endif()

set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/page)
set(player_source ${PROJECT_SOURCE_DIR}/web/node_modules/chiptune3)
foreach(file index.html page.js music.js)
  configure_file(${page_source}/${file} ${page_dir}/${file} COPYONLY)
endforeach()
foreach(file chiptune3.worklet.js libopenmpt.worklet.js LICENSE)
  if(NOT EXISTS ${player_source}/${file})
    message(FATAL_ERROR "${player_source}/${file} is missing: run npm ci in web/ (scripts/web.sh)")
  endif()
  configure_file(${player_source}/${file} ${page_dir}/player/${file} COPYONLY)
endforeach()
