# npm_test_deps(NAME [npm ci options...]): the npm packages that the
# package.json and package-lock.json beside the calling CMakeLists.txt pin,
# installed into its build directory by a test named NAME, which is also the
# fixture the tests that use them require. npm ci runs once per lock file.
function(npm_test_deps name)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package.json ${dir}/package.json COPYONLY)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json ${dir}/package-lock.json COPYONLY)
  list(JOIN ARGN " " options)
  add_test(NAME ${name} COMMAND sh -c
    "cmp -s package-lock.json node_modules/.installed-lock || { npm ci ${options} --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-lock; }"
    WORKING_DIRECTORY ${dir})
  # A first install downloads the packages: minutes on a slow network.
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 300)
endfunction()
