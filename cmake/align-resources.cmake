# align_resources(TARGET): after TARGET links, tools/align-resources places its
# .rsrc section at a file offset congruent with its address modulo 4096. The
# tool is built once with the machine's own compiler, with the one image
# reader (common/pe_image.cpp).
if(NOT TARGET align_resources_tool)
  find_program(PELKAD_HOST_CXX NAMES c++ g++ REQUIRED)
  set(PELKAD_ALIGN_RESOURCES ${CMAKE_BINARY_DIR}/tools/align-resources CACHE INTERNAL "")
  set(sources ${PROJECT_SOURCE_DIR}/tools/align-resources.cpp ${PROJECT_SOURCE_DIR}/common/pe_image.cpp)
  add_custom_command(OUTPUT ${PELKAD_ALIGN_RESOURCES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
    COMMAND ${PELKAD_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -I${PROJECT_SOURCE_DIR} -o ${PELKAD_ALIGN_RESOURCES} ${sources}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/common/pe_image.h ${PROJECT_SOURCE_DIR}/common/text.h
    COMMENT "Building align-resources (native)"
    VERBATIM)
  add_custom_target(align_resources_tool DEPENDS ${PELKAD_ALIGN_RESOURCES})
endif()

function(align_resources target)
  add_dependencies(${target} align_resources_tool)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${PELKAD_ALIGN_RESOURCES} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
