# The artwork check tells a face rendered again apart from a misprint: the
# committed faces against renders of the same scenes with another seed
# (tests/artwork_reseed, written by `make artwork`) must pass, and a copy of
# a committed face with one printed element moved by a pixel must fail and
# name the face, whatever the element's colour: white print on the grey
# tachometer and the black manifold dial, the red marks of the tachometer
# and the airspeed rim (as dark as the dials they stand on, so that only
# their colour tells them apart), the green diamond, the cluster's orange
# and red bands, the cover plate's grey-on-grey emblem.
#
#   cmake -DARTWORK=pelkad-artwork -DSOURCE=repo -DWORK=scratch-dir -P artwork_sees_a_move.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(bitmaps ${SOURCE}/resources/bitmaps)
set(reseed ${SOURCE}/tests/artwork_reseed)

# name | face | rectangle moved (left top right bottom dx dy), or "none"
set(cases
  "another seed, tachometer|rpm_face|none"
  "another seed, manifold|mp_face|none"
  "another seed, airspeed|as_face|none"
  "another seed, slip ball face|e1_face|none"
  "another seed, cover plate|blank_face|none"
  "another seed, cluster|op_face|none"
  "the E column's 80 one pixel right|rpm_face|93 154 107 167 1 0"
  "the E column's 80 one pixel down|rpm_face|93 154 107 167 0 1"
  "the %RPM plate one pixel left|rpm_face|113 238 161 260 -1 0"
  "the red mark near 90 one pixel right|rpm_face|131 140 142 147 1 0"
  "the red mark near 90 one pixel down|rpm_face|131 140 142 147 0 1"
  "the green diamond one pixel right|rpm_face|129 104 145 125 1 0"
  "the manifold's 20 one pixel right|mp_face|143 45 167 66 1 0"
  "the manifold's 20 one pixel up|mp_face|143 45 167 66 0 -1"
  "the airspeed's red rim mark one pixel right|as_face|65 60 79 76 1 0"
  "the airspeed's red rim mark one pixel up|as_face|65 60 79 76 0 -1"
  "the slip ball face's red rim mark one pixel left|e1_face|65 60 79 76 -1 0"
  "the oil pressure's orange mark one pixel right|op_face|405 60 432 88 1 0"
  "the head temperature's red band one pixel down|op_face|395 524 422 548 0 1"
  "the cover plate's emblem one pixel right|blank_face|60 95 200 140 1 0")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 face)
  list(GET parts 2 rect)
  set(committed ${bitmaps}/${face}.bmp)
  if(rect STREQUAL "none")
    set(other ${committed})
    set(want_status 0)
    set(want_text "${face}.bmp: PSNR")
  else()
    set(other ${WORK}/${face}.bmp)
    separate_arguments(rect)
    execute_process(COMMAND ${ARTWORK} move ${committed} ${other} ${rect} RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message("${name}: pelkad-artwork move failed (${status}): ${err}")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    set(want_status 1)
    set(want_text "windows moved (most near")
  endif()
  # The renders with another seed stand for the check's own render.
  execute_process(COMMAND ${ARTWORK} compare ${other} ${reseed}/${face}.bmp
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "${want_text}" at)
  if(NOT status EQUAL want_status OR at EQUAL -1)
    message("${name}: expected status ${want_status} and \"${want_text}\", got status ${status}:\n${out}${err}")
    if(want_status EQUAL 0)
      message("  (if the faces were rendered again, `make artwork` writes tests/artwork_reseed again too)")
    endif()
    math(EXPR failures "${failures} + 1")
  else()
    string(REGEX REPLACE "\n.*" "" first "${out}")
    message("${name}: ${first}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
