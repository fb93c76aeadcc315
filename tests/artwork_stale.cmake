# The artwork check names what is stale: the committed manifest with the
# hash of any one input of a face changed (its print layer or layout, its
# scene, the shared scene code, a generator source), or with a face's bitmap
# hash changed, must each fail and name that face, the input and
# `make artwork`. A manifest that names an input no longer there (a scene
# deleted or renamed: "gone PATH" renames it in the manifest) fails naming
# the face and the file, and so does one that lacks a face of the bitmap
# list ("unlisted FILE" drops its entry).
#
#   cmake -DARTWORK=pelkad-artwork -DSOURCE=repo -DWORK=scratch-dir -P artwork_stale.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SOURCE}/resources/bitmaps/manifest.json manifest)

# name | what is changed in the manifest | what the failure must say (each part)
set(cases
  "print layer|print/rpm_face.png|rpm_face.bmp: stale, changed since its render: |print/rpm_face.png|run `make artwork`"
  "layout|print/op_face.json|op_face.bmp: stale, changed since its render: |print/op_face.json|run `make artwork`"
  "own scene|artwork/scenes/blank.py|blank_face.bmp: stale, changed since its render: |artwork/scenes/blank.py"
  "shared scene code|artwork/scenes/instrument.py|mp_face.bmp: stale|as_face.bmp: stale|e1_face.bmp: stale|instrument.py"
  "generator|artwork/ink.cpp|rpm_face.bmp: stale|op_face.bmp: stale|artwork/ink.cpp|run `make artwork`"
  "bitmap|mp_face.bmp|mp_face.bmp: the committed bitmap is not the one its render wrote|run `make artwork`"
  "scene renamed|gone artwork/scenes/as.py|as_face.bmp: its render read artwork/scenes/as_gone.py, which is missing|e1_face.bmp: its render read artwork/scenes/as_gone.py"
  "print layer gone|gone print/mp_face.json|mp_face.bmp: its render read print/mp_face_gone.json, which is missing"
  "face not listed|unlisted op_face.bmp|op_face.bmp: in resources/bitmap_list.h but not in the manifest|run `make artwork`")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  list(SUBLIST parts 2 -1 expected)
  # Change the hash that follows the target's name: the input's own, or for
  # a bitmap its output hash, the last of its entry.
  string(JSON count LENGTH "${manifest}" bitmaps)
  math(EXPR last "${count} - 1")
  set(changed "${manifest}")
  set(how hash)
  if(target MATCHES "^(gone|unlisted) (.*)$")
    set(how ${CMAKE_MATCH_1})
    set(target ${CMAKE_MATCH_2})
  endif()
  foreach(i RANGE ${last})
    string(JSON file GET "${manifest}" bitmaps ${i} file)
    if(file STREQUAL target AND how STREQUAL "unlisted")
      string(JSON changed REMOVE "${manifest}" bitmaps ${i})
      break()
    elseif(file STREQUAL target)
      string(JSON changed SET "${manifest}" bitmaps ${i} sha256 "\"0000\"")
    endif()
    string(JSON inputs ERROR_VARIABLE none GET "${manifest}" bitmaps ${i} inputs)
    if(none)
      continue()
    endif()
    string(JSON n LENGTH "${inputs}")
    math(EXPR n_last "${n} - 1")
    foreach(j RANGE ${n_last})
      string(JSON path GET "${inputs}" ${j} path)
      if(path STREQUAL target AND how STREQUAL "gone")
        string(REGEX REPLACE "(\\.[a-z]+)$" "_gone\\1" renamed "${path}")
        string(JSON changed SET "${changed}" bitmaps ${i} inputs ${j} path "\"${renamed}\"")
      elseif(path STREQUAL target)
        string(JSON changed SET "${changed}" bitmaps ${i} inputs ${j} sha256 "\"0000\"")
      endif()
    endforeach()
  endforeach()
  if(changed STREQUAL manifest)
    message("${name}: ${target} not found in the manifest")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(WRITE ${WORK}/manifest.json "${changed}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DARTWORK=${ARTWORK} -DSOURCE=${SOURCE} -DWORK=${WORK}/run
                          -DMANIFEST=${WORK}/manifest.json -P ${CMAKE_CURRENT_LIST_DIR}/artwork_up_to_date.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(missing "")
  foreach(part IN LISTS expected)
    string(FIND "${out}${err}" "${part}" at)
    if(at EQUAL -1)
      list(APPEND missing "\"${part}\"")
    endif()
  endforeach()
  if(status EQUAL 0 OR missing)
    message("${name}: expected a failure saying ${expected}, got status ${status} without ${missing}:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
